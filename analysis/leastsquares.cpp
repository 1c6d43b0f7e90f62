#include "analysis/leastsquares.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <ceres/covariance.h>
#include <glog/logging.h>

namespace lamivex {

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

ceres::CallbackReturnType IterationWatch::operator()(const ceres::IterationSummary& summary)
{
    if (report_) report_(summary);
    const bool stop = cancel_ != nullptr && cancel_->load();
    cancelled_ = cancelled_ || stop;
    return stop ? ceres::SOLVER_TERMINATE_SUCCESSFULLY : ceres::SOLVER_CONTINUE;
}

int StepsOf(const ceres::Solver::Summary& summary)
{
    return std::max(0, static_cast<int>(summary.iterations.size()) - 1);
}

FitEnd EndOf(const ceres::Solver::Summary& summary, const IterationWatch& watch)
{
    if (watch.cancelled()) return FitEnd::Cancelled;
    if (summary.termination_type == ceres::NO_CONVERGENCE) return FitEnd::IterationLimit;
    if (summary.termination_type != ceres::CONVERGENCE) return FitEnd::Failed;
    return FitEnd::Converged;
}

Uncertainty UncertaintyOf(ceres::Problem& problem, double* values, std::size_t count, double cost, int residuals)
{
    Uncertainty result{std::vector<double>(count, std::numeric_limits<double>::quiet_NaN()), {}};
    const int degreesOfFreedom = residuals - static_cast<int>(count);
    // A covariance that cannot be had is reported as unknown error bars, not as a log line on the
    // user's standard error.
    static const bool quiet = (FLAGS_minloglevel = google::GLOG_FATAL, true);
    (void)quiet;
    ceres::Covariance::Options options;
    options.algorithm_type = ceres::DENSE_SVD;
    ceres::Covariance covariance(options);
    std::vector<double> matrix(count * count);
    if (degreesOfFreedom <= 0 || !covariance.Compute(std::vector<std::pair<const double*, const double*>>{{values, values}}, &problem) ||
        !covariance.GetCovarianceBlock(values, values, matrix.data())) {
        return result;
    }
    const double variance = 2 * cost / degreesOfFreedom;
    for (std::size_t p = 0; p < count; ++p) result.sigma[p] = std::sqrt(matrix[p * count + p] * variance);
    for (std::size_t a = 0; a < count; ++a) {
        for (std::size_t b = a + 1; b < count; ++b) {
            const double r = matrix[a * count + b] / std::sqrt(matrix[a * count + a] * matrix[b * count + b]);
            if (std::abs(r) > kCorrelationLimit) result.correlated.push_back({a, b, r});
        }
    }
    return result;
}

}  // namespace lamivex
