// The validators of the service's static files, as a client's cache and a proxy read them.
#include "tools/lib/static_file.h"

#include <gtest/gtest.h>

namespace korvane::tools {
namespace {

HttpRequest Conditional(std::vector<std::pair<std::string, std::string>> headers,
                        std::string method = "GET") {
  HttpRequest request;
  request.method = std::move(method);
  request.headers = std::move(headers);
  return request;
}

// Runs each row as one request against the same file. A row that holds must get 304 and a null
// body, and the others 200 with a body, so a status that disagrees with its body fails too.
TEST(StaticFileTest, AnswersNotModifiedExactlyWhenTheClientHoldsTheFile) {
  const StaticFile file = StaticFile::Of("i1d女装^", 1715306370, "text/plain; charset=GBK");
  // The tag is taken from the file itself, quotes included, so the rows stay right if the way tags
  // are made changes.
  const std::string tag = file.etag;
  const std::string modified = HttpDate(file.lastModified);
  // HTTP dates count whole seconds, so one second less is the nearest date that is still older
  // than the file.
  const std::string earlier = HttpDate(file.lastModified - 1);
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
    const char* method;
    bool holds;
  } cases[] = {
      {"no validators", {}, "GET", false},
      {"same tag", {{"If-None-Match", tag}}, "GET", true},
      {"same tag, HEAD", {{"If-None-Match", tag}}, "HEAD", true},
      {"same tag on a POST", {{"If-None-Match", tag}}, "POST", false},
      {"weak form of the tag", {{"if-none-match", "W/" + tag}}, "GET", true},
      {"tag in a list", {{"If-None-Match", "\"other\", " + tag}}, "GET", true},
      {"any tag", {{"If-None-Match", "*"}}, "GET", true},
      {"other tag", {{"If-None-Match", "\"other\""}}, "GET", false},
      {"tag without quotes", {{"If-None-Match", tag.substr(1, tag.size() - 2)}}, "GET", false},
      {"same date", {{"If-Modified-Since", modified}}, "GET", true},
      {"earlier date", {{"If-Modified-Since", earlier}}, "GET", false},
      {"unreadable date", {{"If-Modified-Since", "yesterday"}}, "GET", false},
      // A tag, when sent, decides alone.
      {"other tag, same date",
       {{"If-None-Match", "\"other\""}, {"If-Modified-Since", modified}},
       "GET",
       false},
      {"same tag, earlier date",
       {{"If-None-Match", tag}, {"If-Modified-Since", earlier}},
       "GET",
       true},
  };
  for (const auto& c : cases) {
    const HttpResponse response = ServeStatic(Conditional(c.headers, c.method), file);
    EXPECT_EQ(response.status, c.holds ? 304 : 200) << c.name;
    EXPECT_EQ(response.body != nullptr, !c.holds) << c.name;
  }
}

// A tag has to depend on the content alone: the same bytes give the same tag whatever their date,
// and a one-byte difference gives another.
TEST(StaticFileTest, TagsAreStrongQuotedAndFollowTheBytes) {
  const StaticFile a = StaticFile::Of("abc", 0, "");
  EXPECT_EQ(a.etag.front(), '"');
  EXPECT_EQ(a.etag.back(), '"');
  EXPECT_NE(a.etag.substr(0, 2), "W/");
  // Only the modification time differs here, 99 against 0, so a tag that mixed in the time would
  // fail.
  EXPECT_EQ(StaticFile::Of("abc", 99, "").etag, a.etag) << "two services must agree";
  EXPECT_NE(StaticFile::Of("abd", 0, "").etag, a.etag);
  // One trailing space is enough to need a new tag, so the bytes may not be trimmed before
  // tagging.
  EXPECT_NE(StaticFile::Of("abc ", 0, "").etag, a.etag);
}

TEST(StaticFileTest, HttpDatesReadBackAndOtherFormsAreRefused) {
  EXPECT_EQ(HttpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
  // The older RFC 850 form names the same moment, yet it yields no date instead of being
  // converted.
  EXPECT_EQ(ParseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"), std::nullopt);
  // The whole string must be a date; a valid beginning is not enough.
  EXPECT_EQ(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT trailing"), std::nullopt);
  EXPECT_EQ(ParseHttpDate(""), std::nullopt);
}

}  // namespace
}  // namespace korvane::tools
