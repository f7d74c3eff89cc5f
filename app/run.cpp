#include "app/run.h"

#include <cstdlib>

#include "app/command_line.h"
#include "platform/data/block_stream.h"
#include "platform/host/file.h"
#include "platform/host/interrupts.h"
#include "platform/placement/output_file.h"
#include "platform/placement/output_placement.h"
#include "settings/settings_lookup.h"
#include "settings/settings_reader.h"
#include "substitution/substitution_table.h"
#include "substitution/transcoder.h"

namespace app {
namespace {

// The output's name for the message of a run that runs out of memory: a
// copy, taken before the output exists, that lives as long as the process.
std::string outputForMessages;

}  // namespace

void onMemoryExhausted() {
  platform::removeArmedOutputNow();
  writeOutOfMemory(outputForMessages);
  std::_Exit(static_cast<int>(RunStatus::outputFailed));
}

namespace {

// The run from the output's creation on: a frame of its own, which never
// lies on the stack beside the settings reader's.
[[gnu::noinline]] RunStatus writeOutput(const CommandLine& line, platform::File& input,
                                        const substitution::SubstitutionTable& table) {
  // Every buffer of the run is taken before the output exists, so that a
  // lack of memory leaves an existing output as it was.
  const substitution::Transcoder transcoder(table);
  platform::Result<platform::DataPath> path = platform::DataPath::reserve(transcoder.plan());
  if (!path.status.ok()) return fail(Failure::outOfMemory, line.outputName);

  // An existing output is opened as it is, and known not to be the input
  // before anything is written: a name can reach the input without being a
  // spelling of its name (/dev/fd/N, the input's own descriptor) or become
  // one meanwhile (a link made while the settings file was read).
  bool created = false;
  platform::Result<platform::File> existing = platform::openExistingOutput(line.outputName, created);
  if (!existing.status.ok()) return fail(Failure::outputNotOpened, line.outputName);
  if (existing.value.isOpen()) {
    if (platform::sameFile(input, existing.value)) {
      if (created) platform::removeWritten(existing.value, line.outputName);
      return fail(Failure::sameNames);
    }
    // The console's texts would land over the output's first bytes.
    if (platform::isStandardStreamFile(existing.value)) return fail(Failure::outputNotOpened, line.outputName);
  }
  // Written aside and renamed into place at the end, or, for the few outputs
  // that must keep their file, cut and written in place.
  platform::OutputPlacement output;
  if (!output.begin(line.outputName, std::move(existing.value), &input).ok()) {
    return fail(Failure::outputNotOpened, line.outputName);
  }

  platform::Status written = path.value.open(input, output.file());
  if (written.ok()) written = transcoder.run(path.value);
  // Put in place, or, incomplete, removed: the failure reported is the
  // first one.
  written = output.complete(written, &input);
  if (!written.ok()) {
    switch (written.kind()) {
      case platform::ErrorKind::outOfMemory:
        return fail(Failure::outOfMemory, line.outputName);
      case platform::ErrorKind::readFailed:
        return fail(Failure::inputNotRead, line.inputName);
      case platform::ErrorKind::sameFile:
        return fail(Failure::sameNames);
      default:
        return fail(Failure::outputNotWritten, line.outputName);
    }
  }
  writeSuccess();
  return RunStatus::success;
}

}  // namespace

RunStatus runConverter(const std::vector<std::string>& arguments, std::string (*programPath)()) {
  writeBanner();
  const CommandLine line = parseCommandLine(arguments);
  if (line.kind == CommandLine::Kind::usage) {
    writeUsage();
    return RunStatus::success;
  }
  if (line.kind == CommandLine::Kind::badSwitch) return fail(Failure::badSwitch);
  outputForMessages = line.outputName;

  // Two spellings of one file would have the output's creation truncate the
  // input before it is read.
  if (line.inputName == line.outputName || platform::sameFile(line.inputName, line.outputName)) {
    return fail(Failure::sameNames);
  }

  // Declared in the reverse of the closing order: output, settings, input.
  platform::Result<platform::File> input = platform::openForReading(line.inputName);
  if (!input.status.ok()) return fail(Failure::inputNotOpened, line.inputName);

  // The notice is written as soon as the lookup returns: nothing else is
  // written between its two attempts.
  settings::SettingsLookup settingsFile = settings::locateSettingsFile(line.digit, programPath);
  if (settingsFile.noticeDue) writeSettingsNotice(settingsFile.bareName);
  if (!settingsFile.status.ok()) return fail(Failure::settingsNotFound);

  substitution::SubstitutionTable table;
  const settings::SettingsResult loaded = settings::loadSettings(settingsFile.file, table);
  switch (loaded.outcome) {
    case settings::SettingsOutcome::ok:
      break;
    case settings::SettingsOutcome::noDelimiterDefinition:
      return fail(Failure::noDelimiter);
    case settings::SettingsOutcome::badLine:
      return fail(Failure::badLine, std::to_string(loaded.lineNumber));
    case settings::SettingsOutcome::readFailed:
      return fail(Failure::settingsNotRead, settingsFile.bareName);
  }

  return writeOutput(line, input.value, table);
}

}  // namespace app
