// Every text the settings generator writes, and its exit statuses. Errors
// and reports go to standard error, the help and the summary of a written
// file to standard output.
#pragma once

#include <string>

#include "dat/charset_mapping.h"
#include "dat/settings_writer.h"

namespace dat {

enum class GeneratorStatus {
  success = 0,       // the file was written (bytes left unchanged are reported)
  notConverted = 1,  // --strict, and some bytes cannot be converted; nothing written
  usage = 64,        // a malformed command line; nothing written (as for every subcommand)
  unknownSets = 3,   // the host cannot convert between the two sets; nothing written
  refused = 4,       // an equivalent that no entry can hold; nothing written
  notWritten = 5,    // the file could not be created or written
};

std::string helpText();
std::string usageErrorText(const std::string& problem);
std::string unknownSetsText(const std::string& detail);
// One line for a byte the mapping could not convert.
std::string unconvertedText(unsigned char byte, ByteConversion::Kind kind, const std::string& from,
                            const std::string& to, bool strict);
std::string strictFailureText(std::size_t count);
std::string refusalText(const Refusal& refusal, const std::string& to);
std::string noFreeDelimiterText();
std::string refusedText();
std::string notWrittenText(const std::string& name, const std::string& reason);
std::string writtenText(const std::string& name, const GeneratedSettings& settings);

}  // namespace dat
