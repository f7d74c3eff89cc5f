/*
 * Turns the counts of one file, or the sums over several, into strings for a person or as JSON,
 * and leaves the writing to the caller. statsText and statsJson branch first on FileStats::undo,
 * since a report on the way back speaks of joined bytes and perhaps an unreadable place, not of
 * deleted or unmentioned bytes. For several files, a StatsTotal takes in each result through add
 * or addUnread, and totalText or totalJson reads it after the last one. Names enter the JSON
 * through jsonString, which keeps a line valid whatever bytes they hold.
 */
#include "dat/stats_report.h"

#include <array>
#include <cstdio>

#include "dat/byte_text.h"
#include "dat/undo_table.h"

namespace dat {
namespace {

// The std::uint64_t parameter makes an unsigned char argument, such as place.byte, come out as its
// decimal value.
std::string number(std::uint64_t value) { return std::to_string(value); }

// The report of a file on the way back: the output's counts, its line
// ends, and the place that the undo cannot read.
std::string undoText(const std::string& name, const FileStats& stats) {
  // The expanded count is worded as joined on the way back, here and in the key that undoJson
  // writes.
  std::string text = name + ": " + number(stats.bytesIn) + " bytes in, " + number(stats.bytesOut) +
                     " bytes out; " + number(stats.unchanged) + " unchanged, " + number(stats.changed) +
                     " changed, " + number(stats.expanded) + " joined\n";
  text += name + ": line ends: " + number(stats.crlf) + " CR LF, " + number(stats.lf) + " LF, " +
          number(stats.cr) + " CR\n";
  if (stats.unreadable) {
    // An unreadable place ends the report, so such a file gets the failure line and no verdict on
    // whether a run would change it.
    return text + name + ": " + unreadablePlaceText(*stats.unreadable) + "\n" + name +
           ": a run would fail on it\n";
  }
  return text + name + (stats.wouldChange() ? ": a run would change it\n" : ": a run would not change it\n");
}

std::string undoJson(std::string_view file, const FileStats& stats) {
  std::string json = "{\"file\":" + jsonString(file) + ",\"bytes_in\":" + number(stats.bytesIn) +
                     ",\"bytes_out\":" + number(stats.bytesOut) + ",\"unchanged\":" + number(stats.unchanged) +
                     ",\"changed\":" + number(stats.changed) + ",\"joined\":" + number(stats.expanded);
  json += R"(,"line_ends":{"crlf":)" + number(stats.crlf) + R"(,"lf":)" + number(stats.lf) +
          ",\"cr\":" + number(stats.cr) + "},\"unreadable\":";
  if (stats.unreadable) {
    const substitution::Unreadable& unreadable = *stats.unreadable;
    // Only the first `length` elements of the buffer belong to the place, so the length is passed
    // rather than the whole buffer.
    const std::string bytes(reinterpret_cast<const char*>(unreadable.bytes.data()), unreadable.length);
    json += "{\"byte\":" + number(unreadable.byte) + ",\"line\":" + number(unreadable.line) +
            ",\"bytes\":" + jsonString(hexBytes(bytes)) + "}";
  } else {
    // The key is written in either case, so a program can test its value without first checking
    // that it exists.
    json += "null";
  }
  return json + ",\"would_change\":" + (stats.wouldChange() ? "true" : "false") + "}\n";
}

}  // namespace

std::string statsText(std::string_view file, const FileStats& stats) {
  const std::string name = quotedName(file);
  if (stats.undo) return undoText(name, stats);
  std::string text = name + ": " + number(stats.bytesIn) + " bytes in, " + number(stats.bytesOut) +
                     " bytes out; " + number(stats.unchanged) + " unchanged, " + number(stats.changed) +
                     " changed, " + number(stats.deleted) + " deleted, " + number(stats.expanded) + " expanded\n";
  text += name + ": line ends: " + number(stats.crlf) + " CR LF, " + number(stats.lf) + " LF, " +
          number(stats.cr) + " CR\n";
  for (const BytePlace& place : stats.unmentioned) {
    text += name + ":" + number(place.line) + ":" + number(place.column) + ": byte " + hexValue(place.byte) +
            " (offset " + number(place.offset) + "): " + number(place.count) +
            (place.count == 1 ? " time" : " times") + ", not in the table\n";
  }
  if (stats.utf8MultiByte > 0) {
    text += name + ": valid UTF-8, " + number(stats.utf8MultiByte) +
            (stats.utf8MultiByte == 1 ? " multi-byte character\n" : " multi-byte characters\n");
    // A skipped file ends here: neither the warning nor the change verdict below is given for it.
    if (stats.skippedAsUtf8) return text + name + ": a run would skip it: already UTF-8\n";
    if (stats.encodesTwice) text += name + ": warning: a run would encode it twice\n";
  }
  text += name + (stats.wouldChange() ? ": a run would change it\n" : ": a run would not change it\n");
  return text;
}

// Does not set undo. The caller sets it, or totalText and totalJson leave out wouldFail, which is
// counted here either way.
void StatsTotal::add(std::string_view file, const FileStats& stats) {
  ++files;
  bytesIn += stats.bytesIn;
  bytesOut += stats.bytesOut;
  if (stats.wouldChange()) ++wouldChange;
  if (stats.unreadable) ++wouldFail;
  for (const BytePlace& place : stats.unmentioned) {
    Unmentioned& byte = unmentioned[place.byte];
    // files is zero only until the first file with this byte arrives, so the place kept depends on
    // the order of the calls. A byte found three times in a, then twice in b, ends with count 5,
    // files 2 and the place in a.
    if (byte.files == 0) {
      byte.firstFile = file;
      byte.first = place;
    }
    // Adds one file for each place, which relies on stats.unmentioned holding a byte value at most
    // once.
    ++byte.files;
    byte.count += place.count;
  }
}

// An unread file counts in files as well, but adds nothing to the byte sums.
void StatsTotal::addUnread() {
  ++files;
  ++unread;
}

std::string totalText(const StatsTotal& total) {
  std::string text;
  // The index is the byte value itself, so byte order needs no sorting. An unsigned char index
  // would wrap from 255 to 0 and the loop would not end.
  for (std::size_t b = 0; b < total.unmentioned.size(); ++b) {
    const StatsTotal::Unmentioned& byte = total.unmentioned[b];
    if (byte.files == 0) continue;
    text += "total: byte " + hexValue(static_cast<unsigned char>(b)) + ": " + number(byte.count) +
            (byte.count == 1 ? " time" : " times") + " in " + number(byte.files) +
            (byte.files == 1 ? " file" : " files") + ", not in the table; first " + quotedName(byte.firstFile) +
            ":" + number(byte.first.line) + ":" + number(byte.first.column) + " (offset " +
            number(byte.first.offset) + ")\n";
  }
  text += "total: " + number(total.files) + (total.files == 1 ? " file, " : " files, ");
  if (total.unread > 0) text += number(total.unread) + " not read, ";
  text += number(total.bytesIn) + " bytes in, " + number(total.bytesOut) + " bytes out; a run would change " +
          number(total.wouldChange);
  if (total.undo) text += ", fail on " + number(total.wouldFail);
  return text + "\n";
}

std::string totalJson(const StatsTotal& total) {
  std::string json = R"({"total":{"files":)" + number(total.files) + ",\"bytes_in\":" + number(total.bytesIn) +
                     ",\"bytes_out\":" + number(total.bytesOut) + ",\"would_change\":" + number(total.wouldChange);
  if (total.undo) json += ",\"would_fail\":" + number(total.wouldFail);
  if (total.unread > 0) json += ",\"not_read\":" + number(total.unread);
  json += ",\"unmentioned\":[";
  bool first = true;
  for (std::size_t b = 0; b < total.unmentioned.size(); ++b) {
    const StatsTotal::Unmentioned& byte = total.unmentioned[b];
    if (byte.files == 0) continue;
    if (!first) json += ",";
    // Cleared only after an entry passes the files test, so skipped bytes leave no stray comma.
    first = false;
    // JSON has no hexadecimal numbers, so byte 0x80 is written as 128 here, where totalText uses
    // hexValue.
    json += "{\"byte\":" + number(b) + ",\"count\":" + number(byte.count) + ",\"files\":" + number(byte.files) +
            R"(,"first":{"file":)" + jsonString(byte.firstFile) + ",\"offset\":" + number(byte.first.offset) +
            ",\"line\":" + number(byte.first.line) + ",\"column\":" + number(byte.first.column) + "}}";
  }
  return json + "]}}\n";
}

std::string jsonString(std::string_view text) {
  std::string json = "\"";
  while (!text.empty()) {
    // A length of 0 means that the text does not start with valid UTF-8. One byte is then replaced
    // and dropped, so the loop moves on and reading resumes at the next byte: a, 0xFF, b becomes
    // a, U+FFFD, b.
    const std::size_t length = utf8Sequence(text);
    if (length == 0) {
      json += "\xEF\xBF\xBD";  // U+FFFD
      text.remove_prefix(1);
      continue;
    }
    const auto c = static_cast<unsigned char>(text[0]);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      std::array<char, 8> escape{};
      std::snprintf(escape.data(), escape.size(), "\\u%04X", c);
      json += escape.data();
    } else {
      json.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return json + "\"";
}

std::string statsJson(std::string_view file, const FileStats& stats) {
  if (stats.undo) return undoJson(file, stats);
  std::string json = "{\"file\":" + jsonString(file) + ",\"bytes_in\":" + number(stats.bytesIn) +
                     ",\"bytes_out\":" + number(stats.bytesOut) + ",\"unchanged\":" + number(stats.unchanged) +
                     ",\"changed\":" + number(stats.changed) + ",\"deleted\":" + number(stats.deleted) +
                     ",\"expanded\":" + number(stats.expanded) + ",\"unmentioned\":[";
  bool first = true;
  for (const BytePlace& place : stats.unmentioned) {
    if (!first) json += ",";
    first = false;
    json += "{\"byte\":" + number(place.byte) + ",\"count\":" + number(place.count) +
            ",\"offset\":" + number(place.offset) + ",\"line\":" + number(place.line) +
            ",\"column\":" + number(place.column) + "}";
  }
  json += R"(],"line_ends":{"crlf":)" + number(stats.crlf) + R"(,"lf":)" + number(stats.lf) +
          ",\"cr\":" + number(stats.cr) + "},\"would_change\":" + (stats.wouldChange() ? "true" : "false");
  // Only a file that is UTF-8 text with characters of several bytes has these.
  if (stats.utf8MultiByte > 0) {
    // False for a skipped file even when encodesTwice is set, which agrees with statsText, where
    // the skip returns before the warning.
    json += R"(,"utf8":{"multi_byte":)" + number(stats.utf8MultiByte) + R"(,"would_encode_twice":)" +
            (stats.encodesTwice && !stats.skippedAsUtf8 ? "true" : "false") + "}";
    if (stats.skippedAsUtf8) json += R"(,"skipped":"already UTF-8")";
  }
  return json + "}\n";
}

}  // namespace dat
