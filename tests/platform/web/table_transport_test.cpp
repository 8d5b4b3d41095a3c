// The table transport: what later tests use instead of a server.
#include "platform/web/table_transport.h"
#include "platform/web/web_client.h"

#include <gtest/gtest.h>

using platform::web::Method;
using platform::web::TableTransport;
using platform::web::WebClient;
using platform::web::WebRequest;

namespace {

// Joins a WebClient to a TableTransport and to a clock that moves only when a test writes now_.
// Tests fill table_ with answers, send through web_, then poll to receive them.
class TableTransportTest : public ::testing::Test {
 protected:
  // table_ is declared before web_, so the transport already exists when it is passed on here;
  // with web_ declared first, an unconstructed pointer would be read.
  TableTransportTest() : web_([this] { return now_; }, table_) {}

  double now_ = 0;
  std::shared_ptr<TableTransport> table_ = std::make_shared<TableTransport>();
  WebClient web_;
};

TEST_F(TableTransportTest, LooksUpByMethodUrlAndQueryThenFallsBack) {
  table_->answer(Method::Post, "http://api/app/login", {.body = "post"});
  table_->answer(Method::Get, "http://api/app/login?v=2", {.body = "get v2"});
  table_->answer("http://api/app/login", {.body = "any"});
  table_->answer(Method::Get, "http://api/news", {.status = 503, .body = "busy"});

  struct Case {
    Method method;
    const char* url;
    long status;
    const char* body;
  };
  // The more exact entry wins. The POST with ?x=1 has no entry of its own and takes the POST entry
  // without a query, while the GET with ?v=3 matches neither the ?v=2 entry nor the POST one and
  // ends at the entry for any method.
  const Case cases[] = {
      {Method::Post, "http://api/app/login", 200, "post"},
      {Method::Post, "http://api/app/login?x=1", 200, "post"},
      {Method::Get, "http://api/app/login?v=2", 200, "get v2"},
      {Method::Get, "http://api/app/login?v=3", 200, "any"},
      {Method::Get, "http://api/news?lang=en", 503, "busy"},
      {Method::Get, "http://api/unknown", 404, "not found"},
  };
  for (const Case& c : cases) {
    WebRequest request = web_.send({.method = c.method, .url = c.url});
    web_.poll();
    ASSERT_TRUE(request.isDone()) << c.url;
    EXPECT_EQ(request.responseCode(), c.status) << c.url;
    EXPECT_EQ(request.text(), c.body) << c.url;
    EXPECT_EQ(request.isHttpError(), c.status >= 400) << c.url;
  }
  // Unmatched requests are recorded too: the 404 case is among the six, in order of sending.
  ASSERT_EQ(table_->sent().size(), std::size(cases));
  EXPECT_EQ(table_->sent()[0].method, Method::Post);
  EXPECT_EQ(table_->sent()[2].url, "http://api/app/login?v=2");

  // Replaces the 404 that an unmatched address got above. No error text is given, so the message
  // expected below is a default.
  table_->fallback({.networkError = true});
  WebRequest offline = web_.get("http://api/other");
  web_.poll();
  EXPECT_TRUE(offline.isNetworkError());
  EXPECT_EQ(offline.error(), "Cannot connect to destination host");
}

TEST_F(TableTransportTest, RecordsFormsAndHeadersAndAnswersHeadWithoutBody) {
  // No method is given, so this one entry answers both the POST and the HEAD.
  table_->answer("http://cdn/Android/ui", {.headers = {{"ETag", "\"1\""}}, .body = "12345678"});
  WebRequest post = web_.post("http://cdn/Android/ui", {{"b", "2"}, {"a", "x y"}},
                              {.headers = {{"Authorization", "SIG"}}});
  WebRequest head = web_.head("http://cdn/Android/ui");
  web_.poll();
  ASSERT_EQ(table_->sent().size(), 2u);
  EXPECT_EQ(table_->sent()[0].body, "b=2&a=x+y");
  EXPECT_EQ(platform::web::findHeader(table_->sent()[0].headers, "authorization"), "SIG");
  EXPECT_EQ(platform::web::findHeader(table_->sent()[0].headers, "Content-Type"),
            "application/x-www-form-urlencoded");
  // The HEAD reports the 8 bytes of the table's body although its own text stays empty.
  EXPECT_EQ(head.responseHeader("Content-Length"), "8");
  EXPECT_EQ(head.responseHeader("ETag"), "\"1\"");
  EXPECT_EQ(head.text(), "");
  EXPECT_EQ(post.text(), "12345678");
}

TEST_F(TableTransportTest, DelayedAndChunkedAnswersShowProgressPollByPoll) {
  // The first poll is used up by afterPolls, then each poll brings 250 of the 1000 bytes: 0.25,
  // 0.5, 0.75, 1. The sixth poll changes nothing.
  table_->answer("http://cdn/big",
                 {.body = std::string(1000, 'b'), .afterPolls = 1, .chunkSize = 250});
  WebRequest request = web_.get("http://cdn/big");
  std::vector<float> seen;
  for (int i = 0; i < 6; ++i) {
    web_.poll();
    seen.push_back(request.progress());
  }
  EXPECT_EQ(seen, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f}));
  EXPECT_TRUE(request.succeeded());
  EXPECT_EQ(request.text().size(), 1000u);
}

TEST_F(TableTransportTest, HandlersScriptFlakyServersAndTimeOutsUseTheEngineClock) {
  int calls = 0;
  // The handler runs once per request and counts in calls, so attempts 1 and 2 fail and attempt 3
  // echoes its form body.
  table_->answerWith(Method::Post, "http://api/flaky", [&calls](const TableTransport::Sent& sent) {
    ++calls;
    if (calls < 3) return TableTransport::Answer{.networkError = true, .error = "reset"};
    return TableTransport::Answer{.body = "third time: " + sent.body};
  });
  for (int attempt = 1; attempt <= 3; ++attempt) {
    WebRequest request = web_.post("http://api/flaky", {{"n", std::to_string(attempt)}});
    web_.poll();
    EXPECT_EQ(request.isNetworkError(), attempt < 3);
    if (attempt == 3) {
      EXPECT_EQ(request.text(), "third time: n=3");
    }
  }

  table_->answer("http://api/hang", {.never = true});
  now_ = 5;
  // Sent at 5 with 30 seconds allowed, so due at 35: at 34.5 it still waits, at exactly 35 it ends
  // and is no longer pending.
  WebRequest request = web_.get("http://api/hang", {.timeout = 30});
  now_ = 34.5;
  web_.poll();
  EXPECT_FALSE(request.isDone());
  EXPECT_EQ(table_->pending(), 1u);
  now_ = 35;
  web_.poll();
  EXPECT_TRUE(request.isDone());
  EXPECT_EQ(request.error(), "Request timeout");
  EXPECT_EQ(table_->pending(), 0u);
}

}  // namespace
