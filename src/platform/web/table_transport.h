#pragma once
// A transport that answers requests from a table, without sockets: the test double for code
// built on the web client.
//
//   auto table = std::make_shared<platform::web::TableTransport>();
//   table->answer(Method::Post, "http://api/app/login", {.body = R"({"resultcode":1})"});
//   table->answer("http://cdn/pkg", {.status = 404});
//   table->answer("http://cdn/hang", {.never = true});  // for time-outs
//   table->answerWith(Method::Get, "http://api/flaky", [n = 0](const auto&) mutable {
//     return ++n < 3 ? TableTransport::Answer{.networkError = true} : TableTransport::Answer{};
//   });
//   platform::web::WebClient web(clock, table);
//   ... web.poll() ...; table->sent() lists what was asked, in order.
//
// A request is looked up by method and whole URL, then by method and the URL without its query,
// then the same for "any method"; unmatched requests get the fallback answer (404 "not found"
// unless set). Answers arrive during the poll given by `afterPolls` (0: the first poll after
// the request was sent). Every answer carries a Content-Length header of its body, as a server
// would, so progress works; a HEAD gets the headers without the body.
#include "platform/web/transport.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::web {

class TableTransport final : public Transport {
 public:
  struct Answer {
    long status = 200;
    Fields headers;
    std::string body;
    // Fail below HTTP with `error` instead of answering (refused connection, DNS...).
    bool networkError = false;
    std::string error = "Cannot connect to destination host";
    // Never answer: the request runs until it times out or is aborted.
    bool never = false;
    // Polls to wait before the answer begins.
    int afterPolls = 0;
    // When positive, the body arrives this many bytes per poll, so progress can be watched.
    std::size_t chunkSize = 0;
  };
  struct Sent {
    Method method = Method::Get;
    std::string url;
    Fields headers;
    std::string body;
  };
  using Handler = std::function<Answer(const Sent&)>;

  // Adds or replaces the answer for `method` and `url`; without a method, for every method.
  void answer(Method method, std::string url, Answer answer);
  void answer(std::string url, Answer answer);
  // The same with a handler called as each request starts.
  void answerWith(Method method, std::string url, Handler handler);
  void answerWith(std::string url, Handler handler);
  // For requests no entry matches.
  void fallback(Answer answer);
  void fallbackWith(Handler handler);
  void clearAnswers();

  // Every request started, in order.
  const std::vector<Sent>& sent() const { return sent_; }
  // Requests that have not been answered (or cancelled) yet.
  std::size_t pending() const { return running_.size(); }

  void start(std::shared_ptr<Transfer> transfer) override;
  void cancel(const Transfer& transfer) override;
  void poll() override;

 private:
  struct Running {
    std::shared_ptr<Transfer> transfer;
    Answer answer;
    int waitPolls = 0;
    std::size_t offset = 0;
    bool headersSent = false;
  };
  const Handler* find(Method method, const std::string& url) const;

  // Key: method name or "*", then URL.
  std::map<std::pair<std::string, std::string>, Handler> table_;
  std::optional<Handler> fallback_;
  std::vector<Sent> sent_;
  std::vector<Running> running_;
};

}  // namespace platform::web
