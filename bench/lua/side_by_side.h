#pragma once
// One benchmark that runs our form and the bare form of the same work in turn.
#include <benchmark/benchmark.h>

#include <chrono>

namespace benchsupport {

// Runs `ours` and `bare` in turn on every iteration, each timed on its own, and reports both and
// their ratio: load on a busy machine falls on both alike, so the ratio stays steady where two
// separate benchmarks drift apart.
template <class Ours, class Bare>
void SideBySide(benchmark::State& state, Ours&& ours, Bare&& bare, int repeat) {
  using Clock = std::chrono::steady_clock;
  Clock::duration oursTime{}, bareTime{};
  auto timed = [&](auto& work) {
    const auto start = Clock::now();
    for (int i = 0; i < repeat; ++i) work();
    return Clock::now() - start;
  };
  bool oursFirst = true;
  for (auto _ : state) {
    // Alternating which goes first keeps the caches each finds from favouring one.
    if (oursFirst) {
      oursTime += timed(ours);
      bareTime += timed(bare);
    } else {
      bareTime += timed(bare);
      oursTime += timed(ours);
    }
    oursFirst = !oursFirst;
  }
  const double calls = static_cast<double>(state.iterations()) * repeat;
  state.counters["ours_ns"] = std::chrono::duration<double, std::nano>(oursTime).count() / calls;
  state.counters["bare_ns"] = std::chrono::duration<double, std::nano>(bareTime).count() / calls;
  state.counters["ratio"] =
      std::chrono::duration<double>(oursTime).count() / std::chrono::duration<double>(bareTime).count();
}

}  // namespace benchsupport
