#include "app/messages.h"

#include "platform/console.h"

namespace app {
namespace {

constexpr std::string_view kNotEnoughMemory = "\n\tNot enough memory to convert";

}  // namespace

std::string bannerText() {
  std::string text = "\nQuillix (file coding utility). Version ";
  text += kVersion;
  text += " Rebuilt by the quillix developers.\n";
  return text;
}

std::string usageText() {
  return "\t SYNTAX: quillix <file.in> [<file.out>] [/<n>]\n"
         "Quillix substitutes characters from <file.in> according to settings\n"
         "in file QUILLIX<n>.DAT. Modified file is written to <file.out>. See\n"
         "detailed instructions in QUILLIX.DOC.\n";
}

std::string settingsNoticeText(std::string_view bareName) {
  std::string text = "\n\tCannot open .DAT file <";
  text += bareName;
  text +=
      "> in working directory.\n"
      "\tTrying to find another one in a directory where QUILLIX.EXE\n"
      "\tis located...\n";
  return text;
}

std::string successText() { return "\n\tSuccess!\n"; }

Message failureMessage(Failure failure, std::string_view name) {
  const auto error = [](std::string text, RunStatus status) {
    return Message{Stream::standardError, std::move(text), status};
  };
  const std::string named(name);
  switch (failure) {
    case Failure::badSwitch:
      return {Stream::standardOutput, "\n\tIncorrect switch. Must be /0, /1, ..., /9. Default is /0.\n",
              RunStatus::badSwitch};
    case Failure::sameNames:
      return error("\n\tFatal error! Input and output filenames must differ!\n", RunStatus::sameNames);
    case Failure::inputNotOpened:
      return error("\n\tCannot open input file: " + named + "\n", RunStatus::inputFailed);
    case Failure::inputNotRead:
      return error("\n\tCannot read input file: " + named + "\n", RunStatus::inputFailed);
    case Failure::settingsNotFound:
      return error("\n\tSorry. Cannot find specified .DAT file", RunStatus::settingsFailed);
    case Failure::settingsNotRead:
      return error("\n\tCannot read .DAT file <" + named + ">\n", RunStatus::settingsFailed);
    case Failure::noDelimiter:
      return error("\n\tIncorrect .DAT file\n\tCannot find delimiter definition\n", RunStatus::noDelimiter);
    case Failure::badLine:
      return error("\n\tIncorrect .DAT file\n\tSee line " + named + " or delimiter definition\n",
                   RunStatus::badLine);
    case Failure::outputNotOpened:
      return error("\n\tCannot open output file: " + named + "\n", RunStatus::outputFailed);
    case Failure::outputNotWritten:
      return error("\n\tCannot write output file: " + named + "\n", RunStatus::outputFailed);
    case Failure::outOfMemory:
      return error(std::string(kNotEnoughMemory) + ": " + named + "\n", RunStatus::outputFailed);
  }
  return error({}, RunStatus::outputFailed);  // not reached: every failure is listed above
}

void writeBanner() { platform::writeStandardOutput(bannerText()); }
void writeUsage() { platform::writeStandardOutput(usageText()); }
void writeSettingsNotice(const std::string& bareName) {
  platform::writeStandardError(settingsNoticeText(bareName));
}
void writeSuccess() { platform::writeStandardOutput(successText()); }

void writeOutOfMemory(std::string_view outputName) {
  platform::writeStandardError(kNotEnoughMemory);
  if (!outputName.empty()) {
    platform::writeStandardError(": ");
    platform::writeStandardError(outputName);
  }
  platform::writeStandardError("\n");
}

RunStatus fail(Failure failure, std::string_view name) {
  const Message message = failureMessage(failure, name);
  if (message.stream == Stream::standardOutput) {
    platform::writeStandardOutput(message.text);
  } else {
    platform::writeStandardError(message.text);
  }
  return message.status;
}

}  // namespace app
