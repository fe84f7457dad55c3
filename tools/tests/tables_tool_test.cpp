// korvane-tables as the operator runs it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tools/lib/tsv.h"

namespace korvane::tools {
namespace {

using ::testing::HasSubstr;

// Runs the command-line tool in a child process and checks its exit code and printed text. Each
// test passes an argument string to a helper that returns both in one struct, and works in a
// temporary directory made before it and removed after it. Tests that build tables must do so
// before verifying or damaging them, since those later steps read the files the build left there.
struct ToolRun {
  int exitCode = -1;
  std::string output;  // standard output and standard error
};

// The arguments reach a shell unquoted, so spaces split them and a path containing one would
// break. The exit code stays -1 if the pipe can't be opened or the child is ended by a signal.
ToolRun Tables(const std::string& arguments) {
  ToolRun run;
  FILE* pipe = popen((std::string(KORVANE_TABLES_PATH) + " " + arguments + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
  // Reading to end of file comes first, so the child can't block on a full pipe while this waits
  // for it to exit.
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class TablesToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the six X's in place.
    char pattern[] = "/tmp/korvane-tables-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(TablesToolTest, VerifiesTheBundledData) {
  const ToolRun run = Tables("verify");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("ok: "));
}

TEST_F(TablesToolTest, BuiltFilesVerifyAndADamagedRecordIsNamed) {
  ASSERT_EQ(Tables("build --out " + dir_).exitCode, 0);
  EXPECT_EQ(Tables("verify --tables " + dir_).exitCode, 0);

  const std::string leafPath = dir_ + "/vexlo_f2.txt";
  std::string leaf = ReadWholeFile(leafPath);
  const std::size_t record = leaf.find("#9212*i");
  ASSERT_NE(record, std::string::npos);
  // Both strings are 7 bytes, so only the marker after the id changes and later records keep their
  // offsets.
  leaf.replace(record, 7, "#9212*x");
  WriteWholeFile(leafPath, leaf);
  const ToolRun damaged = Tables("verify --tables " + dir_);
  EXPECT_EQ(damaged.exitCode, 1);
  EXPECT_THAT(damaged.output, HasSubstr("leaf 9212 \"短袖T恤\""));
}

TEST_F(TablesToolTest, RefusesANameItCannotScrambleAndWritesNothing) {
  WriteWholeFile(dir_ + "/categories.tsv",
                 "cat_id\tparent_id\tlevel\tname\tpublished\n1\t0\t1\t女装\t1\n"
                 "11\t1\t2\t上衣\t1\n111\t11\t3\t短袖*T恤\t1\n");
  const ToolRun run = Tables("build --categories " + dir_ + "/categories.tsv --out " + dir_);
  EXPECT_NE(run.exitCode, 0);
  EXPECT_THAT(run.output,
              HasSubstr("categories.tsv:4: leaf 111 \"短袖*T恤\": cannot be scrambled"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/vexlo_f2.txt"));
}

TEST_F(TablesToolTest, SynthesizedTreesBuildAndVerify) {
  ASSERT_EQ(Tables("synth --leaves 3000 --seed 7 --out " + dir_ + "/big.tsv").exitCode, 0);
  const std::string categories = "--categories " + dir_ + "/big.tsv";
  ASSERT_EQ(Tables("build " + categories + " --out " + dir_).exitCode, 0);
  const ToolRun run = Tables("verify " + categories + " --tables " + dir_);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // The count belongs to this leaf number and seed; changing either can change it.
  EXPECT_THAT(run.output, HasSubstr("ok: 2994 published leaves"));
}

TEST_F(TablesToolTest, UnknownCommandsAndOptionsShowTheUsage) {
  for (const char* arguments : {"", "publish", "build --colour red", "synth --leaves many"}) {
    const ToolRun run = Tables(arguments);
    // Usage errors exit with 2, apart from the 1 that a damaged table gives.
    EXPECT_EQ(run.exitCode, 2) << arguments;
    EXPECT_THAT(run.output, HasSubstr("Usage:")) << arguments;
  }
}

}  // namespace
}  // namespace korvane::tools
