// What every host's files of a conversion of many files share: the moves of
// its inputs and outputs, which only hand their handles on.
#include "platform/toolkit/tree_files.h"

#include <algorithm>
#include <iterator>

namespace platform {

bool isTemporaryName(std::string_view name) {
  constexpr std::string_view kPrefix = ".quillix-";
  // The prefix has 9 characters, so only names of exactly 19 pass, such as ".quillix-Ab3dE6gH9z";
  // the length test also keeps both substr calls in range.
  if (name.size() != kPrefix.size() + 10 || name.substr(0, kPrefix.size()) != kPrefix) return false;
  return std::ranges::all_of(name.substr(kPrefix.size()), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

// The slots are made once at their final number: a Slot holds a mutex and cannot be moved, so the
// vector cannot grow later.
TemporaryFiles::TemporaryFiles(std::size_t slots) : slots_(slots) {}

HeldDirectory::~HeldDirectory() { close(); }

// The members' initial values make handle_ -1, so the close() inside the assignment finds nothing
// to close.
HeldDirectory::HeldDirectory(HeldDirectory&& other) noexcept { *this = std::move(other); }

HeldDirectory& HeldDirectory::operator=(HeldDirectory&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    identity_ = other.identity_;
    other.handle_ = -1;
  }
  return *this;
}

TreeInput::~TreeInput() { close(); }

TreeInput::TreeInput(TreeInput&& other) noexcept { *this = std::move(other); }

TreeInput& TreeInput::operator=(TreeInput&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    size_ = other.size_;
    identity_ = other.identity_;
    links_ = other.links_;
    mode_ = other.mode_;
    owner_ = other.owner_;
    group_ = other.group_;
    std::copy(std::begin(other.accessed_), std::end(other.accessed_), std::begin(accessed_));
    std::copy(std::begin(other.modified_), std::end(other.modified_), std::begin(modified_));
    std::copy(std::begin(other.changed_), std::end(other.changed_), std::begin(changed_));
    // Both objects now hold the same handle number; without this the source's destructor would
    // close the file under its new owner.
    other.handle_ = -1;
  }
  return *this;
}

AsideOutput::~AsideOutput() { discard(); }

AsideOutput::AsideOutput(AsideOutput&& other) noexcept { *this = std::move(other); }

AsideOutput& AsideOutput::operator=(AsideOutput&& other) noexcept {
  if (this != &other) {
    // Must come before the members are overwritten, since discard() finds this object's own
    // unfinished file through temporaries_ and slot_.
    discard();
    handle_ = other.handle_;
    directory_ = other.directory_;
    temporaryName_ = std::move(other.temporaryName_);
    name_ = std::move(other.name_);
    replacingInput_ = other.replacingInput_;
    written_ = other.written_;
    notKept_ = other.notKept_;
    temporaryIdentity_ = other.temporaryIdentity_;
    deviceMustMatch_ = other.deviceMustMatch_;
    temporaries_ = other.temporaries_;
    slot_ = other.slot_;
    other.handle_ = -1;
    // The slot still names the file, so a source that kept this pointer would unlink, when
    // destroyed, the file its new owner is writing.
    other.temporaries_ = nullptr;
  }
  return *this;
}

}  // namespace platform
