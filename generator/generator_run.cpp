/*
 * Runs the generator from command line to finished file, ending at the first stage that fails with
 * that stage's message and status. The words name two character sets, whose mapping is turned into
 * the settings text in memory. The output file is created only once that text is complete, so a
 * bad command line, unknown sets or a refusal leaves an existing file untouched.
 */
#include "generator/generator_run.h"

#include "generator/command_line.h"
#include "generator/iconv_mapping.h"
#include "generator/settings_writer.h"
#include "platform/console.h"
#include "platform/file.h"

namespace generator {

GeneratorStatus runGenerator(const std::vector<std::string>& words) {
  const CommandLine line = parseCommandLine(words);
  if (line.kind == CommandLine::Kind::help) {
    platform::writeStandardOutput(helpText());
    return GeneratorStatus::success;
  }
  if (line.kind == CommandLine::Kind::bad) {
    platform::writeStandardError(usageErrorText(line.problem));
    return GeneratorStatus::usage;
  }

  const platform::Result<CharsetMapping> mapping = mapCharsets(line.from, line.to);
  if (!mapping.status.ok()) {
    platform::writeStandardError(unknownSetsText(mapping.status.detail()));
    return GeneratorStatus::unknownSets;
  }
  const GeneratedSettings settings = writeSettings(mapping.value, line.from, line.to);
  // Reported before either check below, so these bytes are named even when the run then fails or
  // is not strict.
  for (const unsigned char byte : settings.unconverted) {
    platform::writeStandardError(unconvertedText(byte, mapping.value[byte].kind, line.from, line.to, line.strict));
  }
  // Strictness is judged before refusals: a mapping with both problems ends as notConverted, and
  // its refusals are not listed.
  if (line.strict && !settings.unconverted.empty()) {
    platform::writeStandardError(strictFailureText(settings.unconverted.size()));
    return GeneratorStatus::notConverted;
  }
  if (settings.outcome == GeneratedSettings::Outcome::refused) {
    for (const Refusal& refusal : settings.refusals) platform::writeStandardError(refusalText(refusal, line.to));
    platform::writeStandardError(refusedText());
    return GeneratorStatus::refused;
  }

  platform::Result<platform::File> file = platform::createForWriting(line.outputName);
  if (!file.status.ok()) {
    platform::writeStandardError(notWrittenText(line.outputName, file.status.detail()));
    return GeneratorStatus::notWritten;
  }
  const std::string& text = settings.text;
  platform::Status written = file.value.write(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  // A host may report a failed write only at close, so success needs both.
  if (written.ok()) written = file.value.close();
  if (!written.ok()) {
    // The write's failure is the one reported.
    platform::ignoreFailure(file.value.close());
    // Removed after the close, since Windows can refuse to delete an open file. A settings file
    // cut short could still be accepted, with entries missing.
    platform::removeIfRegularFile(line.outputName);
    platform::writeStandardError(notWrittenText(line.outputName, written.detail()));
    return GeneratorStatus::notWritten;
  }
  platform::writeStandardOutput(writtenText(line.outputName, settings));
  return GeneratorStatus::success;
}

}  // namespace generator
