#pragma once
// Monte Carlo tolerance analysis: how the spectrum of a design spreads when every layer is
// deposited with random and systematic thickness errors, as percentile bands over the design's
// points, and the share of trials that meet a target.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/model.h"
#include "files/targetfile.h"  // TargetQuantity

namespace lamivex {

inline constexpr int kMaxToleranceTrials = 100000;

enum class ScatterUnit {
    Nanometre,  // the standard deviation of a layer's error in nm
    Percent,    // in % of the layer's thickness
};

// The deposition scatter of one material of the design.
struct MaterialScatter {
    double random = 0;             // standard deviation of each layer's own error, in the settings' unit
    double systematicPercent = 0;  // standard deviation, in %, of a factor shared by all its layers in a trial
};

enum class TargetBound { Minimum, Maximum };

// A trial meets the target when the quantity at every point from fromNm to toNm is at least
// (Minimum) or at most (Maximum) value, a fraction. The range must lie within the design's points
// and hold at least one of them (TargetProblem); otherwise there is no yield.
struct ToleranceTarget {
    double fromNm = 0;
    double toNm = 0;
    TargetQuantity quantity = TargetQuantity::T;
    TargetBound bound = TargetBound::Minimum;
    double value = 0;
};

struct ToleranceSettings {
    ScatterUnit randomUnit = ScatterUnit::Nanometre;
    std::vector<MaterialScatter> materials;  // by the design's material index; a missing one has no scatter
    int trials = 1000;
    std::uint64_t seed = 1;
    std::optional<ToleranceTarget> target;
    unsigned threads = 0;  // 0: one per core; the result is the same for any number
    // The T and R values of every trial are kept for as many points at a time as this allows (128 MB
    // by default); a longer grid is done in blocks of points, each running every trial again.
    std::size_t keptValues = std::size_t{1} << 24;
};

// 5th, 50th and 95th percentiles at every point of the design.
struct PercentileBand {
    std::vector<double> p5;
    std::vector<double> p50;
    std::vector<double> p95;
};

struct ToleranceResult {
    std::vector<double> wavelength;
    PercentileBand T;
    PercentileBand R;
    int trials = 0;
    std::optional<double> yield;  // with a target: the fraction of trials that meet it
};

// How a caller follows and stops a run. The flag is looked at after every trial and between the
// points of the percentiles.
struct ToleranceControl {
    const std::atomic<bool>* cancel = nullptr;
    // Called from the worker threads, a few hundred times a run at most, with the fraction done.
    std::function<void(double)> progress;
};

// Why a target cannot give a yield on the design's points: its band reaches beyond them, or holds
// none of them. Nothing when it can.
std::optional<std::string> TargetProblem(const Design& design, const ToleranceTarget& target);

// Runs settings.trials trials of design (kMaxToleranceTrials at most). In each, every material
// draws a factor 1 + f with f normal of deviation systematicPercent / 100, every layer an error e
// normal of deviation random (nm, or % of its thickness), and the layer is d·(1 + f) + e thick, but
// never less than 0. Each trial draws from its own stream seeded from (seed, trial number), so the
// result depends on the seed alone. The p-th percentile of the N values at a point is taken
// between the sorted values x[0] ≤ … ≤ x[N−1] at rank h = p/100·(N − 1):
// x[⌊h⌋] + (h − ⌊h⌋)·(x[⌊h⌋+1] − x[⌊h⌋]). No value when cancelled or with no trial to run.
std::optional<ToleranceResult> RunTolerance(const Design& design, const ToleranceSettings& settings,
                                            const ToleranceControl& control = {});

}  // namespace lamivex
