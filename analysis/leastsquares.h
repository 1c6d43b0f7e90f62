#pragma once
// What the analyses' least-squares fits share: the solver's settings and the error bars from the
// covariance of a fit. Only for the analyses' own sources, which link the solver.

#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

#include <ceres/ceres.h>

#include "analysis/thicknessfit.h"

namespace lamivex {

// Bounded Levenberg–Marquardt on one thread, silent, stopping only when noise-free data are met
// to the last digits the model can give or at the iteration limit.
ceres::Solver::Options LeastSquaresOptions(int maxIterations);

// Hands each iteration to report and stops the solver, keeping its best values, once cancel is set.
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
// An IterationSummary's iteration counts the same way, so a fit's progress ends on its count.
int StepsOf(const ceres::Solver::Summary& summary);

// How the solver ended, as a fit reports it.
FitEnd EndOf(const ceres::Solver::Summary& summary, const IterationWatch& watch);

// Beyond this the data cannot tell two parameters apart.
constexpr double kCorrelationLimit = 0.95;

struct Uncertainty {
    std::vector<double> sigma;  // ±1σ of each value; not a number when the covariance cannot be had
    std::vector<CorrelatedPair> correlated;  // pairs whose correlation exceeds kCorrelationLimit in magnitude
};

// ±1σ of the count values of the block from (JᵀJ)⁻¹ scaled by the residual variance
// 2·cost/(residuals − count), and the pairs the data cannot tell apart.
Uncertainty UncertaintyOf(ceres::Problem& problem, double* values, std::size_t count, double cost, int residuals);

}  // namespace lamivex
