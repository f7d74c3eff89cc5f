// quillix: rewrites one file byte by byte as a settings file prescribes.
#include <new>

#include "app/kernel_choice.h"
#include "app/run.h"
#include "platform/interrupts.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  // The program has no exceptions: an allocation that finds no memory ends
  // the run there, with its message and status, the output removed.
  std::set_new_handler(app::onMemoryExhausted);
  platform::failRefusedWritesAsErrors();
  app::chooseKernelsFromEnvironment();
  platform::catchInterrupts();
  return static_cast<int>(app::runConverter(platform::commandLineWords(argc, argv), platform::programPath()));
}
