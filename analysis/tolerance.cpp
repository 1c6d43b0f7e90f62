#include "analysis/tolerance.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>

#include "engine/text.h"

namespace lamivex {

namespace {

// Trials a thread takes at a time: enough to make the shared counter cheap, few enough to share
// the last ones out evenly.
constexpr int kTrialsPerTask = 8;

std::uint64_t SplitMix(std::uint64_t z)
{
    z *= 0x9E3779B97F4A7C15u;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

// A trial's own stream of random bits: SplitMix64 from a start drawn from the seed and the trial's
// number. Unlike the library's engines it costs nothing to start, which matters at one per trial.
class TrialStream {
public:
    using result_type = std::uint64_t;
    TrialStream(std::uint64_t seed, int trial) : state_(SplitMix(SplitMix(seed) ^ static_cast<std::uint64_t>(trial))) {}
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return ~result_type{0}; }
    result_type operator()() { return SplitMix(state_++); }

private:
    std::uint64_t state_;
};

// What one thread keeps from trial to trial, so that a trial allocates nothing.
struct Worker {
    Design design;              // the nominal design, whose thicknesses every trial overwrites
    std::vector<double> factor;  // each material's systematic factor in the current trial
    std::vector<double> T;
    std::vector<double> R;
    ModelScratch scratch;
};

void DrawThicknesses(const Design& nominal, const ToleranceSettings& settings, int trial, Worker& worker)
{
    TrialStream stream(settings.seed, trial);
    std::normal_distribution<double> normal;
    const auto scatterOf = [&](std::size_t material) {
        return material < settings.materials.size() ? settings.materials[material] : MaterialScatter{};
    };
    // Every deviate is drawn even where the deviation is 0, so changing one material's scatter
    // leaves every other material's errors as they were.
    for (std::size_t m = 0; m < worker.factor.size(); ++m)
        worker.factor[m] = 1 + normal(stream) * scatterOf(m).systematicPercent / 100;
    for (std::size_t j = 0; j < nominal.layers.size(); ++j) {
        const DesignLayer& layer = nominal.layers[j];
        const double random = scatterOf(layer.material).random;
        const double sigma = settings.randomUnit == ScatterUnit::Percent ? random / 100 * layer.thickness : random;
        worker.design.layers[j].thickness =
            std::max(0.0, layer.thickness * worker.factor[layer.material] + normal(stream) * sigma);
    }
}

bool MeetsTarget(const ToleranceTarget& target, const double* wavelength, const double* T, const double* R,
                 Integer count)
{
    const double* values = target.quantity == TargetQuantity::T ? T : R;
    for (Integer i = 0; i < count; ++i) {
        if (wavelength[i] < target.fromNm || wavelength[i] > target.toNm) continue;
        if (target.bound == TargetBound::Minimum ? values[i] < target.value : values[i] > target.value) return false;
    }
    return true;
}

// The 5th, 50th and 95th percentiles of values, which it reorders.
void Percentiles(double* values, int count, PercentileBand& band, std::size_t point)
{
    double* const end = values + count;
    double* sortedUpTo = values;  // every value from here on is at least each value before it
    const auto at = [&](double p) {
        const double h = p / 100 * (count - 1);
        const auto low = static_cast<std::ptrdiff_t>(std::floor(h));
        // With few trials two percentiles can share a rank, already in place.
        if (values + low >= sortedUpTo) std::nth_element(sortedUpTo, values + low, end);
        sortedUpTo = values + low + 1;
        if (sortedUpTo == end) return values[low];
        const double next = *std::min_element(sortedUpTo, end);
        return values[low] + (h - static_cast<double>(low)) * (next - values[low]);
    };
    band.p5[point] = at(5);
    band.p50[point] = at(50);
    band.p95[point] = at(95);
}

template <typename Work>
void OnThreads(unsigned threads, Work work)
{
    std::vector<std::jthread> running;
    running.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) running.emplace_back(work, t);
}

}  // namespace

std::optional<std::string> TargetProblem(const Design& design, const ToleranceTarget& target)
{
    if (design.wavelength.empty()) return std::nullopt;
    const auto [shortest, longest] = std::minmax_element(design.wavelength.begin(), design.wavelength.end());
    const std::string grid = NumberText(*shortest) + "〜" + NumberText(*longest) + " nm";
    if (target.fromNm < *shortest || target.toNm > *longest)
        return "目標の波長範囲が計算範囲(" + grid + ")の外にはみ出しています。計算範囲の中で指定してください。";
    if (std::none_of(design.wavelength.begin(), design.wavelength.end(),
                     [&](double w) { return target.fromNm <= w && w <= target.toNm; }))
        return "目標の波長範囲に計算点がありません。範囲を広げてください。";
    return std::nullopt;
}

std::optional<ToleranceResult> RunTolerance(const Design& design, const ToleranceSettings& settings,
                                            const ToleranceControl& control)
{
    const int trials = std::min(settings.trials, kMaxToleranceTrials);
    if (trials <= 0) return std::nullopt;
    const Integer points = design.points();
    constexpr Integer G = kStackKernelGroup;
    const auto trialCount = static_cast<std::size_t>(trials);
    const Integer blockPoints = std::clamp<Integer>(static_cast<Integer>(settings.keptValues / (2 * trialCount)) / G * G, G,
                                                    std::max<Integer>(G, (points + G - 1) / G * G));
    const unsigned threads = std::clamp<unsigned>(
        settings.threads ? settings.threads : std::thread::hardware_concurrency(), 1,
        static_cast<unsigned>((trials + kTrialsPerTask - 1) / kTrialsPerTask));

    ToleranceResult result;
    result.wavelength = design.wavelength;
    result.trials = trials;
    for (PercentileBand* band : {&result.T, &result.R})
        for (std::vector<double>* p : {&band->p5, &band->p50, &band->p95}) p->resize(design.wavelength.size());

    // The value of trial t at the block's i-th point is at [i·trials + t], so each point's values
    // lie together for the percentiles.
    const auto kept = static_cast<std::size_t>(std::min(blockPoints, points)) * trialCount;
    std::vector<double> allT(kept), allR(kept);
    std::vector<char> meets(trialCount, 1);
    std::vector<Worker> workers(threads);
    for (Worker& w : workers) {
        w.design = design;
        w.factor.resize(design.materials.size());
        w.T.resize(static_cast<std::size_t>(blockPoints));
        w.R.resize(static_cast<std::size_t>(blockPoints));
    }

    const long tasksPerBlock = (trials + kTrialsPerTask - 1) / kTrialsPerTask;
    const long totalTasks = tasksPerBlock * std::max<Integer>(1, (points + blockPoints - 1) / blockPoints);
    std::atomic<long> tasksDone{0};
    const auto cancelled = [&] { return control.cancel && control.cancel->load(std::memory_order_relaxed); };
    const auto taskDone = [&] {
        const long done = tasksDone.fetch_add(1) + 1;
        // About two hundred reports a run, whatever its size.
        if (control.progress && done * 200 / totalTasks != (done - 1) * 200 / totalTasks)
            control.progress(static_cast<double>(done) / static_cast<double>(totalTasks));
    };

    Integer begin = 0;
    do {
        const Integer end = std::min(begin + blockPoints, points);
        const auto count = static_cast<std::size_t>(end - begin);
        std::atomic<int> nextTrial{0};
        OnThreads(threads, [&](unsigned thread) {
            Worker& w = workers[thread];
            for (int first; !cancelled() && (first = nextTrial.fetch_add(kTrialsPerTask)) < trials;) {
                // A stop is looked at after every trial: one trial of a long stack on a long grid
                // takes tens of milliseconds.
                for (int t = first; t < std::min(first + kTrialsPerTask, trials) && !cancelled(); ++t) {
                    DrawThicknesses(design, settings, t, w);
                    Simulate(w.design, {begin, end}, w.T.data(), w.R.data(), w.scratch);
                    for (std::size_t i = 0; i < count; ++i) {
                        allT[i * trialCount + static_cast<std::size_t>(t)] = w.T[i];
                        allR[i * trialCount + static_cast<std::size_t>(t)] = w.R[i];
                    }
                    if (settings.target &&
                        !MeetsTarget(*settings.target, design.wavelength.data() + begin, w.T.data(), w.R.data(),
                                     end - begin))
                        meets[static_cast<std::size_t>(t)] = 0;
                }
                taskDone();
            }
        });
        if (cancelled()) return std::nullopt;

        std::atomic<std::size_t> nextPoint{0};
        OnThreads(threads, [&](unsigned) {
            for (std::size_t i; !cancelled() && (i = nextPoint.fetch_add(1)) < count;) {
                const auto point = static_cast<std::size_t>(begin) + i;
                Percentiles(allT.data() + i * trialCount, trials, result.T, point);
                Percentiles(allR.data() + i * trialCount, trials, result.R, point);
            }
        });
        if (cancelled()) return std::nullopt;
        begin = end;
    } while (begin < points);

    if (settings.target && !TargetProblem(design, *settings.target))
        result.yield = static_cast<double>(std::count(meets.begin(), meets.end(), 1)) / static_cast<double>(trials);
    return result;
}

}  // namespace lamivex
