/*
 * Collects one reply piece by piece and settles it once. Status, headers and body chunks update
 * the counters and fill either a string in memory or a part file, until complete() or fail() sets
 * done_; later reports then return early. The receive calls and restart() also bump activity_,
 * from which idleFor() works out how long nothing has come. Leftovers are removed only while part_
 * is open, so a finished download survives the destructor and an unfinished one does not.
 */
#include "platform/web/transport.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

namespace platform::web {

Transfer::Transfer(RequestSpec spec, double startTime)
    : spec_(std::move(spec)), startTime_(startTime), lastActive_(startTime) {}

Transfer::~Transfer() { discardPart(); }

void Transfer::receiveStatus(long code) {
  if (done_) return;
  ++activity_;
  status_ = code;
  headers_.clear();
  expected_ = 0;
}

namespace {

std::string tooLarge(std::uint64_t limit) {
  return "Reply too large: more than " + std::to_string(limit) + " bytes";
}

}  // namespace

bool Transfer::receiveHeader(std::string name, std::string value) {
  if (done_) return false;
  ++activity_;
  if (headerNameEquals(name, "Content-Length")) {
    std::uint64_t length = 0;
    const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
    // The whole value must parse: "120" gives 120, while "12x" or a number past 64 bits gives 0,
    // which means unknown and turns the length checks off.
    expected_ = (ec == std::errc{} && ptr == value.data() + value.size()) ? length : 0;
    // A redirect's own length says nothing about the reply that will follow it.
    const bool redirect = status_ >= 300 && status_ < 400;
    // A HEAD reply states the length of a body that never comes, so the limit does not apply to
    // it.
    if (limit_ > 0 && expected_ > limit_ && !redirect && spec_.method != Method::Head) {
      fail(tooLarge(limit_));
      return false;
    }
  }
  headers_.emplace_back(std::move(name), std::move(value));
  return true;
}

double Transfer::idleFor(double now) {
  // Arrival is dated by the call that notices it, not by the report: noticed at 5 it returns 0,
  // and with nothing new at 8 it returns 3.
  if (activity_ != activitySeen_) {
    activitySeen_ = activity_;
    lastActive_ = now;
  }
  return now - lastActive_;
}

void Transfer::restart() {
  if (done_) return;
  ++activity_;
  status_ = 0;
  headers_.clear();
  body_.clear();
  received_ = 0;
  expected_ = 0;
  discardPart();
}

std::string Transfer::partPath() const {
  return spec_.writeInPlace ? spec_.downloadPath : spec_.downloadPath + ".part";
}

bool Transfer::openPart() {
  if (part_) return true;
  const std::filesystem::path target(spec_.downloadPath);
  std::error_code ec;
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
  part_ = std::fopen(partPath().c_str(), "wb");
  // Bodies arrive in pieces of up to 16 KiB: a larger buffer writes them in fewer calls.
  if (part_ != nullptr) std::setvbuf(part_, nullptr, _IOFBF, 1 << 17);
  return part_ != nullptr;
}

void Transfer::discardPart() {
  if (!part_) return;
  std::fclose(part_);
  part_ = nullptr;
  std::error_code ec;
  std::filesystem::remove(partPath(), ec);
}

bool Transfer::receiveBody(std::string_view chunk) {
  if (done_) return false;
  ++activity_;
  // Both checks run before the chunk is observed or stored: with 8 bytes received and a length of
  // 10, a chunk of 3 makes 11 and fails.
  const std::uint64_t total = received_ + chunk.size();
  if (limit_ > 0 && total > limit_) {
    fail(tooLarge(limit_));
    return false;
  }
  if (expected_ > 0 && total > expected_) {
    fail("Reply longer than its Content-Length of " + std::to_string(expected_) + " bytes");
    return false;
  }
  if (spec_.observeBody) spec_.observeBody(chunk);
  received_ = total;
  if (!writesFile()) {
    body_.append(chunk);
    return true;
  }
  if (!openPart() || std::fwrite(chunk.data(), 1, chunk.size(), part_) != chunk.size()) {
    fail("Cannot write file: " + spec_.downloadPath);
    return false;
  }
  return true;
}

void Transfer::complete(long status) {
  if (done_) return;
  status_ = status;
  httpError_ = status >= 400;
  if (httpError_) error_ = statusErrorText(status);
  if (writesFile()) {
    if (httpError_) {
      // An error page must never replace the file.
      discardPart();
    } else {
      // An empty body opens the file only here, and that may fail too.
      const bool written = openPart() && std::fflush(part_) == 0;
      if (part_) std::fclose(part_);
      part_ = nullptr;
      std::error_code ec;
      const std::string part = partPath();
      // The rename waits for a successful flush, because fwrite may only have filled the buffer
      // and a full disk can show up this late.
      if (written && !spec_.writeInPlace) std::filesystem::rename(part, spec_.downloadPath, ec);
      if (!written || ec) {
        // Removed by hand: part_ is null by now, so discardPart() inside fail() does nothing.
        std::filesystem::remove(part, ec);
        fail("Cannot write file: " + spec_.downloadPath);
        return;
      }
    }
  }
  done_ = true;
}

void Transfer::fail(std::string error) {
  if (done_) return;
  networkError_ = true;
  httpError_ = false;
  error_ = error.empty() ? std::string("Unknown network error") : std::move(error);
  discardPart();
  done_ = true;
}

void Transfer::abort() {
  if (done_) return;
  aborted_ = true;
  fail("Request aborted");
}

float Transfer::progress() const {
  // An HTTP error still counts as a full reply; a failed transfer keeps its last ratio, such as
  // 0.75 for 3 of 4 bytes.
  if (done_ && !networkError_) return 1.0f;
  if (expected_ == 0) return 0.0f;
  return static_cast<float>(
      std::min<double>(1.0, static_cast<double>(received_) / static_cast<double>(expected_)));
}

}  // namespace platform::web
