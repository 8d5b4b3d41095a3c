/*
 * Answers web requests from a table of prepared replies instead of a network. start() picks the
 * reply at once, records the request in sent_ and queues the transfer in running_. Each poll()
 * then moves the queued transfers on through waiting, status and headers, body chunks and
 * completion, and finally drops the finished ones. Replies must therefore be registered before the
 * request starts.
 */
#include "platform/web/table_transport.h"

#include <algorithm>

namespace platform::web {

namespace {

// The handler returns a copy each time, so one entry can serve any number of requests.
TableTransport::Handler always(TableTransport::Answer answer) {
  return [answer = std::move(answer)](const TableTransport::Sent&) { return answer; };
}

}  // namespace

void TableTransport::answer(Method method, std::string url, Answer answer) {
  answerWith(method, std::move(url), always(std::move(answer)));
}

void TableTransport::answerWith(Method method, std::string url, Handler handler) {
  table_[{methodName(method), std::move(url)}] = std::move(handler);
}

void TableTransport::answer(std::string url, Answer answer) {
  answerWith(std::move(url), always(std::move(answer)));
}

// "*" stands for any method; find() tries it after the request's own method.
void TableTransport::answerWith(std::string url, Handler handler) {
  table_[{"*", std::move(url)}] = std::move(handler);
}

void TableTransport::fallback(Answer answer) { fallback_ = always(std::move(answer)); }

void TableTransport::fallbackWith(Handler handler) { fallback_ = std::move(handler); }

// Requests already started keep their own copy of the answer, and sent_ is not cleared.
void TableTransport::clearAnswers() {
  table_.clear();
  fallback_.reset();
}

// The method's own entries come first, each tried with the full address and then without its
// query, then the "*" entries likewise, then the fallback. So a GET of "/a?x=1" prefers a GET
// entry for "/a" over a "*" entry for "/a?x=1".
const TableTransport::Handler* TableTransport::find(Method method, const std::string& url) const {
  const std::string withoutQuery = url.substr(0, url.find('?'));
  for (const char* key : {methodName(method), "*"}) {
    if (auto it = table_.find({key, url}); it != table_.end()) return &it->second;
    if (auto it = table_.find({key, withoutQuery}); it != table_.end()) return &it->second;
  }
  return fallback_ ? &*fallback_ : nullptr;
}

void TableTransport::start(std::shared_ptr<Transfer> transfer) {
  const RequestSpec& spec = transfer->spec();
  Sent sent{spec.method, spec.url, spec.headers, spec.body};
  const Handler* handler = find(spec.method, spec.url);
  Answer answer = handler ? (*handler)(sent) : Answer{.status = 404, .body = "not found"};
  sent_.push_back(std::move(sent));
  const int wait = std::max(answer.afterPolls, 0);
  running_.push_back({std::move(transfer), std::move(answer), wait});
}

void TableTransport::cancel(const Transfer& transfer) {
  std::erase_if(running_, [&](const Running& r) { return r.transfer.get() == &transfer; });
}

void TableTransport::poll() {
  for (Running& r : running_) {
    Transfer& t = *r.transfer;
    const Answer& a = r.answer;
    if (t.isDone() || a.never) continue;
    // With afterPolls at 2, two polls only count down and the third delivers.
    if (r.waitPolls > 0) {
      --r.waitPolls;
      continue;
    }
    if (a.networkError) {
      t.fail(a.error);
      continue;
    }
    if (!r.headersSent) {
      t.receiveStatus(a.status);
      for (const auto& [name, value] : a.headers) t.receiveHeader(name, value);
      if (!hasHeader(a.headers, "Content-Length"))
        t.receiveHeader("Content-Length", std::to_string(a.body.size()));
      r.headersSent = true;
    }
    if (t.spec().method != Method::Head && r.offset < a.body.size()) {
      // One chunk goes out per poll: a 10-byte body with chunkSize 4 arrives as 4, 4 and 2, and
      // the transfer completes in the same poll as the last piece. A chunkSize of 0 sends
      // everything at once.
      const std::size_t size = a.chunkSize > 0 ? std::min(a.chunkSize, a.body.size() - r.offset)
                                               : a.body.size() - r.offset;
      if (!t.receiveBody(std::string_view(a.body).substr(r.offset, size))) continue;
      r.offset += size;
      if (t.spec().method != Method::Head && r.offset < a.body.size()) continue;
    }
    t.complete(a.status);
  }
  // Removal waits until here because erasing inside the loop would break its iteration.
  std::erase_if(running_, [](const Running& r) { return r.transfer->isDone(); });
}

}  // namespace platform::web
