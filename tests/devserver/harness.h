#pragma once
// Test helpers: a dev server running in-process on free loopback ports, a small libcurl
// client and temporary folders.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backend.h"
#include "config.h"
#include "form.h"
#include "server.h"
#include "support/temp_dir.h"

namespace devserver::test {

class TempDir : public testsupport::TempDir {
 public:
  TempDir() : testsupport::TempDir("devserver-test") {}
};

class RunningServer {
 public:
  explicit RunningServer(Config config);
  ~RunningServer();
  Server& server() { return *server_; }
  std::string http() const { return server_->httpBase(); }
  std::uint16_t wsPort() const { return server_->wsPort(); }
  std::vector<std::string> records() const { return server_->recorder().records(); }

 private:
  std::unique_ptr<Server> server_;
  std::thread thread_;
};

struct Response {
  long status = 0;
  std::string body;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string error;                           // transport failure, empty when it worked
};

Response request(const std::string& method, const std::string& url, const std::string& body = {},
                 const std::vector<std::string>& headers = {});
// A form post as the shell sends it; signed when `key` is given.
Response postForm(const std::string& url, const Form& form, const std::optional<std::string>& key = std::nullopt);

}  // namespace devserver::test
