#include "platform/cache/caching_http_client.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "platform/fakes/fakes.h"

namespace korvane {
namespace {
namespace fs = std::filesystem;

const Text kLeaf = u"http://a.test/soft/vexlo/vexlo_f2.txt?t=12413221";
const Text kVersionBusted = u"http://a.test/soft/vexlo/s_ver.txt?48213";
const Text kRuleSet = u"http://a.test/soft/vexlo/get_lm2.asp?na=abc&t=1";

fakes::FakeResponse Answer(int status, std::string body,
                           std::map<std::string, std::string> headers = {}) {
  fakes::FakeResponse r;
  r.status = status;
  r.body = std::move(body);
  r.headers = std::move(headers);
  return r;
}

struct Reply {
  int status;
  std::string body;
};

class CachingHttpClientTest : public ::testing::Test {
 protected:
  CachingHttpClientTest() {
    std::random_device device;
    folder_ = fs::temp_directory_path() / ("korvane-cache-test-" + std::to_string(device()));
  }
  ~CachingHttpClientTest() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  CachingHttpClient Client(std::uint64_t bound = std::uint64_t{1} << 20) {
    return CachingHttpClient(inner_, {u"http://a.test/soft/", u"http://b.test/soft/"}, folder_,
                             bound);
  }
  static Reply Get(HttpClient& client, const Text& url) {
    std::unique_ptr<HttpRequest> request = client.CreateRequest(u"MSXML2.XMLHTTP");
    request->Open("GET", url, true);
    request->Send();
    while (request->ReadyState() != kReadyStateComplete) {
    }
    const int status = request->Status();
    return {status, request->ResponseBody()};
  }
  // The validators the last plain request went out with.
  std::vector<std::pair<std::string, std::string>> LastHeaders() const {
    return inner_.plainHeaders.back().second;
  }
  std::size_t Files() const {
    std::size_t n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
  }

  fakes::FakeHttpClient inner_;
  fs::path folder_;
};

TEST_F(CachingHttpClientTest, KeepsA200WithValidatorsAndAnswersA304FromTheCopy) {
  CachingHttpClient client = Client();
  inner_.ServeInTurn(kLeaf, {Answer(200, "#9212*i1d\x80\xff",
                                    {{"ETag", "\"v1\""}, {"Last-Modified", "Sat, 02 Jan 2027"}}),
                             Answer(304, "")});
  const Reply first = Get(client, kLeaf);
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.body, "#9212*i1d\x80\xff");
  EXPECT_TRUE(LastHeaders().empty());

  const Reply second = Get(client, kLeaf);
  const std::vector<std::pair<std::string, std::string>> conditional = {
      {"If-None-Match", "\"v1\""}, {"If-Modified-Since", "Sat, 02 Jan 2027"}};
  EXPECT_EQ(LastHeaders(), conditional);
  EXPECT_EQ(second.status, 200);
  EXPECT_EQ(second.body, "#9212*i1d\x80\xff");  // the bytes as received
  ASSERT_TRUE(client.Kept(kLeaf).has_value());
  EXPECT_EQ(client.Kept(kLeaf)->body, first.body);
}

TEST_F(CachingHttpClientTest, AChanged200ReplacesTheCopy) {
  CachingHttpClient client = Client();
  inner_.ServeInTurn(kLeaf, {Answer(200, "old", {{"ETag", "\"v1\""}}),
                             Answer(200, "new", {{"ETag", "\"v2\""}}), Answer(304, "")});
  Get(client, kLeaf);
  EXPECT_EQ(Get(client, kLeaf).body, "new");
  const Reply third = Get(client, kLeaf);
  EXPECT_EQ(LastHeaders().front().second, "\"v2\"");
  EXPECT_EQ(third.body, "new");
  EXPECT_EQ(Files(), 1u);  // replaced, no temporary file left
}

TEST_F(CachingHttpClientTest, AFailedRequestIsNeverAnsweredFromTheCopy) {
  const struct {
    const char* what;
    fakes::FakeResponse answer;
  } cases[] = {
      {"no HTTP answer", Answer(0, "")},
      {"server error", Answer(500, "<html>oops</html>")},
      {"not found", Answer(404, "")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CachingHttpClient client = Client();
    inner_.ServeInTurn(kLeaf, {Answer(200, "kept", {{"ETag", "\"v1\""}}), c.answer});
    Get(client, kLeaf);
    const Reply failed = Get(client, kLeaf);
    EXPECT_EQ(failed.status, c.answer.status);
    EXPECT_EQ(failed.body, c.answer.body);
    // The copy stays for when the service cannot be reached at all.
    EXPECT_TRUE(client.Kept(kLeaf).has_value());
  }
}

TEST_F(CachingHttpClientTest, AReplyWithoutValidatorsIsNeverKeptAndDropsAnOldCopy) {
  CachingHttpClient client = Client();
  inner_.ServeInTurn(kLeaf, {Answer(200, "plain"), Answer(200, "tagged", {{"ETag", "\"v1\""}}),
                             Answer(200, "plain again")});
  EXPECT_EQ(Get(client, kLeaf).body, "plain");
  EXPECT_FALSE(client.Kept(kLeaf).has_value());
  Get(client, kLeaf);
  ASSERT_TRUE(client.Kept(kLeaf).has_value());
  EXPECT_EQ(Get(client, kLeaf).body, "plain again");
  EXPECT_FALSE(client.Kept(kLeaf).has_value());
  EXPECT_TRUE(LastHeaders().size() == 1);  // the last request was still conditional
}

TEST_F(CachingHttpClientTest, KeepsOnlyTheServicesStaticFiles) {
  CachingHttpClient client = Client();
  inner_.fallback = Answer(200, "x", {{"ETag", "\"v1\""}});
  const struct {
    Text url;
    bool kept;
  } cases[] = {
      {kLeaf, true},
      {u"http://b.test/soft/vexlo/vexlo_f1.txt?t=12413221", true},
      {kVersionBusted, true},
      // Carries the open-platform credentials, which stay off the disk.
      {kRuleSet, false},
      {u"http://a.test/soft/vexlo/getvexlo.asp?id=1", false},
      {u"http://elsewhere.test/soft/vexlo/vexlo_f2.txt", false},
      {u"http://m.market.test/goods.html?goods_id=1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.url));
    Get(client, c.url);
    EXPECT_EQ(client.Kept(c.url).has_value(), c.kept);
  }
  // The startup's random number against stale proxies does not make a new copy each start.
  EXPECT_EQ(client.KeyOf(kVersionBusted), client.KeyOf(u"http://a.test/soft/vexlo/s_ver.txt?7"));
}

TEST_F(CachingHttpClientTest, AskesAgainWhenTheCopyWentAfterItsValidatorsWereSent) {
  CachingHttpClient client = Client();
  inner_.ServeInTurn(kLeaf, {Answer(200, "kept", {{"ETag", "\"v1\""}}), Answer(304, ""),
                             Answer(200, "fresh", {{"ETag", "\"v2\""}})});
  Get(client, kLeaf);
  std::unique_ptr<HttpRequest> request = client.CreateRequest(u"MSXML2.XMLHTTP");
  request->Open("GET", kLeaf, true);
  request->Send();
  CopyStore::Clear(folder_);  // another process's "cache clear"
  while (request->ReadyState() != kReadyStateComplete) {
  }
  EXPECT_EQ(request->Status(), 200);
  EXPECT_EQ(request->ResponseBody(), "fresh");
  EXPECT_TRUE(LastHeaders().empty());
}

// A 304's body is handed over where the copy lies; what the caller holds must stay the old
// copy, whole, while another request (or process) replaces that copy and clears the folder.
TEST_F(CachingHttpClientTest, AHandedOverCopyStaysWholeWhileItIsReplaced) {
  CachingHttpClient client = Client();
  const std::string old = "#9212*i1d\x80\xff" + std::string(70000, 'x');
  inner_.ServeInTurn(kLeaf, {Answer(200, old, {{"ETag", "\"v1\""}}), Answer(304, ""),
                             Answer(200, "new", {{"ETag", "\"v2\""}}), Answer(304, "")});
  Get(client, kLeaf);
  std::unique_ptr<HttpRequest> request = client.CreateRequest(u"MSXML2.XMLHTTP");
  request->Open("GET", kLeaf, true);
  request->Send();
  while (request->ReadyState() != kReadyStateComplete) {
  }
  ASSERT_EQ(request->Status(), 200);
  const SharedBytes held = request->ResponseSharedBody();

  EXPECT_EQ(Get(client, kLeaf).body, "new");
  EXPECT_EQ(Get(client, kLeaf).body, "new");
  EXPECT_EQ(held.bytes, old);
  CopyStore::Clear(folder_);
  EXPECT_EQ(held.bytes, old);
}

TEST_F(CachingHttpClientTest, DecodesAKeptBodyInTheCodePageAsked) {
  CachingHttpClient client = Client();
  fakes::Utf8AnsiCodec codec;
  inner_.ServeInTurn(kLeaf, {Answer(200, "类目", {{"ETag", "\"v1\""}}), Answer(304, "")});
  for (int round = 0; round < 2; ++round) {
    std::unique_ptr<HttpRequest> request = client.CreateRequest(u"MSXML2.XMLHTTP");
    request->DecodeAnsiAsItArrives(codec);
    request->Open("GET", kLeaf, true);
    request->Send();
    while (request->ReadyState() != kReadyStateComplete) {
    }
    EXPECT_EQ(request->ResponseAnsiText(codec), u"类目");
  }
}

// Requests that decode the body as it arrives, as the curl client does, over the fake's answers.
class StreamingHttpClient : public HttpClient {
 public:
  explicit StreamingHttpClient(fakes::FakeHttpClient& answers) : answers_(answers) {}
  std::unique_ptr<HttpRequest> CreateRequest(const Text& progId) override {
    return std::make_unique<Request>(answers_.CreateRequest(progId));
  }
  std::unique_ptr<BrowserHttpRequest> CreateBrowserRequest() override { return nullptr; }

 private:
  class Request : public HttpRequest {
   public:
    explicit Request(std::unique_ptr<HttpRequest> inner) : inner_(std::move(inner)) {}
    void Open(const std::string& m, const Text& url, bool async) override {
      inner_->Open(m, url, async);
    }
    void SetRequestHeader(const std::string& n, const std::string& v) override {
      inner_->SetRequestHeader(n, v);
    }
    void Send() override {
      inner_->Send();
      decoder_ = ansi_ != nullptr ? ansi_->NewAnsiDecoder() : nullptr;
    }
    int ReadyState() override {
      const int state = inner_->ReadyState();
      if (state == kReadyStateComplete && decoder_) {
        const std::string body = inner_->ResponseBody();
        decoder_->Feed(std::string_view(body).substr(0, body.size() / 2));
        decoder_->Feed(std::string_view(body).substr(body.size() / 2));
        text_ = decoder_->Finish();
        decoder_.reset();
      }
      return state;
    }
    void Abort() override { inner_->Abort(); }
    std::string ResponseBody() override { return ansi_ != nullptr ? "" : inner_->ResponseBody(); }
    void DecodeAnsiAsItArrives(Codec& codec) override { ansi_ = &codec; }
    Text ResponseAnsiText(Codec& codec) override {
      return ansi_ != nullptr ? std::exchange(text_, Text()) : inner_->ResponseAnsiText(codec);
    }
    int Status() override { return inner_->Status(); }
    std::string ResponseHeader(const std::string& n) override { return inner_->ResponseHeader(n); }

   private:
    std::unique_ptr<HttpRequest> inner_;
    Codec* ansi_ = nullptr;
    std::unique_ptr<TextDecoder> decoder_;
    Text text_;
  };
  fakes::FakeHttpClient& answers_;
};

TEST_F(CachingHttpClientTest, ABodyDecodedAsItArrivesIsKeptInItsBytes) {
  StreamingHttpClient streaming(inner_);
  CachingHttpClient client(streaming, {u"http://a.test/soft/"}, folder_, 1 << 20);
  fakes::Utf8AnsiCodec codec;
  inner_.ServeInTurn(kLeaf, {Answer(200, "类目表", {{"ETag", "\"v1\""}}), Answer(304, "")});
  for (int round = 0; round < 2; ++round) {
    std::unique_ptr<HttpRequest> request = client.CreateRequest(u"MSXML2.XMLHTTP");
    request->DecodeAnsiAsItArrives(codec);
    request->Open("GET", kLeaf, true);
    request->Send();
    while (request->ReadyState() != kReadyStateComplete) {
    }
    EXPECT_EQ(request->Status(), 200);
    EXPECT_EQ(request->ResponseAnsiText(codec), u"类目表") << round;
  }
  EXPECT_EQ(client.Kept(kLeaf)->body, "类目表");
  // An address that is not kept is decoded as it arrives too, and nothing is kept of it.
  inner_.Serve(kRuleSet, Answer(200, "规则", {{"ETag", "\"r\""}}));
  std::unique_ptr<HttpRequest> request = client.CreateRequest(u"MSXML2.XMLHTTP");
  request->DecodeAnsiAsItArrives(codec);
  request->Open("GET", kRuleSet, true);
  request->Send();
  while (request->ReadyState() != kReadyStateComplete) {
  }
  EXPECT_EQ(request->ResponseAnsiText(codec), u"规则");
  EXPECT_FALSE(client.Kept(kRuleSet).has_value());
}

// What the decorator hands on of a request's own settings.
class RecordingHttpClient : public HttpClient {
 public:
  explicit RecordingHttpClient(fakes::FakeHttpClient& answers) : answers_(answers) {}
  std::unique_ptr<HttpRequest> CreateRequest(const Text& progId) override {
    return std::make_unique<Request>(answers_.CreateRequest(progId), *this);
  }
  std::unique_ptr<BrowserHttpRequest> CreateBrowserRequest() override { return nullptr; }

  std::uint64_t limit = 0;
  int decodedAsTheyArrived = 0;

 private:
  class Request : public HttpRequest {
   public:
    Request(std::unique_ptr<HttpRequest> inner, RecordingHttpClient& client)
        : inner_(std::move(inner)), client_(client) {}
    void Open(const std::string& m, const Text& url, bool async) override {
      inner_->Open(m, url, async);
    }
    void SetRequestHeader(const std::string& n, const std::string& v) override {
      inner_->SetRequestHeader(n, v);
    }
    void Send() override { inner_->Send(); }
    int ReadyState() override { return inner_->ReadyState(); }
    void Abort() override { inner_->Abort(); }
    std::string ResponseBody() override { return inner_->ResponseBody(); }
    void DecodeAsItArrives(TextDecoderFactory) override { ++client_.decodedAsTheyArrived; }
    void LimitBody(std::uint64_t bytes) override { client_.limit = bytes; }
    int Status() override { return inner_->Status(); }
    std::string ResponseHeader(const std::string& n) override { return inner_->ResponseHeader(n); }

   private:
    std::unique_ptr<HttpRequest> inner_;
    RecordingHttpClient& client_;
  };
  fakes::FakeHttpClient& answers_;
};

// A goods page's own bound and its decoding as it arrives reach the real request; a kept file
// keeps its bytes and is decoded at the end.
TEST_F(CachingHttpClientTest, HandsABodysBoundAndItsDecodingOnToTheRealRequest) {
  RecordingHttpClient recording(inner_);
  CachingHttpClient client(recording, {u"http://a.test/soft/"}, folder_, 1 << 20);
  const Text goods = u"http://m.test/goods.html?goods_id=1";
  inner_.Serve(goods, Answer(200, "page"));
  inner_.Serve(kLeaf, Answer(200, "类目表", {{"ETag", "\"v1\""}}));
  fakes::Utf8AnsiCodec codec;
  const auto utf8 = [&codec] { return codec.NewAnsiDecoder(); };
  for (const Text& url : {goods, kLeaf}) {
    std::unique_ptr<HttpRequest> request = client.CreateRequest(u"MSXML2.XMLHTTP");
    request->DecodeAsItArrives(utf8);
    request->LimitBody(100);
    request->Open("GET", url, true);
    request->Send();
    while (request->ReadyState() != kReadyStateComplete) {
    }
    if (url == kLeaf) {
      EXPECT_EQ(request->ResponseDecodedText(utf8), u"类目表");
    }
  }
  EXPECT_EQ(recording.limit, 100u);
  EXPECT_EQ(recording.decodedAsTheyArrived, 1);
  EXPECT_EQ(client.Kept(kLeaf)->body, "类目表");
}

TEST_F(CachingHttpClientTest, KeepsTheCopiesWithinTheBoundOldestFirst) {
  CachingHttpClient client = Client(2500);
  const Text parent = u"http://a.test/soft/vexlo/vexlo_f1.txt?t=12413221";
  inner_.Serve(parent, Answer(200, std::string(1000, 'p'), {{"ETag", "\"p\""}}));
  inner_.Serve(kLeaf, Answer(200, std::string(1000, 'l'), {{"ETag", "\"l\""}}));
  inner_.Serve(kVersionBusted, Answer(200, std::string(3000, 'v'), {{"ETag", "\"v\""}}));
  Get(client, parent);
  // The older copy's time set back, as file times may be coarse.
  for (const auto& entry : fs::directory_iterator(folder_)) {
    fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
  Get(client, kLeaf);
  EXPECT_TRUE(client.Kept(parent).has_value());
  inner_.Serve(u"http://b.test/soft/vexlo/vexlo_f2.txt",
               Answer(200, std::string(1000, 'm'), {{"ETag", "\"m\""}}));
  Get(client, u"http://b.test/soft/vexlo/vexlo_f2.txt");
  EXPECT_FALSE(client.Kept(parent).has_value());  // the oldest went
  EXPECT_TRUE(client.Kept(kLeaf).has_value());
  // A body larger than the whole bound is not kept, and evicts nothing.
  EXPECT_EQ(Get(client, kVersionBusted).body.size(), 3000u);
  EXPECT_FALSE(client.Kept(kVersionBusted).has_value());
  EXPECT_TRUE(client.Kept(kLeaf).has_value());
  // A new body too large to keep drops the old copy, which is no longer the latest.
  inner_.Serve(kLeaf, Answer(200, std::string(3000, 'n'), {{"ETag", "\"l2\""}}));
  Get(client, kLeaf);
  EXPECT_FALSE(client.Kept(kLeaf).has_value());
}

TEST_F(CachingHttpClientTest, AHalfWrittenCopyIsNeverReadAndGoesOnceAbandoned) {
  CachingHttpClient client = Client();
  inner_.ServeInTurn(kLeaf, {Answer(200, "first", {{"ETag", "\"v1\""}}),
                             Answer(200, "second", {{"ETag", "\"v2\""}})});
  Get(client, kLeaf);
  // What a process that died while writing leaves behind, fresh and long abandoned.
  std::ofstream(folder_ / ".part-fresh") << "korvane-copy 1\nhalf";
  std::ofstream(folder_ / ".part-old") << "korvane-copy 1\nhalf";
  fs::last_write_time(folder_ / ".part-old",
                      fs::file_time_type::clock::now() - std::chrono::hours(1));
  EXPECT_EQ(client.Kept(kLeaf)->body, "first");
  Get(client, kLeaf);
  EXPECT_EQ(client.Kept(kLeaf)->body, "second");
  EXPECT_TRUE(fs::exists(folder_ / ".part-fresh"));  // may still be being written
  EXPECT_FALSE(fs::exists(folder_ / ".part-old"));
}

TEST_F(CachingHttpClientTest, ACopyCutShortIsNoCopy) {
  CachingHttpClient client = Client();
  inner_.ServeInTurn(kLeaf, {Answer(200, "whole body", {{"ETag", "\"v1\""}}),
                             Answer(200, "served again", {{"ETag", "\"v1\""}})});
  Get(client, kLeaf);
  const fs::path file = fs::directory_iterator(folder_)->path();
  fs::resize_file(file, fs::file_size(file) - 3);
  EXPECT_FALSE(client.Kept(kLeaf).has_value());
  EXPECT_EQ(Get(client, kLeaf).body, "served again");
  EXPECT_TRUE(LastHeaders().empty());  // nothing to validate
}

TEST_F(CachingHttpClientTest, ClearRemovesEveryCopy) {
  CachingHttpClient client = Client();
  inner_.fallback = Answer(200, "x", {{"ETag", "\"v1\""}});
  Get(client, kLeaf);
  client.WriteBeside("find-index", "index");
  EXPECT_EQ(client.MapBeside("find-index").bytes, "index");
  EXPECT_EQ(CopyStore::Clear(folder_), 2u);
  EXPECT_FALSE(client.Kept(kLeaf).has_value());
  EXPECT_EQ(client.MapBeside("find-index").owner, nullptr);
  EXPECT_EQ(CopyStore::Clear(folder_ / "absent"), 0u);
  // Nothing is kept beside copies that are not there.
  client.WriteBeside("find-index", "index");
  EXPECT_EQ(client.MapBeside("find-index").owner, nullptr);
}

TEST_F(CachingHttpClientTest, AnUnwritableFolderOnlyMeansNoCopy) {
  std::ofstream(folder_.string() + "-file") << "in the way";
  CachingHttpClient client(inner_, {u"http://a.test/soft/"}, folder_.string() + "-file", 1 << 20);
  inner_.fallback = Answer(200, "x", {{"ETag", "\"v1\""}});
  EXPECT_EQ(Get(client, kLeaf).body, "x");
  EXPECT_FALSE(client.Kept(kLeaf).has_value());
  fs::remove(folder_.string() + "-file");
}

}  // namespace
}  // namespace korvane
