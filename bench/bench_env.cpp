// The envelope of 10^7 points against a plain min/max loop over the same
// array, in the same run: the "not >=" tests must cost no more than plain
// minima and maxima.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "geometry/env.h"

namespace {

// The array is filled on the first call, before either timed loop starts. Both benchmarks share
// it, so they run over the very same points, and the fixed seed repeats them in every run.
const std::vector<PuntXY>& Punts()
{
    static const std::vector<PuntXY> punts = [] {
        std::mt19937_64 gen(42);
        std::uniform_real_distribution<double> d(-1e6, 1e6);
        std::vector<PuntXY> p(10'000'000);
        for (PuntXY& q : p)
            q = {d(gen), d(gen)};
        return p;
    }();
    return punts;
}

void MinMaxSimple(benchmark::State& estat)
{
    const std::vector<PuntXY>& p = Punts();
    for (auto _ : estat) {
        // The first point seeds all four limits, so the loop starts at 1; the array must not be
        // empty.
        double min_x = p[0].x, max_x = p[0].x, min_y = p[0].y, max_y = p[0].y;
        for (size_t i = 1; i < p.size(); ++i) {
            min_x = std::min(min_x, p[i].x);
            max_x = std::max(max_x, p[i].x);
            min_y = std::min(min_y, p[i].y);
            max_y = std::max(max_y, p[i].y);
        }
        // The sum uses all four limits, so the compiler can discard none of them.
        benchmark::DoNotOptimize(min_x + max_x + min_y + max_y);
    }
    estat.SetItemsProcessed(estat.iterations() * static_cast<int64_t>(p.size()));
}
BENCHMARK(MinMaxSimple)->Unit(benchmark::kMillisecond);

void EnvolupantDe10M(benchmark::State& estat)
{
    const std::vector<PuntXY>& p = Punts();
    for (auto _ : estat) {
        // A new envelope in each iteration, so that no limits carry over from the one before.
        Envolupant e;
        benchmark::DoNotOptimize(EnvolupantDePunts(p.data(), static_cast<uint32_t>(p.size()), e));
        benchmark::DoNotOptimize(e);
    }
    estat.SetItemsProcessed(estat.iterations() * static_cast<int64_t>(p.size()));
}
BENCHMARK(EnvolupantDe10M)->Unit(benchmark::kMillisecond);

}  // namespace
