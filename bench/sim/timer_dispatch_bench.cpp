// How fast the simulated desktop hands out timer events: the flies of an
// hour-long run are a hundred timers of 10 ms, 36 million events.
#include <benchmark/benchmark.h>

#include <chrono>
#include <queue>

#include "backends/sim/desktop.h"

namespace buzzmote::sim {
namespace {

class CountingSink final : public platform::EventSink {
 public:
  std::uint64_t timers = 0;
  void OnTimer(platform::TimerId, std::uint32_t) override { ++timers; }
  void OnSessionVisible(bool) override {}
  void OnFullScreen(int, bool) override {}
  void OnMouseMove(platform::WindowId) override {}
  void OnDoubleClick(platform::WindowId) override {}
  void OnClose(platform::WindowId) override {}
  void OnMessage(platform::WindowId, unsigned) override {}
  void OnQuit(int) override {}
  bool OnQueryEndSession() override { return true; }
  void OnEndSession(bool) override {}
  void OnTrayNotify(platform::WindowId, int) override {}
  void OnTrayMenuCommand(platform::WindowId, int) override {}
  void OnFormShown(platform::WindowId, bool) override {}
  void OnControlInput(platform::WindowId, int, const platform::ControlInput&) override {}
  bool OnControlChar(platform::WindowId, int, char32_t) override { return true; }
  void OnSessionRequest(const platform::SessionRequest&) override {}
  void OnTaskbarCreated() override {}
};

// One event a step, through the program's own message loop call.
void BM_TimerEvents(benchmark::State& state) {
  Desktop desk;
  CountingSink sink;
  desk.SetEventSink(&sink);
  for (int i = 0; i < state.range(0); ++i)
    desk.SetTimer(10, 0);
  for (auto _ : state)
    desk.HandleMessage();
  benchmark::DoNotOptimize(sink.timers);
  state.SetItemsProcessed(static_cast<std::int64_t>(sink.timers));
}
BENCHMARK(BM_TimerEvents)->Arg(100)->Arg(1000);

// The same events against the floor of the work: a bare binary heap of
// (due, order) pairs, timed side by side in the same iterations. The
// counter `sim_over_heap` is how many times the desktop's dispatch costs
// that floor.
void BM_TimerEventsAgainstBareHeap(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  constexpr int kTimers = 100;
  constexpr int kBatch = 10000;
  Desktop desk;
  CountingSink sink;
  desk.SetEventSink(&sink);
  using Entry = std::pair<std::int64_t, std::uint64_t>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> heap;
  for (int i = 0; i < kTimers; ++i) {
    desk.SetTimer(10, 0);
    heap.push({10, static_cast<std::uint64_t>(i)});
  }
  Clock::duration simTime{}, heapTime{};
  std::uint64_t sum = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i)
      desk.HandleMessage();
    auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      Entry e = heap.top();
      heap.pop();
      sum += e.second;
      heap.push({e.first + 10, e.second});
    }
    auto t2 = Clock::now();
    simTime += t1 - t0;
    heapTime += t2 - t1;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.counters["sim_events_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBatch /
                         std::chrono::duration<double>(simTime).count());
  state.counters["sim_over_heap"] = std::chrono::duration<double>(simTime).count() /
                                    std::chrono::duration<double>(heapTime).count();
}
BENCHMARK(BM_TimerEventsAgainstBareHeap);

}  // namespace
}  // namespace buzzmote::sim
