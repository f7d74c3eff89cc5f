/*
 * Composes the console texts from constant pieces and passes them to the platform's writers. A
 * Failure is the index into one table, whose row holds the pieces, the stream and the exit status;
 * failureMessage composes a message from that row, and fail writes it and hands the status back.
 * The out-of-memory text can also be written piece by piece from the same row, for the moment when
 * no string can be built.
 */
#include "app/messages.h"

#include <array>

#include "platform/host/console.h"

namespace app {
namespace {

// A failure's text is `before`, the name (where the text has one), then
// `after`.
struct FailureText {
  // Both views point at string literals, so the table is a compile-time constant and reading a row
  // needs no memory.
  std::string_view before;
  std::string_view after;
  // Standard output for the switch text alone; the other rows go to standard error.
  Stream stream;
  RunStatus status;
};

constexpr Stream kError = Stream::standardError;

// In the order of Failure.
constexpr std::array<FailureText, 11> kFailures = {{
    {"\n\tIncorrect switch. Must be /0, /1, ..., /9. Default is /0.\n",
     {},
     Stream::standardOutput,
     RunStatus::badSwitch},
    {"\n\tFatal error! Input and output filenames must differ!\n", {}, kError, RunStatus::sameNames},
    {"\n\tCannot open input file: ", "\n", kError, RunStatus::inputFailed},
    {"\n\tCannot read input file: ", "\n", kError, RunStatus::inputFailed},
    {"\n\tSorry. Cannot find specified .DAT file", {}, kError, RunStatus::settingsFailed},
    {"\n\tCannot read .DAT file <", ">\n", kError, RunStatus::settingsFailed},
    {"\n\tIncorrect .DAT file\n\tCannot find delimiter definition\n", {}, kError, RunStatus::noDelimiter},
    {"\n\tIncorrect .DAT file\n\tSee line ", " or delimiter definition\n", kError, RunStatus::badLine},
    {"\n\tCannot open output file: ", "\n", kError, RunStatus::outputFailed},
    {"\n\tCannot write output file: ", "\n", kError, RunStatus::outputFailed},
    {"\n\tNot enough memory to convert: ", "\n", kError, RunStatus::outputFailed},
}};
// Takes outOfMemory as the last enumerator: its value 10 plus 1 must equal the 11 rows. An
// enumerator added before it stops the build until the array's size is raised too. The order of
// the rows is not checked.
static_assert(static_cast<std::size_t>(Failure::outOfMemory) + 1 == kFailures.size(), "a text for every failure");

const FailureText& textOf(Failure failure) { return kFailures[static_cast<std::size_t>(failure)]; }

// A text without a name has nothing after it.
bool isNamed(const FailureText& text) { return !text.after.empty(); }

constexpr std::string_view kBannerStart = "\nQuillix (file coding utility). Version ";
constexpr std::string_view kBannerEnd = " Rebuilt by the quillix developers.\n";
constexpr std::string_view kUsage =
    "\t SYNTAX: quillix <file.in> [<file.out>] [/<n>]\n"
    "Quillix substitutes characters from <file.in> according to settings\n"
    "in file QUILLIX<n>.DAT. Modified file is written to <file.out>. See\n"
    "detailed instructions in QUILLIX.DOC.\n";
constexpr std::string_view kNoticeStart = "\n\tCannot open .DAT file <";
constexpr std::string_view kNoticeEnd =
    "> in working directory.\n"
    "\tTrying to find another one in a directory where QUILLIX.EXE\n"
    "\tis located...\n";
constexpr std::string_view kSuccess = "\n\tSuccess!\n";

std::string joined(std::string_view before, std::string_view name, std::string_view after) {
  std::string text(before);
  text += name;
  text += after;
  return text;
}

}  // namespace

std::string bannerText() { return joined(kBannerStart, kVersion, kBannerEnd); }

std::string usageText() { return std::string(kUsage); }

std::string settingsNoticeText(std::string_view bareName) { return joined(kNoticeStart, bareName, kNoticeEnd); }

std::string successText() { return std::string(kSuccess); }

Message failureMessage(Failure failure, std::string_view name) {
  const FailureText& text = textOf(failure);
  return {text.stream, joined(text.before, isNamed(text) ? name : std::string_view(), text.after), text.status};
}

void writeBanner() { platform::writeStandardOutput(bannerText()); }
void writeUsage() { platform::writeStandardOutput(kUsage); }
void writeSettingsNotice(const std::string& bareName) {
  platform::writeStandardError(settingsNoticeText(bareName));
}
void writeSuccess() { platform::writeStandardOutput(kSuccess); }

// Called by the new-handler, so it must not use joined or failureMessage: their strings could
// allocate and enter the handler again. It uses only views of the table's literals and of the
// caller's name.
void writeOutOfMemory(std::string_view outputName) {
  const FailureText& text = textOf(Failure::outOfMemory);
  // The 2 below is the length of the ": " that ends `before`; a new wording of that row has to
  // keep this ending.
  if (outputName.empty()) {
    // The text without ": " and the name.
    platform::writeStandardError(text.before.substr(0, text.before.size() - 2));
  } else {
    platform::writeStandardError(text.before);
    platform::writeStandardError(outputName);
  }
  platform::writeStandardError(text.after);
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
