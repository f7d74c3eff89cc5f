// A whole-program test on an input larger than 4 GiB: no count or offset of
// the program may wrap at 32 bits. The input is a sparse file, almost all
// holes (zero bytes that cost no disk), with a few bytes written around and
// past 4 GiB; the settings delete the zero byte and map those few, so the
// output is small and can be checked exactly.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>

#include "tests/program_fixture.h"

namespace {

using namespace testing_support;

constexpr std::int64_t kGiB = std::int64_t{1} << 30;
constexpr std::int64_t kBlock = 65536;
constexpr std::int64_t kSize = 4 * kGiB + 3 * kBlock + 17;

struct Mark {
  std::int64_t offset;
  char byte;
};

const Mark kMarks[] = {
    {0, 's'},                  // the first byte, left as it is
    {4 * kGiB - 1, 'a'},       // the last byte a 32-bit offset reaches
    {4 * kGiB, 'b'},           // the first one it does not
    {4 * kGiB + 1, 'c'},       // and the one after
    {4 * kGiB + kBlock, 'd'},  // a block boundary past 4 GiB
    {kSize - 1, 'e'},          // the last byte
};

// Makes the sparse input, or says why this file system cannot hold it.
std::string makeSparseInput(const std::string& path) {
  // The input's few written blocks and the tiny output need little room.
  struct statvfs space {};
  if (::statvfs(std::filesystem::path(path).parent_path().c_str(), &space) == 0 &&
      static_cast<std::int64_t>(space.f_bavail) * static_cast<std::int64_t>(space.f_frsize) < 1024 * kBlock) {
    return "the temporary file system has less than 64 MiB free";
  }
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (file < 0) return "cannot create the input";
  bool written = ::ftruncate(file, kSize) == 0;
  for (const Mark& mark : kMarks) written = written && ::pwrite(file, &mark.byte, 1, mark.offset) == 1;
  struct stat info {};
  const bool stated = ::fstat(file, &info) == 0;
  ::close(file);
  if (!written) return "the temporary file system cannot hold a file larger than 4 GiB";
  // A file system without holes would have allocated the whole size.
  if (!stated || info.st_blocks * std::int64_t{512} > 1024 * kBlock) {
    return "the temporary file system does not keep sparse files sparse";
  }
  return {};
}

TEST_F(Program, RecodesAnInputLargerThan4GiB) {
#ifndef __OPTIMIZE__
  GTEST_SKIP() << "an unoptimized build takes minutes over 4 GiB; the optimized builds run this test";
#endif
  const std::string why = makeSparseInput(path("HUGE.BIN").string());
  if (!why.empty()) {
    std::filesystem::remove(path("HUGE.BIN"));
    GTEST_SKIP() << why;
  }
  put("quillix0.dat", std::string("Zero bytes deleted, the marks spelled out.\n=|\n") + '\0' +
                          "||\na|<a>|\nb|<4GiB>|\nc|<c>|\nd|<d>|\ne|<last>|\n");
  const RunOutput result = run({"HUGE.BIN", "OUT"});
  EXPECT_EQ(result.standardOutput, kBanner + kSuccess);
  EXPECT_EQ(result.standardError, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readFile(path("OUT")), "s<a><4GiB><c><d><last>");
  EXPECT_EQ(std::filesystem::file_size(path("HUGE.BIN")), static_cast<std::uintmax_t>(kSize));
}

}  // namespace
