/*
 * Runs the file steps against real files: the whole way from hidden file to final name, the
 * uniqueness of hidden names, a target kept or replaced, and the failures. The fixture makes a new
 * folder for each test and removes it afterwards with whatever is left in it. The helpers read,
 * write and list files without the functions under test, so a mistake there cannot hide itself.
 */
#include "platform/xlsx/workbook_file.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include "platform/system/windows_api.h"
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/path_text.h"
#include "text/error.h"
#include "text/text.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Put(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The set sorts the names, since a directory is listed in no fixed order and the tests compare
// whole lists. Hidden files are listed too, so a leftover temporary file shows up.
std::vector<Text> Names(const fs::path& folder) {
  std::set<Text> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(PathText(entry.path().filename()));
  }
  return {names.begin(), names.end()};
}

// Windows keeps this as a file attribute, which a rename alone would not change; elsewhere the
// leading dot of the name decides.
bool Hidden(const fs::path& file) {
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesW(file.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
#else
  return file.filename().native().rfind('.', 0) == 0;
#endif
}

// The sellers' folders and workbooks carry Chinese names and spaces; on Windows any narrow
// step on the way would go through the local code page and lose them.
class WorkbookFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("korvane-file-" + std::to_string(std::random_device{}()));
    folder_ = root_ / u"卖家 文档";
    ASSERT_TRUE(fs::create_directories(folder_));
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
  fs::path folder_;
};

TEST_F(WorkbookFileTest, TheWorkbookTakesItsNameOnlyOnceWrittenAndFlushed) {
  const fs::path final = folder_ / u"类目_测试.xlsx";
  const fs::path temp = CreateHiddenFileBeside(final);
  // The same folder means the same file system, without which a rename could not be one step.
  EXPECT_EQ(temp.parent_path(), folder_);
  // rfind from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(PathText(temp.filename()).rfind(u".类目_测试.xlsx.", 0), 0U) << PathUtf8(temp);
  EXPECT_EQ(PathText(temp.filename()).size(), Text(u".类目_测试.xlsx.").size() + 6);
  EXPECT_TRUE(Hidden(temp));
  EXPECT_EQ(fs::file_size(temp), 0U);
  EXPECT_FALSE(fs::exists(final));

  // The length of 12 keeps the NUL and what follows it in the string. A text-mode write could
  // change the line end.
  const std::string bytes("PK\x03\x04\0\xFF zip\r\n", 12);
  WriteWholeFile(temp, bytes);
  FlushToDisk(temp);
  EXPECT_FALSE(fs::exists(final));
  ASSERT_TRUE(MoveIntoPlace(temp, final, false));

  EXPECT_EQ(Names(folder_), std::vector<Text>{u"类目_测试.xlsx"});
  EXPECT_EQ(Contents(final), bytes);
  EXPECT_FALSE(Hidden(final));
  // A second write replaces what was there instead of adding to it.
  WriteWholeFile(final, "x");
  EXPECT_EQ(Contents(final), "x");
}

TEST_F(WorkbookFileTest, EveryHiddenFileIsANewOneAndLeavesOthersAlone) {
  const fs::path final = folder_ / u"类目_测试.xlsx";
  // The final name is taken from the start, which must not keep hidden files from being made.
  Put(final, "the earlier workbook");
  std::set<fs::path> made;
  for (int i = 0; i < 20; ++i) {
    const fs::path temp = CreateHiddenFileBeside(final);
    EXPECT_TRUE(made.insert(temp).second) << PathUtf8(temp);
    EXPECT_EQ(fs::file_size(temp), 0U);
    WriteWholeFile(temp, "mine " + std::to_string(i));
  }
  EXPECT_EQ(Contents(final), "the earlier workbook");
  // Checked only after all 20 exist, so a later call that emptied an earlier file would be
  // noticed.
  for (const fs::path& temp : made) EXPECT_EQ(Contents(temp).rfind("mine ", 0), 0U);
}

TEST_F(WorkbookFileTest, AnExistingNameIsKeptUnlessReplacingIsAsked) {
  struct Case {
    const char* what;
    bool existing;
    bool replace;
    bool moved;
  };
  const Case cases[] = {
      {"a free name", false, false, true},
      {"a taken name, kept", true, false, false},
      {"a taken name, replaced (korvane-cli -o)", true, true, true},
      {"a free name, replacing", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path to = folder_ / u"输出.xlsx";
    // The cases share one target name, so the file of the case before has to go first.
    fs::remove(to);
    if (c.existing) Put(to, "old");
    const fs::path from = CreateHiddenFileBeside(to);
    WriteWholeFile(from, "new");
    EXPECT_EQ(MoveIntoPlace(from, to, c.replace), c.moved);
    EXPECT_EQ(Contents(to), c.moved ? "new" : "old");
    // A refused move must leave the filled file in place, because the caller tries it again under
    // another name.
    EXPECT_EQ(fs::exists(from), !c.moved);
    EXPECT_FALSE(Hidden(to));
    if (!c.moved) {
      // On Windows the attribute comes off before the move is tried, so this shows that a refusal
      // puts it back.
      EXPECT_TRUE(Hidden(from));
      fs::remove(from);
    }
  }
}

TEST_F(WorkbookFileTest, WhatCannotBeDoneThrowsWithTheReason) {
  // The folder itself is missing, so the path serves both as a source that is not there and as a
  // target that cannot be reached.
  const fs::path missing = folder_ / u"没有的文件夹" / u"类目.xlsx";
  const fs::path workbook = folder_ / u"类目.xlsx";
  Put(workbook, "kept");
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"a hidden file in a missing folder", [&] { CreateHiddenFileBeside(missing); }},
      {"writing a missing file", [&] { WriteWholeFile(missing, "x"); }},
      {"flushing a missing file", [&] { FlushToDisk(missing); }},
      {"moving a missing file", [&] { MoveIntoPlace(missing, workbook, true); }},
      {"moving into a missing folder", [&] { MoveIntoPlace(workbook, missing, false); }},
  };
  for (const auto& [what, step] : steps) {
    SCOPED_TRACE(what);
    try {
      step();
      // Records the failure without leaving the loop, so the remaining steps still run.
      ADD_FAILURE() << "no failure";
    } catch (const PlatformError& e) {
      // The wording comes from the system and differs between platforms, so only an empty reason
      // fails.
      EXPECT_NE(std::string(e.what()), "");
    }
  }
  EXPECT_EQ(Contents(workbook), "kept");
  // No failed step may leave a hidden file behind.
  EXPECT_EQ(Names(folder_), std::vector<Text>{u"类目.xlsx"});
}

}  // namespace
}  // namespace korvane
