// quillix: rewrites one file byte by byte as a settings file prescribes.
#include <new>

#include "app/run.h"
#include "platform/host/interrupts.h"
#include "platform/host/process.h"
#include "substitution/kernel_choice.h"

int main(int argc, char** argv) {
  // The program has no exceptions: an allocation that finds no memory ends
  // the run there, with its message and status, the output removed.
  std::set_new_handler(app::onMemoryExhausted);
  platform::failRefusedWritesAsErrors();
  substitution::chooseKernelsFromEnvironment();
  platform::catchInterrupts();
  return static_cast<int>(app::runConverter(platform::commandLineWords(argc, argv), platform::programPath));
}
