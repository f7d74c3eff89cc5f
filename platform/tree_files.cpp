// What every host's files of a conversion of many files share: the moves of
// its inputs and outputs, which only hand their handles on.
#include "platform/tree_files.h"

#include <algorithm>
#include <iterator>

namespace platform {

// Every slot is made here at once: a Slot holds a mutex and cannot be moved, so the vector could
// not grow later.
TemporaryFiles::TemporaryFiles(std::size_t slots) : slots_(slots) {}

TreeInput::~TreeInput() { close(); }

// The default descriptor_ of -1 leaves the assignment's close() nothing to close.
TreeInput::TreeInput(TreeInput&& other) noexcept { *this = std::move(other); }

TreeInput& TreeInput::operator=(TreeInput&& other) noexcept {
  if (this != &other) {
    close();
    descriptor_ = other.descriptor_;
    size_ = other.size_;
    device_ = other.device_;
    inode_ = other.inode_;
    links_ = other.links_;
    mode_ = other.mode_;
    owner_ = other.owner_;
    group_ = other.group_;
    std::copy(std::begin(other.accessed_), std::end(other.accessed_), std::begin(accessed_));
    std::copy(std::begin(other.modified_), std::end(other.modified_), std::begin(modified_));
    // Otherwise the destructor of `other` would close the descriptor now held here.
    other.descriptor_ = -1;
  }
  return *this;
}

AsideOutput::~AsideOutput() { discard(); }

AsideOutput::AsideOutput(AsideOutput&& other) noexcept { *this = std::move(other); }

AsideOutput& AsideOutput::operator=(AsideOutput&& other) noexcept {
  if (this != &other) {
    // Removes an unplaced temporary file and frees its slot while temporaries_ and slot_ still
    // lead to it.
    discard();
    descriptor_ = other.descriptor_;
    temporaryName_ = std::move(other.temporaryName_);
    targetName_ = std::move(other.targetName_);
    replacingInput_ = other.replacingInput_;
    written_ = other.written_;
    temporaries_ = other.temporaries_;
    slot_ = other.slot_;
    other.descriptor_ = -1;
    // A null here makes discard() on `other` return before the slot, whose file would otherwise be
    // unlinked while this object still writes it.
    other.temporaries_ = nullptr;
  }
  return *this;
}

}  // namespace platform
