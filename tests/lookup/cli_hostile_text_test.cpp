// korvane-cli when outside text is hostile: a resolution script answering a proxy's error page,
// terminal and direction controls in a goods name or in a batch list line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/hostile_server.h"
#include "testing/raw_server.h"
#include "testing/run_program.h"
#include "testing/stand_in.h"
#include "text/text.h"

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;

const std::string kReplacement = "\xEF\xBF\xBD";

std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(out.substr(start, end - start));
  }
  return lines;
}

// The JSON string value of key as written (escapes left in), from one line of --json output.
std::string JsonValue(const std::string& json, const std::string& key) {
  const std::string opening = "\"" + key + "\":\"";
  std::size_t at = json.find(opening);
  if (at == std::string::npos) return "<no " + key + ">";
  at += opening.size();
  std::size_t end = at;
  while (end < json.size() && json[end] != '"') end += json[end] == '\\' ? 2 : 1;
  return json.substr(at, end - at);
}

// A service base A that serves the stand-in's own rule set and tables, but whose resolution
// script answers what the test says: base B and the marketplace stay the stand-in's.
class CliResolutionAnswerTest : public ::testing::Test {
 protected:
  CliResolutionAnswerTest() {
    for (const char* file :
         {"vexlo/get_lm2.asp", "vexlo/vexlo_f1.txt", "vexlo/vexlo_f2.txt", "vexlo/s_ver.txt"}) {
      const HttpReply reply = HttpGet(standIn.serviceBaseA() + file);
      HostileReply copy = Reply(reply.status, reply.body);
      copy.contentType = reply.contentType;
      hostile.Answer(std::string("/soft/") + file, copy);
    }
    hostile.Answer("/soft/vexlo/err_vexlo.asp", Reply(200, "提交成功"));
  }
  ProgramRun Lookup(const std::string& input, bool json) {
    std::vector<std::string> args = standIn.SetArgs();
    args.insert(args.end(), {"--set", "ServiceBaseA=" + hostile.Url("/soft/"), "lookup", input});
    if (json) args.emplace_back("--json");
    return RunProgram(KORVANE_CLI_PATH, args);
  }
  bool Reported() {
    for (const std::string& request : hostile.Requests()) {
      if (request.rfind("/soft/vexlo/err_vexlo.asp?", 0) == 0) return true;
    }
    return false;
  }

  StandIn standIn;
  HostileServer hostile;
  const SampleGoods serviceOnly = SampleGoodsCase("service_only");
};

TEST_F(CliResolutionAnswerTest, AProxysErrorPageIsAFailedResolutionNotACategory) {
  const std::string badGateway =
      "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n"
      "<center><h1>502 Bad Gateway</h1></center>\r\n</body>\r\n</html>\r\n";
  hostile.Answer("/soft/vexlo/getvexlo.asp", Reply(200, badGateway));

  const ProgramRun plain = Lookup(standIn.GoodsUrl(serviceOnly), false);
  EXPECT_EQ(plain.exitStatus, 1) << plain.err;
  const std::vector<std::string> lines = Lines(plain.out);
  ASSERT_EQ(lines.size(), 2u) << plain.out;
  EXPECT_EQ(lines[0], "商品名：" + ToUtf8(serviceOnly.goodsName));
  EXPECT_EQ(lines[1], "商品类目：没找到该商品 类目");
  EXPECT_EQ(plain.out.find("Bad Gateway"), std::string::npos);
  // The failure branch sends its report, as for any category not found.
  EXPECT_TRUE(Reported());

  const ProgramRun json = Lookup(standIn.GoodsUrl(serviceOnly), true);
  EXPECT_EQ(json.exitStatus, 1);
  EXPECT_EQ(JsonValue(json.out, "category"), "没找到该商品 类目") << json.out;
  EXPECT_EQ(JsonValue(json.out, "outcome"), "not_found");
}

// The same fixture with an answer that is a path: the proxying itself is not what fails.
TEST_F(CliResolutionAnswerTest, APathAnsweredTheSameWayIsShown) {
  hostile.Answer("/soft/vexlo/getvexlo.asp", Reply(200, "服饰==>童装<120cm"));
  const ProgramRun plain = Lookup(standIn.GoodsUrl(serviceOnly), false);
  EXPECT_EQ(plain.exitStatus, 0) << plain.err;
  EXPECT_EQ(plain.out,
            "商品名：" + ToUtf8(serviceOnly.goodsName) + "\n商品类目：服饰==>童装<120cm\n");
  EXPECT_FALSE(Reported());
}

// --json's category is the text the plain output shows after "商品类目：", in every outcome.
TEST(CliJsonCategoryTest, IsWhatThePlainOutputShows) {
  StandIn standIn;
  const std::string unreachable =
      "http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/soft/";
  const struct {
    const char* name;
    std::string input;
    std::vector<std::string> settings;
    std::string category;  // empty: only compared with the plain output
  } cases[] = {
      {"a path", "9212", {}, ""},
      {"a catID nothing knows", SampleGoodsCase("unknown_catid").catId, {}, "没找到该商品 类目"},
      {"a goods whose catID nothing knows",
       standIn.GoodsUrl(SampleGoodsCase("unknown_catid")),
       {},
       "没找到该商品 类目"},
      {"a goods behind the login", standIn.GoodsUrl(SampleGoodsCase("login")), {}, ""},
      {"the service unreachable",
       "9212",
       {"--set", "ServiceBaseA=" + unreachable, "--set", "ServiceBaseB=" + unreachable},
       "无法连接服务器，请检查网络后重试"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = standIn.SetArgs();
    args.insert(args.end(), c.settings.begin(), c.settings.end());
    args.insert(args.end(), {"lookup", c.input});
    const ProgramRun plain = RunProgram(KORVANE_CLI_PATH, args);
    args.emplace_back("--json");
    const ProgramRun json = RunProgram(KORVANE_CLI_PATH, args);
    const std::vector<std::string> lines = Lines(plain.out);
    ASSERT_EQ(lines.size(), 2u) << plain.out;
    const std::string prefix = "商品类目：";
    ASSERT_EQ(lines[1].rfind(prefix, 0), 0u) << lines[1];
    EXPECT_EQ(JsonValue(json.out, "category"), lines[1].substr(prefix.size())) << json.out;
    if (!c.category.empty()) {
      EXPECT_EQ(lines[1], prefix + c.category);
    }
    EXPECT_EQ(json.exitStatus, plain.exitStatus);
  }
}

// A goods name with C1 and bidi controls: plain output shows U+FFFD, JSON escapes them.
TEST(CliHostileTextTest, TerminalAndDirectionControlsInANameNeverReachTheTerminal) {
  StandIn standIn;
  HostileServer hostile;
  const SampleGoods open = SampleGoodsCase("open");
  std::string page = HttpGet(standIn.GoodsUrl(open)).body;
  const std::string key = R"("goodsName":")";
  const std::size_t from = page.find(key) + key.size();
  // The page's JSON escapes, which the name's unescaping turns into the controls themselves.
  const std::string escapes = R"(\u009b2J\u0085a\u202etxt.exe\u202c\u2066b\u2069\u200f\u061c)";
  page.replace(from, page.find('"', from) - from, escapes);
  hostile.Answer("/goods.html", Reply(200, page));
  std::vector<std::string> args = standIn.SetArgs();
  args.insert(args.end(), {"lookup", hostile.Url("/goods.html?goods_id=" + open.goodsId)});

  const ProgramRun plain = RunProgram(KORVANE_CLI_PATH, args);
  EXPECT_EQ(plain.exitStatus, 0) << plain.err;
  const std::string r = kReplacement;
  EXPECT_EQ(Lines(plain.out).at(0),
            "商品名：" + r + "2J" + r + "a" + r + "txt.exe" + r + r + "b" + r + r + r);

  args.emplace_back("--json");
  const ProgramRun json = RunProgram(KORVANE_CLI_PATH, args);
  EXPECT_EQ(JsonValue(json.out, "goodsName"), escapes) << json.out;
}

// A list line that would retitle and clear the terminal is shown harmless in the progress.
TEST(CliHostileTextTest, TheBatchProgressShowsAListLineWithoutItsControls) {
  StandIn standIn;
  const fs::path folder =
      fs::temp_directory_path() / ("korvane-hostile-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string hostileLine = standIn.GoodsUrl(SampleGoodsCase("open")) +
                                  "\x1b]0;owned\x07\x1b[2J\xC2\x9B"
                                  "2J\xE2\x80\xAEgpj";
  // With a byte-order mark the list is read as UTF-8, so the C1 and bidi controls come through.
  std::ofstream(folder / "list.txt") << "\xEF\xBB\xBF" << hostileLine << "\n";
  std::vector<std::string> args = standIn.SetArgs();
  args.insert(args.end(),
              {"batch", (folder / "list.txt").string(), "-o", (folder / "out.xlsx").string()});
  const ProgramRun run = RunProgram(KORVANE_CLI_PATH, args, folder);
  fs::remove_all(folder);

  EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\x07'), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("\xC2\x9B"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("\xE2\x80\xAE"), std::string::npos) << run.err;
  const std::string r = kReplacement;
  EXPECT_NE(run.err.find("]0;owned" + r + r + "[2J" + r + "2J" + r + "gpj"), std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace korvane::testing
