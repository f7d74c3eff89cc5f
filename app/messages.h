// Every text the program writes to the console, the stream it goes to, and
// the exit status of a run that ends with it. This is the one place where a
// failure becomes a text and a status.
#pragma once

#include <string>
#include <string_view>

#include "app/version.h"

namespace app {

// The process exit status. Scripts and batch files branch on these values.
enum class RunStatus : int {
  success = 0,  // also the usage text
  badLine = 255,
  badSwitch = 254,
  sameNames = 253,
  inputFailed = 252,
  settingsFailed = 251,
  noDelimiter = 250,
  outputFailed = 249,
};

// In the order of the table of texts in messages.cpp.
enum class Failure {
  badSwitch,         // the switch is not /0 to /9
  sameNames,         // input and output are one file
  inputNotOpened,    // NAME: the input name
  inputNotRead,      // NAME: the input name
  settingsNotFound,  // in neither place
  settingsNotRead,   // NAME: the bare settings file name
  noDelimiter,       // no '=' in the settings file
  badLine,           // NAME: the line number
  outputNotOpened,   // NAME: the output name
  outputNotWritten,  // NAME: the output name
  outOfMemory,       // NAME: the output name, which no output could be made for
};

enum class Stream { standardOutput, standardError };

struct Message {
  Stream stream;
  std::string text;
  RunStatus status;
};

std::string bannerText();
std::string usageText();
std::string settingsNoticeText(std::string_view bareName);
std::string successText();
// The text, stream and status of `failure`; `name` is inserted where the text
// names a file or a line, and ignored otherwise.
Message failureMessage(Failure failure, std::string_view name = {});

// Writers for the run: each puts its text on its stream.
void writeBanner();
void writeUsage();
void writeSettingsNotice(const std::string& bareName);
void writeSuccess();
// Writes that no memory is left, naming the output where `outputName` is not
// empty, without allocating any; the status is outputFailed.
void writeOutOfMemory(std::string_view outputName);
// Writes the failure's text and returns its status.
RunStatus fail(Failure failure, std::string_view name = {});

}  // namespace app
