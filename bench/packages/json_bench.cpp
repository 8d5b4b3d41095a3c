// Reading and writing a typical reply model: an envelope around a list of 200 records.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/json/mapping.h"

namespace {

struct Goods {
  std::int64_t id = 0;
  std::string name;
  int count = 0;
  double price = 0;
  bool owned = false;
};
// Boost.Describe knows only the members named here, so a new field has to be added to this list
// too. The empty first list says there are no base classes.
BOOST_DESCRIBE_STRUCT(Goods, (), (id, name, count, price, owned))

struct GoodsList {
  std::vector<Goods> list;
  platform::json::OrderedMap<std::string, std::string> tags;
};
BOOST_DESCRIBE_STRUCT(GoodsList, (), (list, tags))

struct GoodsReply {
  int resultcode = 0;
  std::string message;
  GoodsList result;
};
BOOST_DESCRIBE_STRUCT(GoodsReply, (), (resultcode, message, result))

std::string sampleText() {
  GoodsReply reply;
  reply.resultcode = 1;
  reply.message = "ok";
  for (int i = 0; i < 200; ++i) {
    // For i = 3 this gives id 1000000000003, which needs more than 32 bits, a price of 3.75 and
    // owned false.
    reply.result.list.push_back(Goods{1'000'000'000'000LL + i, "goods item " + std::to_string(i), i, i * 1.25, i % 2 == 0});
    reply.result.tags.set("tag" + std::to_string(i), "value");
  }
  return platform::json::write(reply);
}

void BM_ReadReplyModel(benchmark::State& state) {
  // Built once outside the loop, so only parsing is timed.
  const std::string text = sampleText();
  for (auto _ : state) {
    auto reply = platform::json::read<GoodsReply>(text);
    benchmark::DoNotOptimize(reply);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadReplyModel);

void BM_WriteReplyModel(benchmark::State& state) {
  // The model is parsed from the sample text once, before timing starts, so the loop measures
  // writing alone.
  const auto reply = platform::json::read<GoodsReply>(sampleText());
  for (auto _ : state) {
    std::string text = platform::json::write(*reply);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_WriteReplyModel);

}  // namespace
