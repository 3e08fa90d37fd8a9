// Synthesis of the scene's sounds: every cue in one pass, and each cue alone. A pass over all twelve
// takes about 42 ms on one core here (gift, freeze and sleigh about 10 ms each); past 100 ms it is
// flagged as an error.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "sound/WinterWave.h"

namespace {

using kestrove::WinterWave;

void BM_SoundAllCues(benchmark::State& state) {
    double slowest = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::size_t bytes = 0;
        for (auto key : WinterWave::cues) bytes += WinterWave::render(key)->size();
        benchmark::DoNotOptimize(bytes);
        slowest = std::max(slowest,
                           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["slowest_ms"] = slowest * 1000;
    if (slowest > 0.1) state.SkipWithError("synthesising every cue took over 100 ms");
}
BENCHMARK(BM_SoundAllCues)->Unit(benchmark::kMillisecond);

void BM_SoundCue(benchmark::State& state) {
    const auto key = WinterWave::cues[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(std::string(key));
    for (auto _ : state) benchmark::DoNotOptimize(WinterWave::render(key));
}
BENCHMARK(BM_SoundCue)
    ->DenseRange(0, static_cast<int>(WinterWave::cues.size()) - 1)
    ->Unit(benchmark::kMillisecond);

} // namespace
