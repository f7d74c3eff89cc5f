// Every text the settings generator writes, and its exit statuses. Errors
// and reports go to standard error, the help and the summary of a written
// file to standard output.
#pragma once

#include <string>
#include <vector>

#include "dat/charset_mapping.h"
#include "dat/settings_writer.h"

namespace dat {

enum class GeneratorStatus {
  success = 0,        // the file was written (bytes left unchanged are reported)
  notConverted = 1,   // --strict, and some bytes cannot be converted; nothing written
  usage = 64,         // a malformed command line; nothing written (as for every subcommand)
  unknownSets = 3,    // the host cannot convert between the two sets; nothing written
  refused = 4,        // an equivalent that no entry can hold; nothing written
  notWritten = 5,     // the file could not be created or written
  notSingleByte = 6,  // FROM has characters of more than one byte; nothing written
};

std::string helpText();
std::string usageErrorText(const std::string& problem);
std::string unknownSetsText(const std::string& detail);
// FROM is refused: `byte` is no character on its own.
std::string notSingleByteText(const std::string& from, unsigned char byte);
// One line for all the bytes, in byte order, that the mapping left undefined
// or unrepresentable (`kind`): their count, and the bytes in hex with runs
// of three or more shown as ranges ("F2-F7 FC FD").
std::string unconvertedText(const std::vector<unsigned char>& bytes, ByteConversion::Kind kind,
                            const std::string& from, const std::string& to, bool strict);
std::string strictFailureText(std::size_t count);
// One line for each reason among `refusals` (in byte order), with the count
// and the bytes as unconvertedText lists them.
std::string refusalText(const std::vector<Refusal>& refusals, const std::string& to);
std::string noFreeDelimiterText();
std::string refusedText();
std::string notWrittenText(const std::string& name, const std::string& reason);
std::string writtenText(const std::string& name, const GeneratedSettings& settings);

}  // namespace dat
