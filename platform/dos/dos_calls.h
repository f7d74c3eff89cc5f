// The DOS and BIOS calls of the DOS host, for the files of platform/ that
// are built for DOS only. The program runs in the small model: the code has
// a segment of its own (CS), and every data pointer is an offset into the
// one data segment that DS, ES and SS hold, so a pointer's low 16 bits are
// what a call takes in DX, SI or DI. A function's address is an offset into
// CS.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::dos {

struct Registers {
  std::uint32_t ax = 0;
  std::uint32_t bx = 0;
  std::uint32_t cx = 0;
  std::uint32_t dx = 0;
  std::uint32_t si = 0;
  std::uint32_t di = 0;
  bool carry = false;  // set: the call failed, and AX holds the DOS error code
};

// INT 21h with the registers as given; they hold what DOS gave back.
inline void int21(Registers& r) {
  bool carry = false;
  asm volatile("int $0x21"
               : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di), "=@ccc"(carry)
               :
               : "memory", "cc");
  r.carry = carry;
}

// INT 16h, the BIOS keyboard, with AH = `function`; gives back AX, and
// whether the zero flag was set.
inline std::uint16_t int16(std::uint8_t function, bool* zero = nullptr) {
  std::uint32_t ax = std::uint32_t{function} << 8;
  bool zf = false;
  asm volatile("int $0x16" : "+a"(ax), "=@ccz"(zf) : : "memory", "cc");
  if (zero != nullptr) *zero = zf;
  return static_cast<std::uint16_t>(ax);
}

template <typename T>
std::uint16_t offsetOf(T* pointer) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

inline std::uint16_t low16(std::uint32_t value) { return static_cast<std::uint16_t>(value); }

// The segment of the data (and the stack), and that of the code.
inline std::uint16_t dataSegment() {
  std::uint16_t segment = 0;
  asm("mov %%ds, %0" : "=r"(segment));
  return segment;
}
inline std::uint16_t codeSegment() {
  std::uint16_t segment = 0;
  asm("mov %%cs, %0" : "=r"(segment));
  return segment;
}

// A byte of another segment (the environment's, the PSP's).
inline unsigned char peekFar(std::uint16_t segment, std::uint16_t offset) {
  std::uint32_t value = 0;
  asm volatile(
      "push %%es\n\t"
      "mov %w1, %%es\n\t"
      "movb %%es:(%%bx), %%al\n\t"
      "pop %%es"
      : "=a"(value)
      : "r"(segment), "b"(std::uint32_t{offset})
      : "memory");
  return static_cast<unsigned char>(value);
}

// The far address of an interrupt's handler (INT 21h 35h), and setting one
// (25h) to a handler in this segment.
std::uint32_t interruptVector(std::uint8_t number);
void setInterruptVector(std::uint8_t number, void (*handler)());
void setInterruptVector(std::uint8_t number, std::uint32_t farAddress);

}  // namespace platform::dos

// Set by the start-up code's INT 23h handler, read by the file writes; and
// the PSP's segment, which the start-up code keeps.
extern "C" {
extern std::uint16_t dosPspSegment;
extern volatile unsigned char dosBreakArmed;
extern volatile unsigned char dosBreakSeen;
extern std::uint32_t dosPreviousBreakHandler;
void dosBreakHandler();
void dosCriticalErrorHandler();
}
