/*
 * Runs a dev server on a background thread for as long as a test object lives, and talks to it
 * with blocking libcurl calls. The constructor listens before it starts the thread, so ports can
 * be read and requests sent as soon as the object exists. A request fills one Response through two
 * callbacks, and the form helper puts encoding and optional signing on top of it.
 */
#include "harness.h"

#include <curl/curl.h>

#include <fstream>
#include <random>

#include "signature.h"

namespace devserver::test {

RunningServer::RunningServer(Config config) : server_(std::make_unique<Server>(std::move(config))) {
  std::string error;
  // A failed listen throws before the thread starts, so nothing is left to join.
  if (!server_->listen(0, 0, &error)) throw std::runtime_error(error);
  thread_ = std::thread([this] { server_->run(); });
}

RunningServer::~RunningServer() {
  // The stop has to come before the join, which waits for run() to return.
  server_->stop();
  thread_.join();
}

namespace {

size_t collectBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// Called once per header line: "Content-Length: 27\r\n" is stored as "content-length" with "27".
// The status line has no colon and is skipped, and a repeated name keeps its last value.
size_t collectHeader(char* data, size_t size, size_t count, void* user) {
  std::string line(data, size * count);
  auto colon = line.find(':');
  if (colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ')) value.erase(value.begin());
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
    (*static_cast<std::map<std::string, std::string>*>(user))[name] = value;
  }
  return size * count;
}

}  // namespace

Response request(const std::string& method, const std::string& url, const std::string& body,
                 const std::vector<std::string>& headers) {
  Response out;
  CURL* curl = curl_easy_init();
  curl_slist* list = nullptr;
  for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
  // Otherwise libcurl would collapse "/../secret" to "/secret" itself and the server would never
  // see the dots.
  curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  if (method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  } else if (method != "GET") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  if (list) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &out.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &out.headers);
  CURLcode rc = curl_easy_perform(curl);
  if (rc != CURLE_OK) out.error = curl_easy_strerror(rc);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.status);
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return out;
}

Response postForm(const std::string& url, const Form& form, const std::optional<std::string>& key) {
  std::vector<std::string> headers = {"Content-Type: application/x-www-form-urlencoded"};
  if (key) headers.push_back("Authorization: " + signForm(form, *key));
  return request("POST", url, encodeForm(form), headers);
}

}  // namespace devserver::test
