// quillix-dat: writes and examines quillix settings files.
#include "dat/dat_run.h"
#include "platform/host/console.h"
#include "platform/host/interrupts.h"
#include "platform/host/process.h"

int main(int argc, char** argv) {
  // An interrupted make or invert, or one past the limit on file size,
  // leaves no file of its own behind.
  platform::failOversizedWritesAsErrors();
  platform::catchInterrupts();
  const dat::ExitStatus status = dat::runDat(platform::commandLineWords(argc, argv));
  // What a subcommand writes to standard output is its product: a report
  // that did not reach it is a failure, whatever the subcommand found.
  const platform::Status reported = platform::finishStandardOutput();
  if (!reported.ok()) return static_cast<int>(dat::reportLost(reported));
  return static_cast<int>(status);
}
