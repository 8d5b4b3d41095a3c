// What every signed HTTP request costs before it reaches the wire: building a 10-field form,
// signing it and URL-encoding the body.
#include <benchmark/benchmark.h>

#include "core/data_form.h"
#include "net/security_util.h"

namespace {

// Splits the cost of a signed request by timing the full path, then the signature alone over a
// form built once. The gap between the two is roughly form building plus body encoding. DES text
// encryption is timed separately and shares no data with them.
constexpr std::string_view kSecret = "0123456789abcdef";

lifeshell::DataForm tenFieldForm(std::int64_t n) {
  lifeshell::DataForm form;
  form.AddField("roleId", n);
  form.AddField("productCode", "food_apple_01");
  form.AddField("location", 1);
  form.AddField("count", 3);
  // Chinese characters and spaces make the URL encoding do real escaping, unlike the plain ASCII
  // values.
  form.AddField("nickname", "小明 the player");
  form.AddField("motto", "");
  form.AddField("access_token", "c2Foj7kqak64g1cybi1sJfD1VDU8AVuc");
  form.AddField("platform", "android");
  form.AddField("deviceType", "android");
  form.AddField("language", "chinese");
  return form;
}

void BM_BuildSignEncode(benchmark::State& state) {
  std::int64_t n = 1000000;
  for (auto _ : state) {
    // A new roleId each pass, starting at 1000001, keeps the signed input from repeating.
    const auto form = tenFieldForm(++n);
    auto signature = lifeshell::SecurityUtil::SignRequestByMd5Method(form, kSecret);
    auto body = form.Get();
    benchmark::DoNotOptimize(signature);
    benchmark::DoNotOptimize(body);
  }
}
BENCHMARK(BM_BuildSignEncode);

void BM_SignOnly(benchmark::State& state) {
  const auto form = tenFieldForm(42);
  for (auto _ : state) {
    auto signature = lifeshell::SecurityUtil::SignRequestByMd5Method(form, kSecret);
    benchmark::DoNotOptimize(signature);
  }
}
BENCHMARK(BM_SignOnly);

void BM_DesText(benchmark::State& state) {
  for (auto _ : state) {
    // The key has eight characters, the DES key size.
    auto cipher = lifeshell::SecurityUtil::DESEncode1("a short text for the scripts", "12345678");
    benchmark::DoNotOptimize(cipher);
  }
}
BENCHMARK(BM_DesText);

}  // namespace
