// Reading .reg text as it grows: one long value continued over many lines,
// many values in one key, many keys. Each family runs at doubling sizes, and
// the fitted growth is reported beside the times (linear: "N"; the square
// of the size: "N^2").
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "backends/common/reg_file.h"

namespace {

constexpr const char* kHead =
    "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\BuzzmotePro]\n";

// A binary value of `bytes` bytes, written as the editor writes it: 25 bytes
// to a line, each line but the last ending in a backslash.
std::string ContinuedValue(std::size_t bytes) {
  std::string text = std::string(kHead) + "\"Big\"=hex:";
  for (std::size_t i = 0; i < bytes; ++i) {
    text += "5a";
    if (i + 1 < bytes) text += (i % 25 == 24) ? ",\\\n  " : ",";
  }
  return text + "\n";
}

std::string ManyValues(std::size_t count) {
  std::string text = kHead;
  char line[64];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, "\"Value%zu\"=dword:%08zx\n", i, i);
    text += line;
  }
  return text;
}

std::string ManyKeys(std::size_t count) {
  std::string text = "Windows Registry Editor Version 5.00\n\n";
  char line[96];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, "[HKEY_CURRENT_USER\\Software\\Key%zu]\n\"v\"=dword:1\n\n", i);
    text += line;
  }
  return text;
}

template <std::string (*Make)(std::size_t)>
void Parse(benchmark::State& state) {
  const std::string text = Make(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto parsed = buzzmote::regfile::Parse(text);
    if (parsed.index() != 0) state.SkipWithError("not read");
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetComplexityN(static_cast<std::int64_t>(text.size()));
}

// Up to about 1 MiB of text, the most a settings file may hold.
BENCHMARK(Parse<ContinuedValue>)
    ->Name("ContinuedValue")
    ->RangeMultiplier(2)
    ->Range(1 << 12, 1 << 17)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(Parse<ManyValues>)
    ->Name("ManyValues")
    ->RangeMultiplier(2)
    ->Range(1 << 10, 1 << 15)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(Parse<ManyKeys>)
    ->Name("ManyKeys")
    ->RangeMultiplier(2)
    ->Range(1 << 9, 1 << 14)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();
