// RUNQ.EXE, the DOSBox suite's helper: runs a program with its standard
// output and standard error sent to two files (COMMAND.COM can redirect
// only the first), and ends with the program's exit status, for a batch
// file's "if errorlevel" to read.
//
//   RUNQ [/K] [/T] OUT ERR PROGRAM [WORD...]
//
// /K puts a Ctrl-C into the keyboard buffer before the program starts, as
// if it had been pressed while the program ran; whatever the program did not
// take from the buffer is taken away afterwards. /T writes how long the
// program ran, in BIOS clock ticks (18.2 a second), to QTICKS.$$$.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/dos_calls.h"
#include "platform/host/process.h"

using namespace platform::dos;

extern "C" std::uint32_t dosExec(const char* program, void* parameters);

namespace {

void say(const std::string& text) {
  Registers r;
  r.ax = 0x4000;
  r.bx = 2;
  r.cx = static_cast<std::uint32_t>(text.size());
  r.dx = offsetOf(text.data());
  int21(r);
}

// A new file's handle, or -1.
int create(const std::string& name) {
  Registers r;
  r.ax = 0x3c00;
  r.dx = offsetOf(name.c_str());
  int21(r);
  return r.carry ? -1 : low16(r.ax);
}

void closeHandle(std::uint32_t handle) {
  Registers r;
  r.ax = 0x3e00;
  r.bx = handle;
  int21(r);
}

// Makes `target` (1 or 2) refer to `file`; gives back a copy of what it
// referred to before.
std::uint32_t redirect(std::uint32_t target, std::uint32_t file) {
  Registers copy;
  copy.ax = 0x4500;
  copy.bx = target;
  int21(copy);
  Registers force;
  force.ax = 0x4600;
  force.bx = file;
  force.cx = target;
  int21(force);
  return low16(copy.ax);
}

void restore(std::uint32_t target, std::uint32_t saved) {
  Registers force;
  force.ax = 0x4600;
  force.bx = saved;
  force.cx = target;
  int21(force);
  closeHandle(saved);
}

std::uint32_t biosTicks() {
  std::uint32_t ticks = 0;
  for (std::uint16_t i = 0; i < 4; ++i)
    ticks |= std::uint32_t{peekFar(0x40, static_cast<std::uint16_t>(0x6c + i))} << (8 * i);
  return ticks;
}

void drainKeyboard() {
  bool empty = false;
  for (;;) {
    int16(0x01, &empty);
    if (empty) return;
    int16(0x00);
  }
}

#pragma pack(push, 1)
struct ExecParameters {
  std::uint16_t environment = 0;  // the helper's own
  std::uint16_t tailOffset = 0;
  std::uint16_t tailSegment = 0;
  std::uint16_t fcb1Offset = 0x5c;
  std::uint16_t fcb1Segment = 0;
  std::uint16_t fcb2Offset = 0x6c;
  std::uint16_t fcb2Segment = 0;
};
#pragma pack(pop)

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words = platform::commandLineWords(argc, argv);
  bool pressBreak = false;
  bool time = false;
  while (!words.empty() && (words.front() == "/K" || words.front() == "/T")) {
    (words.front() == "/K" ? pressBreak : time) = true;
    words.erase(words.begin());
  }
  if (words.size() < 3) {
    say("usage: RUNQ [/K] [/T] OUT ERR PROGRAM [WORD...]\r\n");
    return 1;
  }
  std::string tail;
  for (std::size_t i = 3; i < words.size(); ++i) tail += " " + words[i];
  if (tail.size() > 126) {
    say("RUNQ: the command line is too long\r\n");
    return 1;
  }
  std::string tailBlock(1, static_cast<char>(tail.size()));
  tailBlock += tail + "\r";

  const int out = create(words[0]);
  const int err = create(words[1]);
  if (out < 0 || err < 0) {
    say("RUNQ: cannot create " + words[out < 0 ? 0 : 1] + "\r\n");
    return 1;
  }
  ExecParameters parameters;
  parameters.tailOffset = offsetOf(tailBlock.data());
  parameters.tailSegment = dataSegment();
  parameters.fcb1Segment = dosPspSegment;
  parameters.fcb2Segment = dosPspSegment;

  drainKeyboard();
  if (pressBreak) {
    // INT 16h 05h: CH = scan code, CL = ASCII; Ctrl-C is 2Eh, 03h.
    std::uint32_t ax = 0x0500;
    std::uint32_t cx = 0x2e03;
    asm volatile("int $0x16" : "+a"(ax), "+c"(cx) : : "memory", "cc");
  }
  const std::uint32_t savedOut = redirect(1, static_cast<std::uint32_t>(out));
  const std::uint32_t savedErr = redirect(2, static_cast<std::uint32_t>(err));
  const std::uint32_t start = biosTicks();
  const std::uint32_t failed = dosExec(words[2].c_str(), &parameters);
  const std::uint32_t ticks = biosTicks() - start;
  restore(1, savedOut);
  restore(2, savedErr);
  closeHandle(static_cast<std::uint32_t>(out));
  closeHandle(static_cast<std::uint32_t>(err));
  drainKeyboard();
  if (failed != 0) {
    say("RUNQ: cannot run " + words[2] + ": DOS error " + std::to_string(failed) + "\r\n");
    return 1;
  }
  if (time) {
    const int file = create("QTICKS.$$$");
    if (file >= 0) {
      const std::string text = std::to_string(ticks) + "\r\n";
      Registers r;
      r.ax = 0x4000;
      r.bx = static_cast<std::uint32_t>(file);
      r.cx = static_cast<std::uint32_t>(text.size());
      r.dx = offsetOf(text.data());
      int21(r);
      closeHandle(static_cast<std::uint32_t>(file));
    }
  }
  Registers code;
  code.ax = 0x4d00;
  int21(code);
  return code.ax & 0xff;
}
