/*
 * Tests the bug log against real files and the data folder lookup against small made-up
 * environments. The fixture gives each log test a folder path of its own, leaves creating it to
 * the test or the log, and removes it afterwards. The tests write through FileBugLog and then look
 * at what is on disk.
 */
#include "platform/system/file_bug_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace korvane {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FileBugLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) /
              ("korvane-bug-log-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an aborted earlier run left: old lines would break the exact match, and old
    // files the count.
    fs::remove_all(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST_F(FileBugLogTest, WritesOneLineWithTimeCommandTypeAndText) {
  // The folder does not exist yet: the first bug of a fresh installation makes it.
  FileBugLog log(folder_ / "data" / kBugLogName);
  log.Write({"Command7", "std::out_of_range", "vector index 3\nsecond line"});
  // An empty text drops the colon too, so this record ends after the type.
  log.Write({"lookup", "int", ""});
  const std::string text = Slurp(log.file());
  const std::regex expected(
      "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ Command7 std::out_of_range: vector index 3 "
      "second line\n"
      "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ lookup int\n");
  // regex_match must fit the whole file, so an extra line or a raw line break fails the test.
  EXPECT_TRUE(std::regex_match(text, expected)) << text;
#ifndef _WIN32
  EXPECT_EQ(fs::status(log.file()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
#endif
}

TEST_F(FileBugLogTest, MovesAFullLogAsideAndKeepsOnlyOneOlder) {
  const fs::path file = folder_ / kBugLogName;
  fs::path older = file;
  older += ".1";
  // Each line is about 66 bytes: two fit under 150, the third starts a new file.
  FileBugLog log(file, 150);
  const std::string filler(20, 'x');
  // first and second make 66 + 67 = 133 bytes; third would reach 199, so that pair moves to the .1
  // file. fifth does the same to third and fourth, which replaces the first pair.
  for (const char* command : {"first", "second", "third", "fourth", "fifth"}) {
    log.Write({command, "std::logic_error", filler});
    EXPECT_LE(fs::file_size(file), 150U) << command;
  }
  EXPECT_NE(Slurp(file).find("fifth"), std::string::npos);
  EXPECT_EQ(Slurp(file).find("fourth"), std::string::npos);
  EXPECT_NE(Slurp(older).find("third"), std::string::npos);
  EXPECT_NE(Slurp(older).find("fourth"), std::string::npos);
  // The log before that one is gone: two files at most, whatever the run wrote.
  EXPECT_EQ(Slurp(older).find("second"), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2);
}

TEST_F(FileBugLogTest, ALogThatCannotBeWrittenLosesTheLineQuietly) {
  fs::create_directories(folder_);
  // The temporary stream closes at the end of this statement and leaves a plain file where the log
  // needs a folder, so the log can neither create its folder nor open its file.
  std::ofstream(folder_ / "file") << "not a folder";
  FileBugLog log(folder_ / "file" / kBugLogName);
  log.Write({"Command7", "std::logic_error", "lost"});
  EXPECT_FALSE(fs::exists(folder_ / "file" / kBugLogName));
}

#ifndef _WIN32
TEST(ProgramDataFolderInTest, FollowsTheDataDirThenTheXdgFolderThenHome) {
  struct Case {
    std::map<std::string, std::string> environment;
    fs::path folder;
  };
  // An empty KORVANE_DATA_DIR is passed over like a missing one, and no variables at all give an
  // empty path.
  const Case cases[] = {
      {{{"KORVANE_DATA_DIR", "/d"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/d"},
      {{{"KORVANE_DATA_DIR", ""}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/x/Korvane"},
      {{{"HOME", "/h"}}, "/h/.local/share/Korvane"},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgramDataFolderIn(c.environment), c.folder);
}
#endif

}  // namespace
}  // namespace korvane
