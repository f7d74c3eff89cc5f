// The files of a conversion of many files on Windows: not there yet. Every
// path given is refused with a reason, so that quillix-dat convert says so
// per file and ends with its failure status; quillix.exe converts one file
// at a time meanwhile (the manual's FOR /R recipe).
#include "platform/tree_files.h"

namespace platform {
namespace {

Status notHere() { return Status::failure(ErrorKind::openFailed, "convert does not run on Windows yet"); }

}  // namespace

Result<PathKind> examinePath(const std::string& /*path*/) { return {notHere(), PathKind::file}; }

void walkTree(const std::string& root, bool /*withSizes*/, const std::function<void(WalkedEntry&&)>& visit) {
  visit({root, PathKind::directory, 0, notHere()});
}

std::string resolvedPath(const std::string& path) { return path; }

Status makeDirectories(const std::string& /*path*/) { return notHere(); }

unsigned treeJobs() { return 1; }

Result<std::string> readWholeFile(const std::string& /*path*/) { return {notHere(), {}}; }

bool standardErrorIsTerminal() { return false; }

TemporaryFiles::TemporaryFiles(std::size_t slots) : slots_(slots) {}

void TemporaryFiles::removeAll() { ending_ = true; }

TreeInput::~TreeInput() = default;
TreeInput::TreeInput(TreeInput&& /*other*/) noexcept {}
TreeInput& TreeInput::operator=(TreeInput&& /*other*/) noexcept { return *this; }
Result<TreeInput> TreeInput::open(const std::string& /*path*/) { return {notHere(), TreeInput()}; }
Result<std::size_t> TreeInput::read(unsigned char* /*buffer*/, std::size_t /*capacity*/) { return {notHere(), 0}; }
Result<std::size_t> TreeInput::readAt(unsigned char* /*buffer*/, std::size_t /*capacity*/,
                                      std::uint64_t /*offset*/) {
  return {notHere(), 0};
}
Status TreeInput::rewind() { return notHere(); }
Result<File> TreeInput::reopen() const { return {notHere(), File()}; }

AsideOutput::~AsideOutput() = default;
AsideOutput::AsideOutput(AsideOutput&& /*other*/) noexcept {}
AsideOutput& AsideOutput::operator=(AsideOutput&& /*other*/) noexcept { return *this; }
Result<AsideOutput> AsideOutput::begin(const std::string& /*outputName*/, const TreeInput& /*input*/,
                                       bool /*replacingInput*/, TemporaryFiles& /*temporaries*/,
                                       std::size_t /*slot*/) {
  return {notHere(), AsideOutput()};
}
Status AsideOutput::write(const unsigned char* /*data*/, std::size_t /*size*/) { return notHere(); }
Result<File> AsideOutput::reopen() const { return {notHere(), File()}; }
Result<std::uint64_t> AsideOutput::size() const { return {notHere(), 0}; }
Status AsideOutput::replaceExisting(const TreeInput& /*input*/) { return notHere(); }
Status AsideOutput::place(const TreeInput& /*input*/, bool /*keepTimes*/) { return notHere(); }
void AsideOutput::discard() {}

}  // namespace platform
