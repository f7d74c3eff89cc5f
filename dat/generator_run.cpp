/*
 * Takes one generator run through its stages: parse the words, map the two sets, build the
 * settings text, write it out. Each stage that fails prints its message to standard error and
 * returns its own status. Output is the last stage, so every earlier failure leaves the output
 * name untouched.
 */
#include "dat/generator_run.h"

#include "dat/charset_mapping.h"
#include "dat/command_line.h"
#include "dat/settings_output.h"
#include "dat/settings_writer.h"
#include "platform/console.h"
#include "platform/file.h"

namespace dat {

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

  const platform::Result<CharsetMapping> mapping = mapCharsets(
      line.from, line.to, MappingOptions{.transliterate = line.transliterate, .keepControls = line.keepControls});
  if (!mapping.status.ok()) {
    platform::writeStandardError(unknownSetsText(mapping.status.detail()));
    return GeneratorStatus::unknownSets;
  }
  // One incomplete byte is enough to stop: a settings file replaces single bytes, so it cannot
  // serve a source set whose characters take several.
  if (const std::optional<unsigned char> byte = firstIncompleteByte(mapping.value)) {
    platform::writeStandardError(notSingleByteText(line.from, *byte));
    return GeneratorStatus::notSingleByte;
  }
  const GeneratedSettings settings = writeSettings(mapping.value, line.from, line.to);
  // Groups the unconverted bytes by cause, so that each cause gets one message. The messages
  // appear with or without strict; without it the run goes on and those bytes stay unchanged.
  for (const ByteConversion::Kind kind :
       {ByteConversion::Kind::undefined, ByteConversion::Kind::unrepresentable}) {
    std::vector<unsigned char> bytes;
    for (const unsigned char byte : settings.unconverted) {
      if (mapping.value[byte].kind == kind) bytes.push_back(byte);
    }
    if (!bytes.empty())
      platform::writeStandardError(unconvertedText(bytes, kind, line.from, line.to, line.strict));
  }
  // Tested before the outcome, so a strict run with unconverted bytes ends as notConverted even if
  // some replacements were refused as well.
  if (line.strict && !settings.unconverted.empty()) {
    platform::writeStandardError(strictFailureText(settings.unconverted.size()));
    return GeneratorStatus::notConverted;
  }
  if (settings.outcome != GeneratedSettings::Outcome::ok) {
    platform::writeStandardError(refusalText(settings.refusals, line.to));
    if (settings.outcome == GeneratedSettings::Outcome::noFreeDelimiter) {
      platform::writeStandardError(noFreeDelimiterText());
    }
    platform::writeStandardError(refusedText());
    return GeneratorStatus::refused;
  }

  const platform::Status written = writeSettingsOutput(line.outputName, settings.text);
  if (!written.ok()) {
    // The message spells out "standard output" in place of the bare "-".
    const bool toStandardOutput = line.outputName == "-";
    platform::writeStandardError(
        notWrittenText(toStandardOutput ? "standard output" : line.outputName, written.detail()));
    return GeneratorStatus::notWritten;
  }
  // Standard output holds the file alone.
  if (line.outputName == "-") return GeneratorStatus::success;
  // Reached only for a named file; with "-" this report would end up inside the settings file.
  platform::writeStandardOutput(writtenText(line.outputName, settings));
  return GeneratorStatus::success;
}

}  // namespace dat
