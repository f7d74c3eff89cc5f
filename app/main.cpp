// quillix: rewrites one file byte by byte as a settings file prescribes.
#include "app/kernel_choice.h"
#include "app/run.h"
#include "platform/interrupts.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  platform::failRefusedWritesAsErrors();
  app::chooseKernelsFromEnvironment();
  platform::catchInterrupts();
  return static_cast<int>(app::runConverter(platform::commandLineWords(argc, argv), platform::programPath()));
}
