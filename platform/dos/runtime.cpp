// The small runtime of the DOS program: what the start-up code calls, the C
// functions that the program and the C++ library's headers call (memcpy and
// its kin, strlen, strcmp, toupper), the heap behind operator new and
// delete, the C++ library's few out-of-line helpers, and 64-bit division.
// Built with -ffreestanding -fno-builtin, so that no loop here becomes a call
// to itself. Built twice: the measuring build (QUILLIX_DOS_MEASURE) also
// reports the heap's and the stack's peaks when the program ends.
#include "platform/dos/runtime.h"

#include <cstddef>
#include <cstdint>
#include <new>

#include "platform/dos/dos_calls.h"
#include "platform/dos/dos_rules.h"

// Laid out by the linker script (platform/dos/dos.ld).
extern "C" {
extern unsigned char __heap_start[];
extern unsigned char __stack_bottom[];
extern unsigned char __stack_top[];
extern unsigned char __heap_budget[];
extern unsigned char __stack_budget[];
using Constructor = void (*)();
extern Constructor __init_array_start[];
extern Constructor __init_array_end[];
}

extern "C" {
volatile unsigned char dosBreakArmed = 0;
volatile unsigned char dosBreakSeen = 0;
std::uint32_t dosPreviousBreakHandler = 0;
void* __dso_handle = nullptr;
}

namespace platform::dos {
namespace {

std::uint32_t address(const void* pointer) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

std::size_t length(const char* text) {
  std::size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

// The heap: its budget's worth of memory after the image's data (the link
// made sure that it is there, below the stack's budget), as a list of blocks
// in address order, first fit, neighbours that are both free joined when the
// list is walked. Each block starts with its size (header included) and
// whether it is in use.
struct Block {
  std::uint32_t size;
  std::uint32_t used;
};
constexpr std::uint32_t kHeader = sizeof(Block);
constexpr std::uint32_t kGrain = 4;

Block* first() { return reinterpret_cast<Block*>(__heap_start); }
unsigned char* heapEnd() { return __heap_start + address(__heap_budget); }
Block* after(Block* block) {
  return reinterpret_cast<Block*>(reinterpret_cast<unsigned char*>(block) + block->size);
}
bool heapReady = false;
std::uint32_t heapPeak = 0;  // the highest offset from the heap's start ever in use

void startHeap() {
  Block* block = first();
  block->size = address(heapEnd()) - address(__heap_start);
  block->used = 0;
  heapReady = true;
}

void* allocate(std::size_t requested) {
  if (!heapReady) startHeap();
  const std::uint32_t limit = address(heapEnd()) - address(__heap_start);
  if (requested > limit) return nullptr;
  const std::uint32_t size = (static_cast<std::uint32_t>(requested) + kHeader + kGrain - 1) & ~(kGrain - 1);
  for (Block* block = first(); reinterpret_cast<unsigned char*>(block) < heapEnd(); block = after(block)) {
    if (block->used != 0) continue;
    while (reinterpret_cast<unsigned char*>(after(block)) < heapEnd() && after(block)->used == 0) {
      block->size += after(block)->size;
    }
    if (block->size < size) continue;
    if (block->size - size >= kHeader + kGrain) {
      Block* rest = reinterpret_cast<Block*>(reinterpret_cast<unsigned char*>(block) + size);
      rest->size = block->size - size;
      rest->used = 0;
      block->size = size;
    }
    block->used = 1;
    const std::uint32_t top = address(block) + block->size - address(__heap_start);
    if (top > heapPeak) heapPeak = top;
    return reinterpret_cast<unsigned char*>(block) + kHeader;
  }
  return nullptr;
}

std::new_handler newHandler = nullptr;

[[noreturn]] void terminate(std::uint8_t status);

// Ends the run for want of memory, or for a failure of the C++ library that
// has no exception to throw: the program's new handler knows what the run
// holds, what to say and with what status to end (app/ sets one). A program
// without one, or whose handler returns, ends with status 255.
[[noreturn]] void outOfMemory() {
  if (newHandler != nullptr) newHandler();
  terminate(0xff);
}

// What operator new does when the heap has no room: the program's new
// handler, which frees memory or ends the run (std::set_new_handler); with
// none, a non-throwing form (`mayFail`) gives back nothing and any other
// ends the run as out of memory.
void* allocateOrHandle(std::size_t size, std::size_t alignment, bool mayFail = false);

void release(void* pointer) {
  if (pointer == nullptr) return;
  reinterpret_cast<Block*>(static_cast<unsigned char*>(pointer) - kHeader)->used = 0;
}

// An aligned block keeps the address that allocate() gave just before it.
void* allocateAligned(std::size_t size, std::size_t alignment) {
  if (alignment <= kGrain) return allocate(size);
  unsigned char* raw = static_cast<unsigned char*>(allocate(size + alignment + sizeof(void*)));
  if (raw == nullptr) return nullptr;
  const std::uint32_t start = address(raw) + sizeof(void*);
  const std::uint32_t aligned = (start + alignment - 1) & ~static_cast<std::uint32_t>(alignment - 1);
  unsigned char* result = raw + (aligned - address(raw));
  reinterpret_cast<void**>(result)[-1] = raw;
  return result;
}

void releaseAligned(void* pointer, std::size_t alignment) {
  if (pointer == nullptr) return;
  if (alignment <= kGrain) return release(pointer);
  release(static_cast<void**>(pointer)[-1]);
}

void* allocateOrHandle(std::size_t size, std::size_t alignment, bool mayFail) {
  for (;;) {
    void* p = allocateAligned(size, alignment);
    if (p != nullptr) return p;
    if (newHandler == nullptr) {
      if (mayFail) return nullptr;
      terminate(0xff);
    }
    newHandler();
  }
}

#if defined(QUILLIX_DOS_MEASURE)
void writeHandle(std::uint16_t handle, const char* text, std::size_t size) {
  Registers r;
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = static_cast<std::uint32_t>(size);
  r.dx = offsetOf(text);
  int21(r);
}

constexpr unsigned char kStackPaint = 0x5a;

// The stack below the start-up code's frame is painted; the lowest byte that
// no longer holds the paint is how deep the stack went.
// The stack pointer is read, not taken from a local's address: the compiler
// may assume that no pointer into the stack compares with one to the
// linker's symbols.
void paintStack() {
  std::uint32_t sp = 0;
  asm volatile("movl %%esp, %0" : "=r"(sp));
  volatile unsigned char* p = __stack_bottom;
  for (std::uint32_t at = address(__stack_bottom); at + 64 < sp; ++at) *p++ = kStackPaint;
}

std::uint32_t stackPeak() {
  const volatile unsigned char* p = __stack_bottom;
  std::uint32_t at = address(__stack_bottom);
  while (at < address(__stack_top) && *p == kStackPaint) {
    ++p;
    ++at;
  }
  return address(__stack_top) - at;
}

void writeNumber(std::uint32_t value) {
  char digits[12];
  std::size_t n = sizeof digits;
  do {
    digits[--n] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  writeHandle(2, digits + n, sizeof digits - n);
}

void writeText(const char* text) { writeHandle(2, text, length(text)); }

void reportPeaks() {
  writeText("heap peak ");
  writeNumber(heapPeak);
  writeText(" of ");
  writeNumber(address(__heap_budget));
  writeText(", stack peak ");
  writeNumber(stackPeak());
  writeText(" of ");
  writeNumber(address(__stack_budget));
  writeText("\r\n");
}
#endif

[[noreturn]] void terminate(std::uint8_t status) {
#if defined(QUILLIX_DOS_MEASURE)
  reportPeaks();
#endif
  Registers r;
  r.ax = 0x4c00u | status;
  int21(r);
  for (;;) {
  }
}

}  // namespace

std::uint32_t interruptVector(std::uint8_t number) {
  std::uint32_t offset = 0;
  std::uint32_t segment = 0;
  asm volatile(
      "push %%es\n\t"
      "int $0x21\n\t"
      "mov %%es, %%cx\n\t"
      "pop %%es"
      : "=b"(offset), "=c"(segment)
      : "a"(0x3500u | number)
      : "memory");
  return ((segment & 0xffff) << 16) | (offset & 0xffff);
}

void setInterruptVector(std::uint8_t number, void (*handler)()) {
  setInterruptVector(number, (std::uint32_t{codeSegment()} << 16) | offsetOf(handler));
}

void setInterruptVector(std::uint8_t number, std::uint32_t farAddress) {
  std::uint32_t ax = 0x2500u | number;
  std::uint32_t dx = farAddress & 0xffff;
  asm volatile(
      "push %%ds\n\t"
      "mov %w2, %%ds\n\t"
      "int $0x21\n\t"
      "pop %%ds"
      : "+a"(ax), "+d"(dx)
      : "r"(farAddress >> 16)
      : "memory");
}

std::uint16_t environmentSegment() {
  return static_cast<std::uint16_t>(peekFar(dosPspSegment, 0x2c) | (peekFar(dosPspSegment, 0x2d) << 8));
}

std::size_t environmentSize() {
  // The block's memory control block, a paragraph before it, gives its size.
  const std::uint16_t segment = environmentSegment();
  if (segment == 0) return 0;
  const std::uint16_t mcb = static_cast<std::uint16_t>(segment - 1);
  const std::size_t paragraphs =
      static_cast<std::size_t>(peekFar(mcb, 3)) | (static_cast<std::size_t>(peekFar(mcb, 4)) << 8);
  const std::size_t size = paragraphs * 16;
  return size == 0 || size > 0x8000 ? 0x8000 : size;
}

}  // namespace platform::dos

using namespace platform::dos;

extern "C" {

void dosStart() {
#if defined(QUILLIX_DOS_MEASURE)
  paintStack();
#endif
  startHeap();
  for (Constructor* c = __init_array_start; c != __init_array_end; ++c) (*c)();
  setInterruptVector(0x24, dosCriticalErrorHandler);
}

[[noreturn]] void dosExit(int status) { terminate(static_cast<std::uint8_t>(status)); }

// Ends the process at once, as the start-up code's return from main does.
void _Exit(int status) { terminate(static_cast<std::uint8_t>(status)); }

void* memcpy(void* destination, const void* source, std::size_t size) {
  unsigned char* d = static_cast<unsigned char*>(destination);
  const unsigned char* s = static_cast<const unsigned char*>(source);
  asm volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(size) : : "memory");
  return destination;
}

void* memmove(void* destination, const void* source, std::size_t size) {
  unsigned char* d = static_cast<unsigned char*>(destination);
  const unsigned char* s = static_cast<const unsigned char*>(source);
  if (d <= s || d >= s + size) return memcpy(destination, source, size);
  for (std::size_t i = size; i > 0; --i) d[i - 1] = s[i - 1];
  return destination;
}

void* memset(void* destination, int value, std::size_t size) {
  unsigned char* d = static_cast<unsigned char*>(destination);
  asm volatile("rep stosb" : "+D"(d), "+c"(size) : "a"(value) : "memory");
  return destination;
}

int memcmp(const void* first, const void* second, std::size_t size) {
  const unsigned char* a = static_cast<const unsigned char*>(first);
  const unsigned char* b = static_cast<const unsigned char*>(second);
  for (std::size_t i = 0; i < size; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

void* memchr(const void* data, int value, std::size_t size) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    if (p[i] == static_cast<unsigned char>(value)) return const_cast<unsigned char*>(p + i);
  }
  return nullptr;
}

std::size_t strlen(const char* text) { return length(text); }

int strcmp(const char* first, const char* second) {
  const unsigned char* a = reinterpret_cast<const unsigned char*>(first);
  const unsigned char* b = reinterpret_cast<const unsigned char*>(second);
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return *a < *b ? -1 : (*a > *b ? 1 : 0);
}

int toupper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }  // nothing of ours needs undoing at exit
void __cxa_pure_virtual() { outOfMemory(); }

std::uint64_t __udivdi3(std::uint64_t dividend, std::uint64_t divisor) {
  if (divisor == 0) return 0;
  std::uint64_t quotient = 0;
  std::uint64_t remainder = 0;
  for (int bit = 63; bit >= 0; --bit) {
    remainder = (remainder << 1) | ((dividend >> bit) & 1);
    if (remainder >= divisor) {
      remainder -= divisor;
      quotient |= std::uint64_t{1} << bit;
    }
  }
  return quotient;
}

std::uint64_t __umoddi3(std::uint64_t dividend, std::uint64_t divisor) {
  return dividend - __udivdi3(dividend, divisor) * divisor;
}

}  // extern "C"

// The tag of the non-throwing allocations, and the program's new handler.
const std::nothrow_t std::nothrow{};

std::new_handler std::set_new_handler(std::new_handler handler) noexcept {
  const std::new_handler previous = newHandler;
  newHandler = handler;
  return previous;
}

std::new_handler std::get_new_handler() noexcept { return newHandler; }

// The C++ library's failures: with no exceptions to throw, each ends the run
// as a failed allocation does. None is reached by a correct program short of
// memory.
namespace std {
void __throw_bad_alloc() { outOfMemory(); }
void __throw_bad_array_new_length() { outOfMemory(); }
void __throw_length_error(const char*) { outOfMemory(); }
void __throw_logic_error(const char*) { outOfMemory(); }
void __throw_out_of_range_fmt(const char*, ...) { outOfMemory(); }
}  // namespace std

// Every form ends in allocateOrHandle: as in the C++ library, the
// non-throwing forms call the new handler too, and fail only without one.
void* operator new(std::size_t size) { return allocateOrHandle(size, kGrain); }
void* operator new[](std::size_t size) { return allocateOrHandle(size, kGrain); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocateOrHandle(size, kGrain, true);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocateOrHandle(size, kGrain, true);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocateOrHandle(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocateOrHandle(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocateOrHandle(size, static_cast<std::size_t>(alignment), true);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocateOrHandle(size, static_cast<std::size_t>(alignment), true);
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t alignment) noexcept {
  releaseAligned(p, static_cast<std::size_t>(alignment));
}
void operator delete[](void* p, std::align_val_t alignment) noexcept {
  releaseAligned(p, static_cast<std::size_t>(alignment));
}
void operator delete(void* p, std::size_t, std::align_val_t alignment) noexcept {
  releaseAligned(p, static_cast<std::size_t>(alignment));
}
void operator delete[](void* p, std::size_t, std::align_val_t alignment) noexcept {
  releaseAligned(p, static_cast<std::size_t>(alignment));
}
