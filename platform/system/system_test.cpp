#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>

#include "platform/system/environment.h"
#include "platform/system/mapped_file.h"
#include "platform/system/path_text.h"
#include "platform/system/process_info.h"
#include "platform/system/std_file_reader.h"
#include "platform/system/std_random.h"
#include "platform/system/system_clock.h"
#include "testing/port_contracts_gtest.h"
#include "text/error.h"

namespace korvane {
namespace {

TEST(SystemClockTest, LocalReadingMatchesUnixTimeInTheLocalZone) {
  SystemClock clock;
  // Retry when a second boundary falls between the two readings.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::int64_t unix = clock.UnixSeconds();
    const LocalTime now = clock.Now();
    if (clock.UnixSeconds() != unix) continue;
    const auto t = static_cast<std::time_t>(unix);
    const std::tm local = *std::localtime(&t);
    EXPECT_EQ(now, (LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                              local.tm_min, local.tm_sec}));
    EXPECT_GT(now.year, 2000);
    return;
  }
  FAIL() << "clock kept ticking between readings";
}

TEST(StdRandomTest, DrawsEveryWholeNumberBelowTheBoundAndNothingElse) {
  StdRandom random;
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    const int v = random.NextBelow(7);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 7);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 7u);
  EXPECT_EQ(random.NextBelow(1), 0);
  EXPECT_THROW(random.NextBelow(0), RangeError);
}

TEST(StdRandomTest, SameSeedGivesTheSameDraws) {
  StdRandom a(42), b(42);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(a.NextBelow(1000), b.NextBelow(1000));
}

// The bytes come back as stored (no line-end or code-page change); what is no readable file
// throws, so the batch treats it as a list without addresses.
TEST(StdFileReaderTest, ReadsTheBytesAsStoredAndThrowsForWhatIsNoFile) {
  namespace fs = std::filesystem;
  const fs::path folder =
      fs::temp_directory_path() / ("korvane-files-" + std::to_string(std::random_device{}()));
  ASSERT_TRUE(fs::create_directory(folder));
  const auto path = [&](const fs::path& name) { return (folder / name).u16string(); };
  const std::string bytes("a\r\nb\0\xC9\xCC\xC6\xB7\n", 10);  // a NUL and GBK bytes
  std::ofstream(folder / u"商品网址.txt", std::ios::binary) << bytes;
  std::ofstream(folder / "empty.txt", std::ios::binary);
  fs::create_directory(folder / "folder.txt");

  StdFileReader reader;
  EXPECT_EQ(reader.ReadAll(path(u"商品网址.txt"), 1 << 20), bytes);
  EXPECT_EQ(reader.ReadAll(path("empty.txt"), 1 << 20), "");
  // A file larger than the limit gives one byte more than it, and no more.
  const std::string big(200000, 'x');
  std::ofstream(folder / "big.txt", std::ios::binary) << big;
  for (const std::size_t limit : {0UL, 9UL, 65535UL, 65536UL, 199999UL, 200000UL}) {
    EXPECT_EQ(reader.ReadAll(path("big.txt"), limit), big.substr(0, limit + 1)) << limit;
  }
  for (const char* name : {"missing.txt", "folder.txt"}) {
    EXPECT_THROW(reader.ReadAll(path(name), 1 << 20), PlatformError) << name;
  }
  fs::remove_all(folder);
}

// korvane-cli's arguments arrive as UTF-8 and messages leave as UTF-8; on Windows a narrow path
// in between would be in the local code page, which has no room for most of these names.
TEST(PathTextTest, NamesGoToAndFromUtf8AndTextWithoutTheLocalCodePage) {
  namespace fs = std::filesystem;
  const fs::path folder =
      fs::temp_directory_path() / ("korvane-paths-" + std::to_string(std::random_device{}()));
  ASSERT_TRUE(fs::create_directory(folder));
  for (const Text& name :
       {Text(u"类目_测试.xlsx"), Text(u"卖家 文档"), Text(u"😀 é.txt"), Text(u"plain.txt")}) {
    SCOPED_TRACE(ToUtf8(name));
    const fs::path path = folder / name;
    const Text text = PathText(path);
    ASSERT_GE(text.size(), name.size());
    EXPECT_EQ(text.substr(text.size() - name.size()), name);
    EXPECT_EQ(PathUtf8(path), ToUtf8(text));
    EXPECT_EQ(PathFromUtf8(PathUtf8(path)), path);
    // What a UTF-8 argument names is the very file of that name.
    std::ofstream(PathFromUtf8(PathUtf8(path))) << "x";
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(PathText(fs::path(text)), text);
  }
  fs::remove_all(folder);
}

TEST(EnvironmentTest, CurrentEnvironmentReadsTheProcessEnvironment) {
  const auto env = CurrentEnvironment();
  ASSERT_FALSE(env.empty());
  for (const auto& [name, value] : env) {
    const char* own = std::getenv(name.c_str());
    ASSERT_NE(own, nullptr) << name;
    EXPECT_EQ(value, own) << name;
  }
}

TEST(ProcessInfoTest, ExecutableFolderHoldsTheRunningProgram) {
  namespace fs = std::filesystem;
  const fs::path folder = ExecutableFolder();
  EXPECT_TRUE(fs::exists(folder / "korvane_system_test") ||
              fs::exists(folder / "korvane_system_test.exe"))
      << folder;
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

namespace fs = std::filesystem;

// A mapping keeps the bytes it was made of while the file is replaced by a rename, as the kept
// copies are; a missing or empty file gives nothing.
TEST(MapReadOnlyTest, KeepsItsBytesWhileTheFileIsReplaced) {
  const fs::path folder =
      fs::temp_directory_path() / ("korvane-map-" + std::to_string(std::random_device{}()));
  fs::create_directories(folder);
  std::ofstream(folder / "empty", std::ios::binary).flush();
  EXPECT_EQ(MapReadOnly(folder / "missing", false).owner, nullptr);
  EXPECT_EQ(MapReadOnly(folder / "empty", true).owner, nullptr);
  std::ofstream(folder / "table", std::ios::binary) << "old bytes";
  const SharedBytes mapped = MapReadOnly(folder / "table", true);
  ASSERT_NE(mapped.owner, nullptr);
  std::ofstream(folder / "table.part", std::ios::binary) << "new bytes, longer";
  fs::rename(folder / "table.part", folder / "table");
  EXPECT_EQ(mapped.bytes, "old bytes");
  EXPECT_EQ(MapReadOnly(folder / "table", false).bytes, "new bytes, longer");
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

class StdFileReaderRig : public testing::FileReaderRig {
 public:
  StdFileReaderRig()
      : folder_(fs::temp_directory_path() /
                ("korvane-contract-" + std::to_string(std::random_device{}()))) {
    fs::create_directories(folder_);
  }
  ~StdFileReaderRig() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  FileReader& Reader() override { return reader_; }
  Text Put(const std::string& name, const std::string& bytes) override {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
    return PathText(folder_ / name);
  }
  Text MissingPath() override { return PathText(folder_ / "missing.txt"); }
  Text FolderPath() override { return PathText(folder_); }

 private:
  fs::path folder_;
  StdFileReader reader_;
};

class SystemClockRig : public testing::ClockRig {
 public:
  Clock& TheClock() override { return clock_; }

 private:
  SystemClock clock_;
};

KORVANE_CONTRACT(StdFileReaderContract, StdFileReaderRig, testing::FileReaderRig,
                 testing::FileReaderContract);
KORVANE_CONTRACT(SystemClockContract, SystemClockRig, testing::ClockRig, testing::ClockContract);

}  // namespace
}  // namespace korvane
