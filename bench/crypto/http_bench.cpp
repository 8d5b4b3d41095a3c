// 1,000 signed posts to a loopback server through the real transport, one after another on one
// kept-alive connection, against the curl command line sending the same requests in one run.
// Replies are counted when they reach the reply queue: the frame loop's one-reply-per-three-
// frames delivery is a deliberate pace, not transport speed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/config.h"
#include "core/data_form.h"
#include "net/http_msg_type.h"
#include "net/http_process.h"
#include "net/message_fix.h"
#include "net/security_util.h"
#include "platform/engine/engine.h"
#include "platform/log/log.h"
#include "platform/web/web_client.h"
#include "support/http_test_server.h"

namespace {

using namespace lifeshell;

constexpr int kRequests = 1000;
constexpr std::string_view kKey = "0123456789abcdef";
constexpr std::string_view kReply = R"({"resultcode":1,"message":"","result":{"rank":3}})";

DataForm requestForm() {
  DataForm form;
  form.AddField("roleId", std::int64_t{1000042});
  form.AddField("productCode", "food_apple_01");
  return form;
}

struct Setup {
  testsupport::HttpTestServer server;
  // Tiny frames, so that the 30-second time-out stays far away however fast frames spin.
  platform::Engine engine{std::make_unique<platform::ManualClock>(1e-6)};
  platform::web::WebClient web{[this] { return engine.time(); }};
  HttpProcess* http = nullptr;

  Setup() {
    server.route("POST", "/app/user/get", testsupport::HttpReply::json(std::string(kReply)));
    HttpProcess::Settings settings;
    Config::DESKey = std::string(kKey);
    settings.hooks.sessionToken = [] { return std::string("token-123"); };
    settings.hooks.language = [] { return std::string("chinese"); };
    http = HttpProcess::Create(engine, web, server.url(""), std::move(settings));
    engine.addFrameHook([this] { web.poll(); });
  }
};

void BM_HttpProcessSequentialPosts(benchmark::State& state) {
  platform::log::configure({.console = false});
  Setup setup;
  auto& queue = MessageFix::GetInstance();
  queue.clear();
  for (auto _ : state) {
    for (int i = 0; i < kRequests; ++i) {
      HttpProcess::Post(HttpMsgType::GetUser, requestForm(), HttpCallBack());
      while (queue.size() == 0) setup.engine.runFrame();
      queue.HttpDequeue();
    }
  }
  state.counters["requests_per_s"] =
      benchmark::Counter(double(kRequests) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["connections"] = double(setup.server.connectionCount());
  platform::log::configure({});
}

void BM_CurlSequentialPosts(benchmark::State& state) {
  testsupport::HttpTestServer server;
  server.route("POST", "/app/user/get", testsupport::HttpReply::json(std::string(kReply)));
  // The same body and signature header as HttpProcess sends.
  DataForm form = requestForm();
  form.AddField("access_token", "token-123");
  form.AddField("platform", "android");
  form.AddField("deviceType", "android");
  form.AddField("language", "chinese");
  const std::string signature = SecurityUtil::SignRequestByMd5Method(form, kKey);
  const std::string command = "curl -s -H 'Authorization: " + signature + "' -d '" + form.Get() +
                              "' '" + server.url("/app/user/get") + "?[1-" +
                              std::to_string(kRequests) + "]' > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("curl failed");
      break;
    }
  }
  state.counters["requests_per_s"] =
      benchmark::Counter(double(kRequests) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["connections"] = double(server.connectionCount());
}

BENCHMARK(BM_HttpProcessSequentialPosts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlSequentialPosts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
