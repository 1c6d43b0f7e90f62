// The quantities of a 999-layer stack at 3000 points (r and t with their phase, group delay and GDD,
// the materials dispersing) beside one simulation run of the same design, both on the worker pool;
// then the field of the same stack at one wavelength every nanometre of depth.

#include <benchmark/benchmark.h>

#include "bench_stack.h"
#include "engine/insidestack.h"

namespace {

using namespace lamivex;

constexpr int kLayers = 999;
constexpr int kPoints = 3000;

// dn/dλ of the bench's materials from their formulas, over a nanometre.
DesignDispersion DispersionOf(const Design& design)
{
    DesignDispersion dispersion;
    const auto slopes = [&](double (*n)(double)) {
        IndexOnPoints s;
        for (const double w : design.wavelength) {
            s.n.push_back(n(w + 0.5) - n(w - 0.5));
            s.k.push_back(0);
        }
        return s;
    };
    dispersion.materials = {slopes(HighN), slopes(LowN)};
    dispersion.substrate = slopes(SubstrateN);
    return dispersion;
}

void SimulationRun(benchmark::State& state)
{
    const Design design = BenchStack(kLayers, kPoints);
    for (auto _ : state) benchmark::DoNotOptimize(Simulate(design).R.back());
}

void PhaseGroupDelayAndDispersion(benchmark::State& state)
{
    const Design design = BenchStack(kLayers, kPoints);
    const DesignDispersion dispersion = DispersionOf(design);
    for (auto _ : state) benchmark::DoNotOptimize(QuantitiesOf(design, dispersion).lights[0].gddR.back());
}

void FieldEveryNanometre(benchmark::State& state)
{
    Design design = BenchStack(kLayers, 2);
    design.wavelength.resize(1);
    for (auto _ : state) {
        const std::vector<DepthSample> samples = SampledDepths(design, 1);
        benchmark::DoNotOptimize(FieldOf(design, samples).E2.back());
        state.counters["depths"] = static_cast<double>(samples.size());
    }
}

BENCHMARK(SimulationRun)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PhaseGroupDelayAndDispersion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FieldEveryNanometre)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
