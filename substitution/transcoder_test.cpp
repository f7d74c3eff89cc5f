#include "substitution/transcoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/memory_io.h"
#include "tests/test_support.h"

namespace {

using substitution::SubstitutionTable;
using testing_support::MemorySink;
using testing_support::MemorySource;

void set(SubstitutionTable& table, unsigned char source, const std::string& bytes) {
  table.set(source, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// The output as the per-byte definition gives it.
std::string expectedOutput(const std::string& input, const SubstitutionTable& table) {
  std::string out;
  for (const char c : input) {
    const substitution::Entry& entry = table.lookup(static_cast<unsigned char>(c));
    out.append(reinterpret_cast<const char*>(entry.text.data()), entry.length);
  }
  return out;
}

std::string transcode(const std::string& input, const SubstitutionTable& table) {
  MemorySource source(input);
  MemorySink sink;
  EXPECT_TRUE(substitution::transcodeFile(source, sink, table).ok());
  return sink.bytes;
}

// A table that deletes some bytes and expands others to every length up to
// 20; the longer letters are cut to 20.
SubstitutionTable mixedTable() {
  SubstitutionTable table;
  set(table, 0, "");
  set(table, 26, "<EOF>");
  set(table, 255, std::string(20, 'X'));
  set(table, '\r', "");
  set(table, '\n', "\r\n");
  for (int b = 'a'; b <= 'z'; ++b) set(table, static_cast<unsigned char>(b), std::string(static_cast<std::size_t>(b - 'a'), 'y'));
  return table;
}

TEST(Transcoder, IdentityCopiesEveryByteValueUnchanged) {
  const SubstitutionTable identity;
  const std::string input = testing_support::allByteValues() + "\r\n\x1a\xff" + std::string(3, '\0');
  EXPECT_EQ(transcode(input, identity), input);
}

TEST(Transcoder, EntriesOfZeroToTwentyBytes) {
  const SubstitutionTable table = mixedTable();
  const std::string input = std::string("a\0b\r\nz\x1a\xff", 8);
  const std::string expected = std::string("") + "" + "y" + "" + "\r\n" + std::string(20, 'y') + "<EOF>" + std::string(20, 'X');
  EXPECT_EQ(transcode(input, table), expected);
  EXPECT_EQ(transcode("", table), "");
  EXPECT_EQ(transcode(std::string(1000, '\xff'), table).size(), 20000u) << "each byte grows by 19";
}

TEST(Transcoder, MatchesThePerByteDefinitionAcrossBlockBoundaries) {
  const SubstitutionTable table = mixedTable();
  std::mt19937 random(12345);
  for (const std::size_t length : std::initializer_list<std::size_t>{0, 1, 15, 16, 17, 4095, 4096, 4097, 65535, 65536, 65537, 300000}) {
    std::string input(length, '\0');
    for (char& c : input) c = static_cast<char>(random());
    for (const std::size_t piece : {std::size_t{1}, std::size_t{4093}, std::size_t{1} << 20}) {
      MemorySource source(input, piece);
      MemorySink sink;
      ASSERT_TRUE(substitution::transcodeFile(source, sink, table).ok());
      EXPECT_EQ(sink.bytes, expectedOutput(input, table)) << "length " << length << ", piece " << piece;
    }
  }
}

TEST(Transcoder, ReportsAFailingReadAndAFailingWrite) {
  const SubstitutionTable identity;
  const std::string input(200000, 'q');
  {
    MemorySource source(input, 4096, 100000);
    MemorySink sink;
    const platform::Status status = substitution::transcodeFile(source, sink, identity);
    EXPECT_EQ(status.kind(), platform::ErrorKind::readFailed);
  }
  {
    MemorySource source(input);
    MemorySink sink(150000);
    const platform::Status status = substitution::transcodeFile(source, sink, identity);
    EXPECT_EQ(status.kind(), platform::ErrorKind::writeFailed);
  }
}

}  // namespace
