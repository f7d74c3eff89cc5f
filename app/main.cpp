// quillix: rewrites one file byte by byte as a settings file prescribes.
#include "app/run.h"
#include "platform/interrupts.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  platform::failRefusedWritesAsErrors();
  platform::catchInterrupts();
  return static_cast<int>(app::runConverter(platform::commandLineWords(argc, argv), platform::programPath()));
}
