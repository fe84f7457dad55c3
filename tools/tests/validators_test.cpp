// The service's static files over the wire: tags and dates on every one, 304 for a client
// that holds the current file, and a table changed on disk served anew under a new tag.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/codec/iconv_codec.h"
#include "testing/raw_client.h"
#include "testing/stand_in.h"
#include "tools/lib/category_tables_builder.h"
#include "tools/lib/category_tree.h"

namespace korvane::testing {
namespace {

struct Answer {
  int status = 0;
  std::string etag;
  std::string lastModified;
  std::string body;
};

// Finds a header by its exact spelling and returns its value, or an empty string when it is
// absent. A match beyond the blank line belongs to the body and does not count.
std::string HeaderValue(const std::string& answer, const std::string& name) {
  const std::size_t at = answer.find("\r\n" + name + ": ");
  if (at == std::string::npos || at > answer.find("\r\n\r\n")) return "";
  // The 4 covers the line break before the name and the colon and space after it: for ETag the
  // value starts 4 + 4 = 8 characters past the match.
  const std::size_t start = at + name.size() + 4;
  return answer.substr(start, answer.find("\r\n", start) - start);
}

// Sends one request on a connection of its own and splits the answer at the blank line. Each line
// in headers must end with its own line break, because the one that closes the head is appended
// straight after them.
Answer Get(int port, const std::string& path, const std::string& headers = "") {
  const int fd = ConnectTo(port);
  SendAll(fd, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n");
  const std::string answer = ReadOneAnswer(fd, 5000);
  close(fd);
  const std::size_t headEnd = answer.find("\r\n\r\n");
  return {StatusOf(answer), HeaderValue(answer, "ETag"), HeaderValue(answer, "Last-Modified"),
          headEnd == std::string::npos ? "" : answer.substr(headEnd + 4)};
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // The temporary stream is closed at the end of this statement, so the bytes have been handed to
  // the file before the caller goes on.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Gives each test a fresh data directory with tables built from the copied categories, so a test
// may overwrite its files without touching the bundled data or another test.
class ValidatorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/korvane-validators-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    data_ = pattern;
    for (const char* name : {"categories.tsv", "goods.tsv"}) {
      std::filesystem::copy_file(BundledDataDir() + "/" + name, data_ + "/" + name);
    }
    IconvCodec codec("GBK");
    // Built from the copy the service will read, so tree and tables agree; the bytes are kept for
    // comparing with what is served.
    tables_ = tools::BuildTables(tools::CategoryTree::Load(data_ + "/categories.tsv"), codec).files;
    WriteFile(data_ + "/" + tools::kParentTableFile, tables_.parentTable);
    WriteFile(data_ + "/" + tools::kLeafTableFile, tables_.leafTable);
  }
  void TearDown() override { std::filesystem::remove_all(data_); }

  std::string data_;
  tools::TableFiles tables_;
};

TEST_F(ValidatorsTest, EveryStaticFileAnswersNotModifiedForItsOwnTag) {
  StandIn standIn({"--data", data_});
  const int port = PortOfUrl(standIn.serviceBaseA());
  for (const char* path : {"/soft/vexlo/get_lm2.asp?na=K0RVANE&t=1", "/soft/vexlo/s_ver.txt?7",
                           "/soft/vexlo/vexlo_f1.txt", "/soft/vexlo/vexlo_f2.txt?t=2"}) {
    const Answer full = Get(port, path);
    ASSERT_EQ(full.status, 200) << path;
    ASSERT_FALSE(full.etag.empty()) << path;
    ASSERT_FALSE(full.lastModified.empty()) << path;
    EXPECT_EQ(full.etag.front(), '"') << path;

    // The tag goes back exactly as received, quotes included, and the 304 must repeat it and carry
    // no body.
    const Answer byTag = Get(port, path, "If-None-Match: " + full.etag + "\r\n");
    EXPECT_EQ(byTag.status, 304) << path;
    EXPECT_EQ(byTag.etag, full.etag) << path;
    EXPECT_TRUE(byTag.body.empty()) << path;
    EXPECT_EQ(Get(port, path, "If-Modified-Since: " + full.lastModified + "\r\n").status, 304)
        << path;
    // A tag that does not match must bring the whole file again, not just another status.
    const Answer otherTag = Get(port, path, "If-None-Match: \"0\"\r\n");
    EXPECT_EQ(otherTag.status, 200) << path;
    EXPECT_EQ(otherTag.body, full.body) << path;
  }
  // The profile without its marker is another file, with a tag of its own.
  const std::string profile = "/soft/vexlo/get_lm2.asp?3";
  const Answer before = Get(port, profile);
  standIn.SetFault('A', FaultMode::kNoMarker);
  // The address is the same but the fault changes what is served, so the tag taken before it must
  // no longer count as current.
  EXPECT_EQ(Get(port, profile, "If-None-Match: " + before.etag + "\r\n").status, 200);
}

// Replaces the leaf table twice while the service runs: first by a complete table, which must be
// picked up, then by half of one, which must leave the last good table and its tag in use.
TEST_F(ValidatorsTest, ATableChangedOnDiskIsServedAnewAndAHalfWrittenOneIsNot) {
  StandIn standIn({"--data", data_});
  const int port = PortOfUrl(standIn.serviceBaseA());
  const std::string path = "/soft/vexlo/vexlo_f2.txt";
  const Answer before = Get(port, path);
  ASSERT_EQ(before.body, tables_.leafTable);

  // The same records in another order: still a table that matches the tree.
  const std::string& leaf = tables_.leafTable;
  // Searching by byte is sound in GBK, where the second byte of a character is 0x40 or higher and
  // so is never a '#'.
  const std::size_t second = leaf.find('#', 1);
  const std::size_t third = leaf.find('#', second + 1);
  // Swaps the first two records. With "#A#B#C#", second is 2 and third is 4, which gives "#" + "B"
  // + "#A" + "#C#", that is "#B#A#C#".
  const std::string swapped = "#" + leaf.substr(second + 1, third - second - 1) +
                              leaf.substr(0, second) + leaf.substr(third);
  // The size stays equal, so the change cannot be noticed by file length alone.
  ASSERT_EQ(swapped.size(), leaf.size());
  ASSERT_NE(swapped, leaf);
  WriteFile(data_ + "/" + tools::kLeafTableFile + ".new", swapped);
  // Renaming within one directory replaces the table in a single step, so the service cannot read
  // it partly written.
  std::filesystem::rename(data_ + "/" + tools::kLeafTableFile + ".new",
                          data_ + "/" + tools::kLeafTableFile);

  const Answer changed = Get(port, path, "If-None-Match: " + before.etag + "\r\n");
  EXPECT_EQ(changed.status, 200);
  EXPECT_EQ(changed.body, swapped);
  EXPECT_NE(changed.etag, before.etag);
  EXPECT_EQ(Get(port, path, "If-None-Match: " + changed.etag + "\r\n").status, 304);

  // This time the file is cut short in place, ending halfway through the table.
  WriteFile(data_ + "/" + tools::kLeafTableFile, swapped.substr(0, swapped.size() / 2));
  const Answer halfWritten = Get(port, path);
  EXPECT_EQ(halfWritten.body, swapped);
  EXPECT_EQ(halfWritten.etag, changed.etag);
}

}  // namespace
}  // namespace korvane::testing
