#pragma once
// What the analyses' least-squares fits share: the solver's settings, a bounded solve that holds
// parameters pressed onto their bounds and keeps its best values when stopped, the error bars from
// the Jacobian of a fit, and the verdict of a fit against the noise of the measurement. Only for
// the analyses' own sources, which link the solver.

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <ceres/ceres.h>

#include "analysis/thicknessfit.h"

namespace lamivex {

// Bounded Levenberg–Marquardt on one thread, silent, stopping only when noise-free data are met
// to the last digits the model can give or at the iteration limit.
ceres::Solver::Options LeastSquaresOptions(int maxIterations);

// The solver's own log lines would reach the batch tools' standard error beside their one-line
// messages; what they say, the result says.
void QuietSolverLog();

struct BoundedSolve {
    std::vector<bool> atBound;  // each value: held on a bound, where the optimum lies beyond
    int iterations = 0;         // steps over all the solves; iteration 0 is the start, not a step
    double initialCost = 0;     // half the sum of squares at the start
    FitEnd end = FitEnd::Converged;
};

// Each iteration's count over all the solves and its cost (half the sum of squares), with the
// values as they are then.
using SolveProgress = std::function<void(int iteration, double cost)>;

// Solves the problem, whose residual blocks all depend on `values`, between the bounds. A stop
// asked for through cancel ends the solve after the iteration under way, with the values it had
// reached; a failure puts the start back. The cost functions must not look at cancel: a failed
// evaluation makes the solver hand back its start.
BoundedSolve SolveWithinBounds(ceres::Problem& problem, std::vector<double>& values, const std::vector<double>& lower,
                               const std::vector<double>& upper, int maxIterations, const std::atomic<bool>* cancel,
                               const SolveProgress& progress);

// For a solve of its own, without bounds to hold: hands each iteration to report and stops the
// solver, keeping its values, once cancel is set.
class IterationWatch final : public ceres::IterationCallback {
public:
    IterationWatch(const std::atomic<bool>* cancel, std::function<void(const ceres::IterationSummary&)> report)
        : cancel_(cancel), report_(std::move(report))
    {
    }

    ceres::CallbackReturnType operator()(const ceres::IterationSummary& summary) override;

    bool cancelled() const { return cancelled_; }

private:
    const std::atomic<bool>* cancel_;
    std::function<void(const ceres::IterationSummary&)> report_;
    bool cancelled_ = false;
};

// The steps a solve took, as a fit counts its iterations: iteration 0 is the start, not a step.
int StepsOf(const ceres::Solver::Summary& summary);

// How a solve watched by watch ended.
FitEnd EndOf(const ceres::Solver::Summary& summary, const IterationWatch& watch);

// Beyond this the data cannot tell two parameters apart.
constexpr double kCorrelationLimit = 0.95;

struct Uncertainty {
    // ±1σ of each value; not a number for a held one, one the data cannot separate from others,
    // or all when the Jacobian cannot be had.
    std::vector<double> sigma;
    // Pairs of separable values whose correlation exceeds kCorrelationLimit in magnitude, strongest first.
    std::vector<CorrelatedPair> correlated;
    // Groups of values the data cannot tell apart at all: only a combination of each is determined.
    std::vector<std::vector<std::size_t>> inseparable;
};

// The error bars of the values not held, from the pseudo-inverse of JᵀJ at the values scaled by
// the residual variance 2·cost/(residuals − rank); the held ones stay where they are.
Uncertainty UncertaintyOf(ceres::Problem& problem, std::vector<double>& values, const std::vector<bool>& held,
                          double cost, int residuals);

// The noise of a measurement from the residuals of a fit, given as runs of runLength points in
// wavelength order (the T points, then the R points): the scatter of their second differences,
// which a smooth misfit hardly has. As fractions, as the residuals are, and never below 1e-5 (finer
// than any photometer measures), so that the last digits of a noise-free fit are not taken for it.
double NoiseOfResiduals(const std::vector<double>& residuals, std::size_t runLength);

// The line of a fit stopped by the user after the given iterations: how far it got.
std::string StopNote(int iterations);

// The line naming the values held on a bound.
std::string BoundNote(const std::string& names);

inline constexpr const char* kNoErrorsAfterStopNote = "中止したため、誤差は求めていません。";

// A fit whose RMS difference is more than this many times the noise of the measurement has not met it.
constexpr double kVerdictRatio = 3;

// The line that says a fit missed the noise (the RMS and the noise in one unit) and what to try;
// empty when it did not.
std::string VerdictNote(double rms, double noise, const std::string& remedies);

}  // namespace lamivex
