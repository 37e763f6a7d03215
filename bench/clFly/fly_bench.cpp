// DrawFly and whole flies on the simulated desktop, each measured both ways
// in one run and reported as ratios at the end:
//   - a draw that decodes and premultiplies every time, against one that keeps
//     what it decoded;
//   - a kept sprite found by the slot the fly carries, against by its name;
//   - 99 flies ticking on the virtual clock, with either presenter;
//   - one virtual hour of 99 flies, in wall seconds.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "backends/sim/desktop.h"
#include "core/clFly/fly_form.h"
#include "core/clFly/sprite_presenter.h"
#include "core/component/application.h"
#include "core/component/form.h"
#include "core/component/timer.h"

namespace {

using buzzmote::Application;
using buzzmote::Form;
using buzzmote::clFly::FlySettings;
using buzzmote::clFly::SpritePresenter;
using buzzmote::clFly::TFlyForm;
namespace platform = buzzmote::platform;

class FlyAway final : public FlySettings {
 public:
  bool FlyFromCursor() const override { return true; }
};

constexpr platform::FormLayout kMainLayout{.name = "frmMain",
                                           .caption = "Buzzmote",
                                           .position = {0, 0},
                                           .clientSize = {300, 200},
                                           .icon = {},
                                           .controls = {},
                                           .stepUpName = {},
                                           .stepDownName = {}};

// The program's objects on a simulated desktop, flies counted as they tick.
struct World {
  explicit World(SpritePresenter::Keep keep) : presenter(desk, keep), app(desk) {
    app.SetTitle("Buzzmote");
    new Form(app, &app, platform::WindowKind::MainForm, &kMainLayout);
  }
  // One virtual millisecond apart: flies made in the same millisecond may
  // draw the same name, and that clash is an error.
  TFlyForm* AddCountedFly() {
    desk.RunFor(1);
    TFlyForm* fly = TFlyForm::Create(app, presenter, settings);
    fly->SetTopmost(true);
    fly->Timer->SetOnTimer([this, fly] {
      ++ticks;
      fly->FlyTimer();
    });
    return fly;
  }

  buzzmote::sim::Desktop desk;
  SpritePresenter presenter;
  FlyAway settings;
  Application app;
  std::int64_t ticks = 0;
};

SpritePresenter::Keep KeepOf(const benchmark::State& state) {
  return state.range(0) ? SpritePresenter::Keep::DecodedSprites : SpritePresenter::Keep::Nothing;
}

std::vector<std::string> CrawlSprites() {
  std::vector<std::string> names;
  for (int h = 1; h <= 8; ++h)
    for (int f = 1; f <= 6; ++f)
      names.push_back(std::to_string(h) + "_" + std::to_string(f));
  return names;
}

void BM_DrawFly(benchmark::State& state) {
  World world(KeepOf(state));
  TFlyForm* fly = TFlyForm::Create(world.app, world.presenter, world.settings);
  const auto names = CrawlSprites();
  std::size_t i = 0;
  for (auto _ : state) {
    fly->Sprite = names[i++ % names.size()];
    fly->DrawFly();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawFly)->ArgName("keep")->Arg(0)->Arg(1);

// A kept sprite, found by the slot the tick gives it or by its name alone.
void BM_LoadKept(benchmark::State& state) {
  buzzmote::sim::Desktop desk;
  SpritePresenter presenter(desk);
  const auto names = CrawlSprites();
  std::vector<int> slots;
  for (const std::string& name : names) {
    slots.push_back(state.range(0) ? static_cast<int>(slots.size()) : -1);
    presenter.Acquire().Load(name, slots.back());
  }
  std::size_t i = 0;
  for (auto _ : state) {
    const std::size_t k = i++ % names.size();
    SpritePresenter::Lease lease = presenter.Acquire();
    benchmark::DoNotOptimize(lease.Load(names[k], slots[k]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoadKept)->ArgName("slot")->Arg(0)->Arg(1);

// Ticks per wall second: each iteration is one virtual second of 99 flies.
void BM_99Flies(benchmark::State& state) {
  World world(KeepOf(state));
  for (int i = 0; i < 99; ++i)
    world.AddCountedFly();
  world.desk.RunFor(10000);  // past the first pauses
  world.ticks = 0;
  for (auto _ : state)
    world.desk.RunFor(1000);
  state.counters["ticks"] =
      benchmark::Counter(static_cast<double>(world.ticks), benchmark::Counter::kIsRate);
  state.counters["ticks_per_virtual_s"] =
      static_cast<double>(world.ticks) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_99Flies)->ArgName("keep")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_OneVirtualHourOf99Flies(benchmark::State& state) {
  for (auto _ : state) {
    World world(SpritePresenter::Keep::DecodedSprites);
    for (int i = 0; i < 99; ++i)
      world.AddCountedFly();
    world.desk.RunFor(3600 * 1000);
    state.counters["ticks"] = static_cast<double>(world.ticks);
  }
}
BENCHMARK(BM_OneVirtualHourOf99Flies)->Iterations(1)->Unit(benchmark::kSecond);

// Keeps every run's figures, then prints the ratios of the pairs.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      seconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
      if (auto it = run.counters.find("ticks"); it != run.counters.end()) {
        rates_[run.benchmark_name()] = it->second.value;
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nSide by side, this run:\n");
    Ratio("DrawFly, decoding every time / keeping decoded sprites (time per draw)", seconds_,
          "BM_DrawFly/keep:0", "BM_DrawFly/keep:1");
    Ratio("a kept sprite, by name / by slot (time per load)", seconds_, "BM_LoadKept/slot:0",
          "BM_LoadKept/slot:1");
    Ratio("99 flies, ticks per wall second, keeping / decoding every time", rates_,
          "BM_99Flies/keep:1", "BM_99Flies/keep:0");
    if (auto it = seconds_.find("BM_OneVirtualHourOf99Flies/iterations:1"); it != seconds_.end()) {
      std::printf("  one virtual hour of 99 flies: %.1f wall seconds (%.0f virtual s per wall s)\n",
                  it->second, 3600 / it->second);
    }
  }

 private:
  static void Ratio(const char* what, const std::map<std::string, double>& values,
                    const std::string& a, const std::string& b) {
    auto x = values.find(a);
    auto y = values.find(b);
    if (x == values.end() || y == values.end() || y->second == 0) return;
    std::printf("  %s: %.1fx\n", what, x->second / y->second);
  }

  std::map<std::string, double> seconds_;
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
