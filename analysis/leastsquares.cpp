#include "analysis/leastsquares.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <Eigen/Dense>
#include <glog/logging.h>

#include "engine/text.h"

namespace lamivex {

namespace {

bool OnBound(double value, double bound) { return std::abs(value - bound) <= 1e-12 * (1 + std::abs(bound)); }

// Reports each iteration and ends a solve through the solver's own callback, which keeps the values
// reached: on a request to stop, and when a free value comes to a bound where its gradient has not
// been looked at, so that the caller can hold it there if the optimum lies beyond.
class BoundWatch final : public ceres::IterationCallback {
public:
    BoundWatch(const std::vector<double>& values, const std::vector<double>& lower, const std::vector<double>& upper,
               const std::atomic<bool>* cancel, const SolveProgress& progress)
        : values_(values), lower_(lower), upper_(upper), cancel_(cancel), progress_(progress)
    {
    }

    // Iterations of the solves before this one, so that the count goes on across them.
    void continueFrom(int iterations) { before_ = iterations; }

    // The values on a bound whose gradient has been looked at there, and those held on one: a
    // solve goes on while they stay where they are.
    void lookedAt(std::vector<double> values, std::vector<int> pinned)
    {
        lookedAt_ = std::move(values);
        pinned_ = std::move(pinned);
    }

    ceres::CallbackReturnType operator()(const ceres::IterationSummary& summary) override
    {
        // Iteration 0 of a later solve is where the one before it ended: reported already.
        if (progress_ && (summary.iteration > 0 || before_ == 0)) progress_(before_ + summary.iteration, summary.cost);
        return cancelled() || reachedBound() ? ceres::SOLVER_TERMINATE_SUCCESSFULLY : ceres::SOLVER_CONTINUE;
    }

    bool reachedBound() const
    {
        for (std::size_t p = 0; p < values_.size(); ++p) {
            if (std::find(pinned_.begin(), pinned_.end(), static_cast<int>(p)) != pinned_.end()) continue;
            const bool onBound = OnBound(values_[p], lower_[p]) || OnBound(values_[p], upper_[p]);
            if (onBound && (lookedAt_.empty() || lookedAt_[p] != values_[p])) return true;
        }
        return false;
    }

    bool cancelled() const { return cancel_ != nullptr && cancel_->load(); }

private:
    const std::vector<double>& values_;
    const std::vector<double>& lower_;
    const std::vector<double>& upper_;
    const std::atomic<bool>* cancel_;
    const SolveProgress& progress_;
    int before_ = 0;
    std::vector<double> lookedAt_;
    std::vector<int> pinned_;
};

// Values held on a bound: those whose gradient there points out of the box, where the constrained
// optimum lies against the bound.
std::vector<int> PinnedOnBounds(const std::vector<double>& values, const std::vector<double>& lower,
                                const std::vector<double>& upper, const std::vector<double>& gradient)
{
    std::vector<int> pinned;
    for (std::size_t p = 0; p < values.size(); ++p) {
        if ((OnBound(values[p], lower[p]) && gradient[p] > 0) || (OnBound(values[p], upper[p]) && gradient[p] < 0)) {
            pinned.push_back(static_cast<int>(p));
        }
    }
    return pinned;
}

}  // namespace

int StepsOf(const ceres::Solver::Summary& summary)
{
    return std::max(0, static_cast<int>(summary.iterations.size()) - 1);
}

ceres::CallbackReturnType IterationWatch::operator()(const ceres::IterationSummary& summary)
{
    if (report_) report_(summary);
    const bool stop = cancel_ != nullptr && cancel_->load();
    cancelled_ = cancelled_ || stop;
    return stop ? ceres::SOLVER_TERMINATE_SUCCESSFULLY : ceres::SOLVER_CONTINUE;
}

FitEnd EndOf(const ceres::Solver::Summary& summary, const IterationWatch& watch)
{
    if (watch.cancelled()) return FitEnd::Cancelled;
    if (summary.termination_type == ceres::NO_CONVERGENCE) return FitEnd::IterationLimit;
    if (summary.termination_type != ceres::CONVERGENCE) return FitEnd::Failed;
    return FitEnd::Converged;
}

ceres::Solver::Options LeastSquaresOptions(int maxIterations)
{
    ceres::Solver::Options options;
    options.minimizer_type = ceres::TRUST_REGION;
    options.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
    options.linear_solver_type = ceres::DENSE_QR;
    options.max_num_iterations = maxIterations;
    // Noise-free data are met to the last digits the model can give.
    options.function_tolerance = 1e-14;
    options.gradient_tolerance = 1e-16;
    options.parameter_tolerance = 1e-12;
    options.logging_type = ceres::SILENT;
    options.num_threads = 1;
    options.update_state_every_iteration = true;
    return options;
}

void QuietSolverLog()
{
    static const bool quiet = [] {
        FLAGS_minloglevel = google::GLOG_FATAL;
        FLAGS_stderrthreshold = google::GLOG_FATAL;
        FLAGS_logtostderr = false;
        return true;
    }();
    (void)quiet;
}

BoundedSolve SolveWithinBounds(ceres::Problem& problem, std::vector<double>& values, const std::vector<double>& lower,
                               const std::vector<double>& upper, int maxIterations, const std::atomic<bool>* cancel,
                               const SolveProgress& progress)
{
    QuietSolverLog();
    const std::vector<double> start = values;
    for (std::size_t p = 0; p < values.size(); ++p) {
        problem.SetParameterLowerBound(values.data(), static_cast<int>(p), lower[p]);
        problem.SetParameterUpperBound(values.data(), static_cast<int>(p), upper[p]);
    }
    ceres::Solver::Options options = LeastSquaresOptions(maxIterations);
    // A cautious first step once there are several values: with the solver's default radius the
    // first steps are nearly plain Gauss-Newton and often jump from a start a few percent off into
    // the basin of a worse fringe order. Measured in fit_truth_bench (stacks of 4 to 20 layers,
    // starts 2-8 % off), a radius of 0.3 in the scaled parameters reaches the truth about twice as
    // often as the default; in characterise_bench (a Tauc–Lorentz film and its thickness, starts
    // 5 % off, 0.2 % noise) 43 of 60 fits reach it against 38, in two thirds of the iterations; with
    // one or two values the default step is the surer one.
    if (values.size() >= 3) options.initial_trust_region_radius = 0.3;
    BoundWatch watch(values, lower, upper, cancel, progress);
    options.callbacks.push_back(&watch);

    // The solver handles bounds by projecting its steps, which crawls once a value sits on a bound
    // with the optimum beyond it. So a solve stops when a value comes to a bound, and the gradient
    // is looked at: the values it presses against their bounds are held there and the rest solved
    // again, until a solve converges with the held set unchanged.
    BoundedSolve result;
    result.atBound.assign(values.size(), false);
    const int maxSolves = 2 * static_cast<int>(values.size()) + 4;
    std::vector<int> pinned;
    ceres::Solver::Summary summary;
    const bool startEvaluates =
        problem.Evaluate(ceres::Problem::EvaluateOptions(), &result.initialCost, nullptr, nullptr, nullptr);
    bool converged = false;
    for (int solve = 0; startEvaluates && !converged && solve < maxSolves; ++solve) {
        problem.SetManifold(values.data(),
                            pinned.empty() ? nullptr : new ceres::SubsetManifold(static_cast<int>(values.size()), pinned));
        options.max_num_iterations = maxIterations - result.iterations;
        watch.continueFrom(result.iterations);
        if (pinned.size() < values.size()) {
            ceres::Solve(options, &problem, &summary);
            result.iterations += StepsOf(summary);
        } else {
            summary.termination_type = ceres::CONVERGENCE;
        }
        problem.SetManifold(values.data(), nullptr);
        const bool stoppedAtBound = summary.termination_type == ceres::USER_SUCCESS;
        if (watch.cancelled() || (summary.termination_type != ceres::CONVERGENCE && !stoppedAtBound)) break;
        std::vector<double> gradient;
        double cost = 0;
        if (!problem.Evaluate(ceres::Problem::EvaluateOptions(), &cost, nullptr, &gradient, nullptr)) break;
        const std::vector<int> nowPinned = PinnedOnBounds(values, lower, upper, gradient);
        converged = !stoppedAtBound && nowPinned == pinned;
        pinned = nowPinned;
        watch.lookedAt(values, pinned);
        if (result.iterations >= maxIterations) break;
    }
    for (const int p : pinned) result.atBound[static_cast<std::size_t>(p)] = true;

    if (watch.cancelled()) {
        result.end = FitEnd::Cancelled;
    } else if (!startEvaluates) {
        result.end = FitEnd::NotANumber;
    } else if (converged) {
        result.end = FitEnd::Converged;
    } else if (summary.termination_type == ceres::FAILURE) {
        result.end = FitEnd::Failed;
    } else {
        result.end = FitEnd::IterationLimit;
    }
    if (result.end == FitEnd::Failed || result.end == FitEnd::NotANumber) {
        values = start;
        result.atBound.assign(values.size(), false);
    }
    return result;
}

Uncertainty UncertaintyOf(ceres::Problem& problem, std::vector<double>& values, const std::vector<bool>& held,
                          double cost, int residuals)
{
    Uncertainty result{std::vector<double>(values.size(), std::numeric_limits<double>::quiet_NaN()), {}, {}};
    std::vector<Eigen::Index> free;
    for (std::size_t p = 0; p < values.size(); ++p)
        if (!held[p]) free.push_back(static_cast<Eigen::Index>(p));
    ceres::CRSMatrix sparse;
    ceres::Problem::EvaluateOptions evaluate;
    evaluate.parameter_blocks = {values.data()};
    if (free.empty() || !problem.Evaluate(evaluate, nullptr, nullptr, nullptr, &sparse)) return result;
    Eigen::MatrixXd full = Eigen::MatrixXd::Zero(sparse.num_rows, sparse.num_cols);
    for (int r = 0; r < sparse.num_rows; ++r) {
        for (int i = sparse.rows[static_cast<std::size_t>(r)]; i < sparse.rows[static_cast<std::size_t>(r) + 1]; ++i) {
            full(r, sparse.cols[static_cast<std::size_t>(i)]) = sparse.values[static_cast<std::size_t>(i)];
        }
    }
    if (!full.allFinite()) return result;

    // Each column scaled to unit length, so that the rank does not depend on the values' units.
    // Directions the data do not see at all (singular values below a ten-millionth of the largest)
    // make the values that take part in them inseparable, without σ; a value outside every such
    // direction keeps its σ.
    const Eigen::Index n = static_cast<Eigen::Index>(free.size());
    Eigen::MatrixXd jacobian(full.rows(), n);
    Eigen::VectorXd scale(n);
    for (Eigen::Index c = 0; c < n; ++c) {
        jacobian.col(c) = full.col(free[static_cast<std::size_t>(c)]);
        scale(c) = jacobian.col(c).norm();
        if (scale(c) > 0) jacobian.col(c) /= scale(c);
    }
    const Eigen::JacobiSVD<Eigen::MatrixXd> svd(jacobian, Eigen::ComputeThinV);
    const Eigen::VectorXd& singular = svd.singularValues();
    const Eigen::MatrixXd& v = svd.matrixV();
    constexpr double kRankTolerance = 1e-7;
    constexpr double kTakesPart = 1e-2;
    Eigen::Index rank = 0;
    while (rank < n && singular(rank) > kRankTolerance * singular(0)) ++rank;
    const int degreesOfFreedom = residuals - static_cast<int>(rank);
    if (degreesOfFreedom <= 0) return result;
    const double variance = 2 * cost / degreesOfFreedom;

    const auto valueOf = [&](Eigen::Index c) { return static_cast<std::size_t>(free[static_cast<std::size_t>(c)]); };
    std::vector<bool> separable(static_cast<std::size_t>(n), true);
    for (Eigen::Index d = rank; d < n; ++d) {
        std::vector<std::size_t> group;
        for (Eigen::Index c = 0; c < n; ++c) {
            if (scale(c) > 0 && std::abs(v(c, d)) < kTakesPart) continue;
            separable[static_cast<std::size_t>(c)] = false;
            group.push_back(valueOf(c));
        }
        // Directions that share a value make one group.
        std::vector<std::vector<std::size_t>> kept;
        for (std::vector<std::size_t>& known : result.inseparable) {
            if (std::find_first_of(known.begin(), known.end(), group.begin(), group.end()) == known.end()) {
                kept.push_back(std::move(known));
                continue;
            }
            group.insert(group.end(), known.begin(), known.end());
        }
        std::sort(group.begin(), group.end());
        group.erase(std::unique(group.begin(), group.end()), group.end());
        kept.push_back(std::move(group));
        result.inseparable = std::move(kept);
    }
    std::sort(result.inseparable.begin(), result.inseparable.end());

    Eigen::MatrixXd covariance = Eigen::MatrixXd::Zero(n, n);
    for (Eigen::Index d = 0; d < rank; ++d) covariance += v.col(d) * v.col(d).transpose() / (singular(d) * singular(d));
    for (Eigen::Index a = 0; a < n; ++a) {
        if (!separable[static_cast<std::size_t>(a)]) continue;
        result.sigma[valueOf(a)] = std::sqrt(covariance(a, a) * variance) / scale(a);
        for (Eigen::Index b = a + 1; b < n; ++b) {
            if (!separable[static_cast<std::size_t>(b)]) continue;
            const double r = covariance(a, b) / std::sqrt(covariance(a, a) * covariance(b, b));
            if (std::abs(r) > kCorrelationLimit) result.correlated.push_back({valueOf(a), valueOf(b), r});
        }
    }
    std::stable_sort(result.correlated.begin(), result.correlated.end(), [](const CorrelatedPair& a, const CorrelatedPair& b) {
        return std::abs(a.correlation) > std::abs(b.correlation);
    });
    return result;
}

double NoiseOfResiduals(const std::vector<double>& residuals, std::size_t runLength)
{
    constexpr double kFinestNoise = 1e-5;
    // A second difference of white noise of variance σ² has variance 6σ².
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t from = 0; runLength >= 3 && from + runLength <= residuals.size(); from += runLength) {
        for (std::size_t i = from + 1; i + 1 < from + runLength; ++i, ++count) {
            const double d = residuals[i - 1] - 2 * residuals[i] + residuals[i + 1];
            sum += d * d;
        }
    }
    return std::max(count > 0 ? std::sqrt(sum / (6.0 * static_cast<double>(count))) : 0, kFinestNoise);
}

std::string StopNote(int iterations)
{
    return "反復 " + std::to_string(iterations) + " 回で中止しました。それまでの最良の結果を示します。";
}

std::string BoundNote(const std::string& names)
{
    return "境界: " + names + " は下限または上限で止まりました。ほかの誤差はそれを固定して求めています。";
}

std::string VerdictNote(double rms, double noise, const std::string& remedies)
{
    if (!(rms > kVerdictRatio * noise)) return {};
    const auto twoDigits = [](double value) {
        const double scale = std::pow(10.0, std::floor(std::log10(value)) - 1);
        return NumberText(std::round(value / scale) * scale);
    };
    return "判定: フィット後の RMS (" + twoDigits(rms) + ") は測定の雑音 (約 " + twoDigits(noise) + ") の " +
           twoDigits(rms / noise) + " 倍です。局所的な最小に止まったか、モデルが測定に合っていません。試すこと: " +
           remedies + "。";
}

}  // namespace lamivex
