// The process on DOS: the words from the command tail in the PSP, the
// program's own path from the end of the environment block.
#include "platform/dos/dos_calls.h"
#include "platform/dos/dos_rules.h"
#include "platform/dos/runtime.h"
#include "platform/host/process.h"

namespace platform {

std::vector<std::string> commandLineWords(int, char**) {
  // The tail: a length byte at 80h, the bytes from 81h.
  std::string tail;
  const unsigned char length = dos::peekFar(dosPspSegment, 0x80);
  for (std::uint16_t i = 0; i < length && i < 127; ++i) {
    tail += static_cast<char>(dos::peekFar(dosPspSegment, static_cast<std::uint16_t>(0x81 + i)));
  }
  return dos::splitCommandTail(tail);
}

std::string programPath() {
  const std::uint16_t segment = dos::environmentSegment();
  if (segment == 0) return {};
  return dos::programPathFromEnvironment(
      [segment](std::size_t i) { return dos::peekFar(segment, static_cast<std::uint16_t>(i)); },
      dos::environmentSize());
}

std::string environmentVariable(const char* name) {
  const std::uint16_t segment = dos::environmentSegment();
  if (segment == 0) return {};
  const auto byteAt = [segment](std::size_t i) { return dos::peekFar(segment, static_cast<std::uint16_t>(i)); };
  const std::size_t size = dos::environmentSize();
  std::string value;
  for (std::size_t i = dos::environmentValue(byteAt, size, name); i < size && byteAt(i) != 0; ++i) {
    value += static_cast<char>(byteAt(i));
  }
  return value;
}

// DOS reports every refused write through the call's own result.
void failRefusedWritesAsErrors() {}

void failOversizedWritesAsErrors() {}

}  // namespace platform
