/*
 * Runs small settings files, held in memory, through examineSettings and compares what it reports
 * with what each file should give. A table of cases checks the kind, line and order of the
 * findings told to the handler, then checks that the returned warning count and error agree with
 * them. A second test reads the returned record of which line supplies each byte's entry, with no
 * handler given.
 */
#include "dat/settings_check.h"

#include <gtest/gtest.h>

#include "tests/memory_io.h"

namespace {

using dat::Finding;
using Kind = Finding::Kind;

// A finding as the table gives it: its kind and the editor's line (the
// severity follows from the kind).
struct Expected {
  Kind kind;
  std::uint64_t line;
  // Lets whole vectors of findings be compared with EXPECT_EQ, which checks their number and order
  // too.
  bool operator==(const Expected&) const = default;
};

// GoogleTest prints the elements of a mismatched vector through this; the kind appears as its
// number in the enum.
std::ostream& operator<<(std::ostream& out, const Expected& expected) {
  return out << "{kind " << static_cast<int>(expected.kind) << ", line " << expected.line << "}";
}

// For files that hold a zero byte: the size is given because a string built from a bare literal
// stops at the first zero.
std::string bytes(const char* text, std::size_t size) { return std::string(text, size); }

TEST(Check, FindsWhatQuillixRefusesOrMisreads) {
  struct Case {
    const char* what;
    std::string file;
    // In the order they are told; empty for a file that must pass without any finding.
    std::vector<Expected> findings;
  };
  // Longer than the 20 bytes an entry can hold, so its prefixes reach the limit exactly. The first
  // 18 letters plus CR LF make 20: the limit then falls right after the swallowed line end, and
  // the next entry line is skipped as if it were a comment.
  const std::string kTwentyFive = "ABCDEFGHIJKLMNOPQRSTUVWXY";
  const Case cases[] = {
      // What the format allows on purpose.
      {"a clean file with comments", "; preamble\r\n=| definition\r\na|b| comment\r\n|||\r\nx||\r\n", {}},
      {"only the definition", "=|", {}},
      {"the bare-LF form for LF", "=|\n\n|\r\n|\na|b|\n", {}},
      {"CR becomes LF on purpose", "=|\r\n\r|\n|   0D -> 0A\r\n", {}},
      {"LF becomes CR LF on purpose", "=|\n\n|\r\n|   0A -> 0D 0A\n", {}},
      {"exactly 20 bytes, closed", "=|\r\na|" + kTwentyFive.substr(0, 20) + "|\r\n", {}},
      {"exactly 20 bytes, then the line end", "=|\r\na|" + kTwentyFive.substr(0, 20) + "\r\nb|c|\r\n", {}},
      {"a replacement over two lines that swallows no entry", "=|\r\na|one\r\ntwo words|\r\n", {}},
      {"a line end before a replacement's last byte, on purpose", "=|\na|one\nb|   61 -> 6F 6E 65 0A 62\n", {}},
      // Errors: quillix refuses the file.
      {"no '=' at all", "a|b|\r\n", {{Kind::noDefinition, 0}}},
      {"an empty file", "", {{Kind::noDefinition, 0}}},
      {"a malformed line", "one\r\n=|\r\na|b|\r\nab|c|\r\n", {{Kind::malformedLine, 4}}},
      {"a blank line among the entries", "=|\r\na|b|\r\n\r\nc|d|\r\n", {{Kind::blankLine, 3}}},
      {"a blank last line", "=|\na|b|\n\n", {{Kind::blankLine, 3}}},
      {"bare LF: a blank line before a non-entry", "=|\n\nx|q|\n", {{Kind::blankLine, 2}}},
      {"the file ends after a source byte", "=|\r\na|b|\r\na", {{Kind::malformedLine, 3}}},
      {"an error after a swallowed line",
       "=|\r\na|xy\r\nb|z|\r\nbad\r\n",
       {{Kind::ranOn, 2}, {Kind::malformedLine, 4}}},
      // Warnings: quillix runs on.
      {"a missing closing delimiter swallows the next entry",
       "=|\r\na|xy\r\nb|z|\r\nc|d|\r\n",
       {{Kind::ranOn, 2}}},
      {"... an entry for the delimiter itself", "=|\r\na|xy\r\n||z|\r\n", {{Kind::ranOn, 2}}},
      {"... up to the 20-byte limit", "=|\r\na|" + kTwentyFive.substr(0, 18) + "\r\nb|z|\r\n", {{Kind::ranOn, 2}}},
      {"25 bytes are cut at 20", "=|\r\na|" + kTwentyFive + "|\r\n", {{Kind::cutAtLimit, 2}}},
      {"a zero byte cuts a replacement", bytes("=|\r\na|x\0y|\r\n\0|nul|\r\n", 20), {{Kind::cutAtZero, 2}}},
      {"a byte given twice", "=|\r\na|b|\r\nc|d|\r\na|e|\r\n", {{Kind::givenTwice, 4}}},
      {"the file ends inside a replacement", "=|\r\na|b|\r\nc|de", {{Kind::endsInReplacement, 3}}},
      {"... right after the opening delimiter", "=|\r\nc|", {{Kind::endsInReplacement, 2}}},
      {"... after 20 bytes", "=|\r\nc|" + kTwentyFive.substr(0, 20), {{Kind::endsInReplacement, 2}}},
      {"... after a line end", "=|\r\nc|d\r\n", {{Kind::endsInReplacement, 2}}},
  };
  for (const Case& c : cases) {
    // Both piece sizes must give the same findings: nothing may depend on how the file is divided
    // into reads.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{4096}}) {
      testing_support::MemorySource source(c.file, piece);
      std::vector<Expected> found;
      std::uint64_t warnings = 0;
      const dat::ExaminedSettings examined = dat::examineSettings(source, [&](const Finding& finding) {
        found.push_back({finding.kind, finding.line});
        // These three kinds mean that the file is refused; the other kinds are warnings, counted
        // here independently of the examiner's own count.
        const bool error = finding.kind == Kind::noDefinition || finding.kind == Kind::malformedLine ||
                           finding.kind == Kind::blankLine;
        EXPECT_EQ(finding.severity, error ? Finding::Severity::error : Finding::Severity::warning) << c.what;
        if (!error) ++warnings;
      });
      EXPECT_EQ(found, c.findings) << c.what;
      EXPECT_EQ(examined.warnings, warnings) << c.what;
      // Whatever is not a warning is an error. The swallowed line followed by a bad one gives two
      // findings and one warning, 2 > 1, so an error must be recorded.
      EXPECT_EQ(examined.error.has_value(), found.size() > warnings) << c.what;
    }
  }
}

TEST(Check, RecordsTheLineOfEachBytesEntry) {
  testing_support::MemorySource source("=|\r\na|b|\r\nc|xy\r\nd|e|\r\na|f|\r\n");
  const dat::ExaminedSettings examined = dat::examineSettings(source);
  EXPECT_EQ(examined.entryLine['a'], 5u);
  EXPECT_EQ(examined.entryLine['c'], 3u);
  EXPECT_EQ(examined.entryLine['d'], 0u) << "swallowed";
  // 'b' occurs only as a replacement, which does not give it an entry of its own.
  EXPECT_EQ(examined.entryLine['b'], 0u);
  EXPECT_TRUE(examined.hasDelimiter);
  EXPECT_EQ(examined.delimiter, '|');
}

}  // namespace
