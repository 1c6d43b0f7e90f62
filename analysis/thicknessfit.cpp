#include "analysis/thicknessfit.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

#include <Eigen/Dense>
#include <ceres/ceres.h>
#include <glog/logging.h>

#include "analysis/leastsquares.h"
#include "engine/derivatives.h"
#include "engine/text.h"

namespace lamivex {

namespace {

std::string LayerName(std::size_t layer) { return "層 " + std::to_string(layer + 1); }

// The values the fit varies, with their start values and bounds, from the settings.
std::vector<FitParameter> ParametersOf(const Design& design, const FitSettings& settings)
{
    std::vector<FitParameter> parameters;
    std::map<std::size_t, std::size_t> parameterOfMaterial;
    for (std::size_t j = 0; j < design.layers.size(); ++j) {
        if (!settings.vary[j]) continue;
        const double start = design.layers[j].thickness;
        if (!settings.perMaterial) {
            parameters.push_back({{j}, {1.0}, std::nullopt, start, settings.lower[j], settings.upper[j]});
            continue;
        }
        // A factor cannot move a layer of no thickness.
        if (start <= 0) continue;
        const std::size_t material = design.layers[j].material;
        auto [known, added] = parameterOfMaterial.try_emplace(material, parameters.size());
        if (added) {
            parameters.push_back({{}, {}, material, 1.0, 0, std::numeric_limits<double>::infinity()});
        }
        FitParameter& factor = parameters[known->second];
        factor.layers.push_back(j);
        factor.perUnit.push_back(start);
        factor.lower = std::max(factor.lower, settings.lower[j] / start);
        factor.upper = std::min(factor.upper, settings.upper[j] / start);
    }
    return parameters;
}

void SetThicknesses(const std::vector<FitParameter>& parameters, const double* values, Design& design)
{
    for (std::size_t p = 0; p < parameters.size(); ++p) {
        for (std::size_t l = 0; l < parameters[p].layers.size(); ++l) {
            design.layers[parameters[p].layers[l]].thickness = parameters[p].perUnit[l] * values[p];
        }
    }
}

std::vector<double> ThicknessesOf(const Design& design)
{
    std::vector<double> thickness;
    for (const DesignLayer& layer : design.layers) thickness.push_back(layer.thickness);
    return thickness;
}

// The points from to end − 1 of a design, with everything else as it is.
Design PointsOf(const Design& design, std::size_t from, std::size_t end)
{
    const auto slice = [from, end](const std::vector<double>& all) {
        return std::vector<double>(all.begin() + static_cast<std::ptrdiff_t>(from), all.begin() + static_cast<std::ptrdiff_t>(end));
    };
    const auto sliceIndex = [&](const IndexOnPoints& index) { return IndexOnPoints{slice(index.n), slice(index.k)}; };
    Design part = design;
    part.wavelength = slice(design.wavelength);
    for (std::size_t m = 0; m < design.materials.size(); ++m) part.materials[m] = sliceIndex(design.materials[m]);
    part.substrate = sliceIndex(design.substrate);
    return part;
}

// Each residual block holds this many points, so that a request to stop is looked at between
// blocks, never more than a few milliseconds apart even for stacks of hundreds of layers.
constexpr std::size_t kPointsPerBlock = 64;

// The residuals of one block of points, model − measured as fractions: the T points, then the R
// points. Evaluating fails when the model is not a number there, and at once when the caller has
// asked the fit to stop.
class SpectrumCost final : public ceres::CostFunction {
public:
    SpectrumCost(const FitInput& input, std::size_t from, std::size_t end, const FitSettings& settings,
                 const std::vector<FitParameter>& parameters, const std::atomic<bool>* cancel)
        : design_(PointsOf(input.design, from, end)),
          measuredT_(input.measuredT.begin() + static_cast<std::ptrdiff_t>(from), input.measuredT.begin() + static_cast<std::ptrdiff_t>(end)),
          measuredR_(input.measuredR.begin() + static_cast<std::ptrdiff_t>(from), input.measuredR.begin() + static_cast<std::ptrdiff_t>(end)),
          settings_(settings), parameters_(parameters), cancel_(cancel)
    {
        set_num_residuals(static_cast<int>(end - from) * ((settings.fitT ? 1 : 0) + (settings.fitR ? 1 : 0)));
        mutable_parameter_block_sizes()->push_back(static_cast<int>(parameters.size()));
    }

    bool Evaluate(double const* const* values, double* residuals, double** jacobians) const override
    {
        if (cancelled()) return false;
        SetThicknesses(parameters_, values[0], design_);
        const bool wantJacobian = jacobians != nullptr && jacobians[0] != nullptr;
        if (wantJacobian) {
            SimulateWithDerivatives(design_, withDerivatives_, derivativeScratch_);
        } else {
            withDerivatives_.T.resize(design_.wavelength.size());
            withDerivatives_.R.resize(design_.wavelength.size());
            Simulate(design_, {0, design_.points()}, withDerivatives_.T.data(), withDerivatives_.R.data(),
                     modelScratch_);
        }
        const std::size_t points = design_.wavelength.size();
        const std::size_t layers = design_.layers.size();
        const std::size_t columns = parameters_.size();
        std::size_t row = 0;
        bool finite = true;
        const auto addRows = [&](const std::vector<double>& model, const std::vector<double>& measured,
                                 const std::vector<double>& derivatives) {
            for (std::size_t i = 0; i < points; ++i, ++row) {
                residuals[row] = model[i] - measured[i];
                finite = finite && std::isfinite(residuals[row]);
                if (!wantJacobian) continue;
                double* jacobianRow = jacobians[0] + row * columns;
                for (std::size_t p = 0; p < columns; ++p) {
                    double sum = 0;
                    for (std::size_t l = 0; l < parameters_[p].layers.size(); ++l) {
                        sum += parameters_[p].perUnit[l] * derivatives[i * layers + parameters_[p].layers[l]];
                    }
                    jacobianRow[p] = sum;
                    finite = finite && std::isfinite(sum);
                }
            }
        };
        if (settings_.fitT) addRows(withDerivatives_.T, measuredT_, withDerivatives_.dT);
        if (settings_.fitR) addRows(withDerivatives_.R, measuredR_, withDerivatives_.dR);
        return finite;
    }

private:
    bool cancelled() const { return cancel_ != nullptr && cancel_->load(std::memory_order_relaxed); }

    mutable Design design_;
    std::vector<double> measuredT_;
    std::vector<double> measuredR_;
    const FitSettings& settings_;
    const std::vector<FitParameter>& parameters_;
    const std::atomic<bool>* cancel_;
    mutable SpectrumWithDerivatives withDerivatives_;
    mutable DerivativeScratch derivativeScratch_;
    mutable ModelScratch modelScratch_;
};

double UnitOf(const FitSettings& settings) { return settings.percent ? 100 : 1; }

// √(2·cost / residuals) in the unit of the measured values; Ceres's cost is half the sum of squares.
double RmsOfCost(double cost, int residuals, const FitSettings& settings)
{
    return residuals > 0 ? std::sqrt(2 * cost / residuals) * UnitOf(settings) : 0;
}

bool OnBound(double value, double bound) { return std::abs(value - bound) <= 1e-12 * (1 + std::abs(bound)); }

class Progress final : public ceres::IterationCallback {
public:
    Progress(const FitControl& control, const FitSettings& settings, const std::vector<FitParameter>& parameters,
             const double* values, Design& design, int residuals)
        : control_(control), settings_(settings), parameters_(parameters), values_(values), design_(design),
          residuals_(residuals)
    {
    }

    // Iterations of the solves before this one, so that the count goes on across them.
    void continueFrom(int iterations) { before_ = iterations; }

    // The parameters on a bound whose gradient has been looked at there, and those held on one: a
    // solve goes on while they stay where they are.
    void lookedAt(std::vector<double> values, std::vector<int> pinned)
    {
        lookedAt_ = std::move(values);
        pinned_ = std::move(pinned);
    }

    ceres::CallbackReturnType operator()(const ceres::IterationSummary& summary) override
    {
        // Iteration 0 of a later solve is where the one before it ended: reported already.
        if (control_.progress && (summary.iteration > 0 || before_ == 0)) {
            SetThicknesses(parameters_, values_, design_);
            control_.progress(
                {before_ + summary.iteration, RmsOfCost(summary.cost, residuals_, settings_), ThicknessesOf(design_)});
        }
        return cancelled() || reachedBound() ? ceres::SOLVER_TERMINATE_SUCCESSFULLY : ceres::SOLVER_CONTINUE;
    }

    // A free parameter has come to a bound where its gradient has not been looked at: the solve
    // stops, so that the caller can hold it there if the optimum lies beyond.
    bool reachedBound() const
    {
        for (std::size_t p = 0; p < parameters_.size(); ++p) {
            if (std::find(pinned_.begin(), pinned_.end(), static_cast<int>(p)) != pinned_.end()) continue;
            const bool onBound = OnBound(values_[p], parameters_[p].lower) || OnBound(values_[p], parameters_[p].upper);
            if (onBound && (lookedAt_.empty() || lookedAt_[p] != values_[p])) return true;
        }
        return false;
    }

    bool cancelled() const { return control_.cancel != nullptr && control_.cancel->load(); }

private:
    const FitControl& control_;
    const FitSettings& settings_;
    const std::vector<FitParameter>& parameters_;
    const double* values_;
    Design& design_;
    int residuals_;
    int before_ = 0;
    std::vector<double> lookedAt_;
    std::vector<int> pinned_;
};

// The solver's own log lines would reach the batch tools' standard error beside their one-line
// messages; what they say, the result says.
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

// Parameters held on a bound: those whose gradient there points out of the box, where the
// constrained optimum lies against the bound.
std::vector<int> PinnedOnBounds(const std::vector<FitParameter>& parameters, const std::vector<double>& values,
                                const std::vector<double>& gradient)
{
    std::vector<int> pinned;
    for (std::size_t p = 0; p < values.size(); ++p) {
        if ((OnBound(values[p], parameters[p].lower) && gradient[p] > 0) ||
            (OnBound(values[p], parameters[p].upper) && gradient[p] < 0)) {
            pinned.push_back(static_cast<int>(p));
        }
    }
    return pinned;
}

// The Jacobian of every residual at values, row by row; nothing when the model is not a number
// there or the fit was asked to stop.
std::optional<Eigen::MatrixXd> JacobianAt(const std::vector<SpectrumCost*>& blocks, const std::vector<double>& values,
                                          int residuals)
{
    const Eigen::Index columns = static_cast<Eigen::Index>(values.size());
    Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor> jacobian(residuals, columns);
    std::vector<double> scratch(static_cast<std::size_t>(residuals));
    const double* parameterBlocks[] = {values.data()};
    Eigen::Index row = 0;
    for (SpectrumCost* block : blocks) {
        double* jacobians[] = {jacobian.data() + row * columns};
        if (!block->Evaluate(parameterBlocks, scratch.data(), jacobians)) return std::nullopt;
        row += block->num_residuals();
    }
    return Eigen::MatrixXd(jacobian);
}

// ±1σ of the parameters not pinned, from the pseudo-inverse of JᵀJ scaled by the residual
// variance; the pinned ones are held. Directions the data do not see at all (singular values below
// a ten-millionth of the largest, after each column is scaled to unit length) make the parameters
// that take part in them inseparable, without σ; a parameter outside every such direction keeps its
// σ. The sigmas stay not-a-number when the Jacobian cannot be had.
void Uncertainties(const std::vector<SpectrumCost*>& blocks, const std::vector<double>& values, double cost,
                   int residuals, FitResult& result)
{
    std::vector<Eigen::Index> free;
    for (std::size_t p = 0; p < values.size(); ++p)
        if (!result.parameters[p].atBound) free.push_back(static_cast<Eigen::Index>(p));
    const std::optional<Eigen::MatrixXd> full = JacobianAt(blocks, values, residuals);
    if (!full || free.empty()) return;
    const Eigen::Index n = static_cast<Eigen::Index>(free.size());
    Eigen::MatrixXd jacobian(full->rows(), n);
    Eigen::VectorXd scale(n);
    for (Eigen::Index c = 0; c < n; ++c) {
        jacobian.col(c) = full->col(free[static_cast<std::size_t>(c)]);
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
    if (degreesOfFreedom <= 0) return;
    const double variance = 2 * cost / degreesOfFreedom;

    std::vector<bool> separable(static_cast<std::size_t>(n), true);
    for (Eigen::Index d = rank; d < n; ++d) {
        std::vector<std::size_t> group;
        for (Eigen::Index c = 0; c < n; ++c) {
            if (scale(c) > 0 && std::abs(v(c, d)) < kTakesPart) continue;
            separable[static_cast<std::size_t>(c)] = false;
            group.push_back(static_cast<std::size_t>(free[static_cast<std::size_t>(c)]));
        }
        // Directions that share a parameter make one group.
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
        result.parameters[static_cast<std::size_t>(free[static_cast<std::size_t>(a)])].sigma =
            std::sqrt(covariance(a, a) * variance) / scale(a);
        for (Eigen::Index b = a + 1; b < n; ++b) {
            if (!separable[static_cast<std::size_t>(b)]) continue;
            const double r = covariance(a, b) / std::sqrt(covariance(a, a) * covariance(b, b));
            if (std::abs(r) > kCorrelationLimit) {
                result.correlated.push_back({static_cast<std::size_t>(free[static_cast<std::size_t>(a)]),
                                             static_cast<std::size_t>(free[static_cast<std::size_t>(b)]), r});
            }
        }
    }
    std::stable_sort(result.correlated.begin(), result.correlated.end(), [](const CorrelatedPair& a, const CorrelatedPair& b) {
        return std::abs(a.correlation) > std::abs(b.correlation);
    });
}

}  // namespace

std::optional<std::string> FitSettingsProblem(const Design& design, std::size_t pointsInBand,
                                              const FitSettings& settings)
{
    const std::size_t layers = design.layers.size();
    if (settings.vary.size() != layers || settings.lower.size() != layers || settings.upper.size() != layers ||
        std::none_of(settings.vary.begin(), settings.vary.end(), [](bool v) { return v; })) {
        return "可変の層がありません。フィットする層に印を付けてください。";
    }
    if (!settings.fitT && !settings.fitR) return "透過率と反射率のどちらもフィットの対象になっていません。";
    if (settings.fitT && !design.specularBack) {
        return "基板裏面が粗面の設計では透過率を計算しないため、透過率はフィットできません。"
               "基板裏面を鏡面にするか、反射率だけをフィットしてください。";
    }
    for (std::size_t j = 0; j < layers; ++j) {
        if (!settings.vary[j]) continue;
        const double lower = settings.lower[j], upper = settings.upper[j], start = design.layers[j].thickness;
        if (!(lower >= 0) || !(upper > lower) || !std::isfinite(upper)) {
            return LayerName(j) + " の下限と上限が正しくありません。下限は0以上、上限は下限より大きくしてください。";
        }
        if (!(start >= lower && start <= upper)) {
            return LayerName(j) + " の膜厚(" + NumberText(start) + ")が下限と上限の範囲外です。";
        }
    }
    if (pointsInBand == 0) return "波長範囲内に測定点がありません。";
    const std::vector<FitParameter> parameters = ParametersOf(design, settings);
    // Every start lies within its bounds, so a factor of 1 always does: only a stack of layers
    // without thickness leaves factors nothing to vary.
    if (parameters.empty()) return "可変の層がありません。フィットする層に印を付けてください。";
    const std::size_t residuals = pointsInBand * ((settings.fitT ? 1 : 0) + (settings.fitR ? 1 : 0));
    if (residuals < parameters.size()) {
        return "波長範囲内の測定値(" + std::to_string(residuals) + ")がパラメータの数(" +
               std::to_string(parameters.size()) + ")より少ないため、フィットできません。";
    }
    return std::nullopt;
}

double RmsDifference(const FitInput& input, const FitSettings& settings)
{
    const Spectrum model = Simulate(input.design);
    double sum = 0;
    std::size_t count = 0;
    const auto add = [&](const std::vector<double>& m, const std::vector<double>& measured) {
        for (std::size_t i = 0; i < m.size(); ++i, ++count) sum += (m[i] - measured[i]) * (m[i] - measured[i]);
    };
    if (settings.fitT) add(model.T, input.measuredT);
    if (settings.fitR) add(model.R, input.measuredR);
    return count > 0 ? std::sqrt(sum / static_cast<double>(count)) * UnitOf(settings) : 0;
}

FitResult FitThicknesses(const FitInput& input, const FitSettings& settings, const FitControl& control)
{
    QuietSolverLog();
    const auto started = std::chrono::steady_clock::now();
    FitResult result;
    result.parameters = ParametersOf(input.design, settings);
    std::vector<double> values;
    for (const FitParameter& p : result.parameters) values.push_back(p.start);

    ceres::Problem problem;
    std::vector<SpectrumCost*> blocks;
    int residuals = 0;
    for (std::size_t from = 0; from < input.design.wavelength.size(); from += kPointsPerBlock) {
        const std::size_t end = std::min(from + kPointsPerBlock, input.design.wavelength.size());
        blocks.push_back(new SpectrumCost(input, from, end, settings, result.parameters, control.cancel));
        residuals += blocks.back()->num_residuals();
        problem.AddResidualBlock(blocks.back(), nullptr, values.data());
    }
    for (std::size_t p = 0; p < values.size(); ++p) {
        problem.SetParameterLowerBound(values.data(), static_cast<int>(p), result.parameters[p].lower);
        problem.SetParameterUpperBound(values.data(), static_cast<int>(p), result.parameters[p].upper);
    }

    ceres::Solver::Options options = LeastSquaresOptions(settings.maxIterations);
    // A cautious first step for a stack of several layers: with the solver's default radius the
    // first steps are nearly plain Gauss-Newton and often jump from a start a few percent off into
    // the basin of a worse fringe order. Measured in fit_truth_bench (stacks of 4 to 20 layers,
    // starts 2-8 % off), a radius of 0.3 in the scaled parameters reaches the truth about twice as
    // often as the default; with one or two parameters the default step is the surer one.
    if (values.size() >= 3) options.initial_trust_region_radius = 0.3;
    Design current = input.design;
    Progress progress(control, settings, result.parameters, values.data(), current, residuals);
    options.callbacks.push_back(&progress);

    // The solver handles bounds by projecting its steps, which crawls once a thickness sits on a
    // bound with the optimum beyond it. So a solve stops when a parameter comes to a bound, and the
    // gradient is looked at: the parameters it presses against their bounds are held there and the
    // rest solved again, until a solve converges with the held set unchanged.
    const int maxSolves = 2 * static_cast<int>(values.size()) + 4;
    std::vector<int> pinned;
    ceres::Solver::Summary summary;
    double initialCost = 0;
    const bool startEvaluates = problem.Evaluate(ceres::Problem::EvaluateOptions(), &initialCost, nullptr, nullptr, nullptr);
    bool converged = false;
    for (int solve = 0; startEvaluates && !converged && solve < maxSolves; ++solve) {
        problem.SetManifold(values.data(), pinned.empty() ? nullptr : new ceres::SubsetManifold(static_cast<int>(values.size()), pinned));
        options.max_num_iterations = settings.maxIterations - result.iterations;
        progress.continueFrom(result.iterations);
        if (pinned.size() < values.size()) {
            ceres::Solve(options, &problem, &summary);
            result.iterations += StepsOf(summary);
        } else {
            summary.termination_type = ceres::CONVERGENCE;
        }
        const bool stoppedAtBound = summary.termination_type == ceres::USER_SUCCESS;
        if (progress.cancelled() || (summary.termination_type != ceres::CONVERGENCE && !stoppedAtBound)) break;
        std::vector<double> gradient;
        double cost = 0;
        problem.SetManifold(values.data(), nullptr);
        if (!problem.Evaluate(ceres::Problem::EvaluateOptions(), &cost, nullptr, &gradient, nullptr)) break;
        const std::vector<int> nowPinned = PinnedOnBounds(result.parameters, values, gradient);
        converged = !stoppedAtBound && nowPinned == pinned;
        pinned = nowPinned;
        progress.lookedAt(values, pinned);
        if (result.iterations >= settings.maxIterations) break;
    }
    for (const int p : pinned) result.parameters[static_cast<std::size_t>(p)].atBound = true;

    if (progress.cancelled()) {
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
        for (std::size_t p = 0; p < values.size(); ++p) values[p] = result.parameters[p].start;
        for (FitParameter& p : result.parameters) p.atBound = false;
    }
    result.rmsBefore = RmsOfCost(initialCost, residuals, settings);

    for (std::size_t p = 0; p < values.size(); ++p) {
        result.parameters[p].value = values[p];
        result.parameters[p].sigma = std::numeric_limits<double>::quiet_NaN();
    }
    FitInput fitted = input;
    SetThicknesses(result.parameters, values.data(), fitted.design);
    result.thickness = ThicknessesOf(fitted.design);
    // The design as the program simulates it decides the figure, not the solver's bookkeeping.
    result.rmsAfter = RmsDifference(fitted, settings);
    if (!startEvaluates) result.rmsBefore = result.rmsAfter;
    // Error bars belong to a finished fit only: after a failure there is nothing to scale them by,
    // and after a request to stop the user is waiting.
    if (result.end == FitEnd::Converged || result.end == FitEnd::IterationLimit) {
        const double finalCost = std::pow(result.rmsAfter / UnitOf(settings), 2) * residuals / 2;
        Uncertainties(blocks, values, finalCost, residuals, result);
        if (progress.cancelled()) {
            result.end = FitEnd::Cancelled;
            for (FitParameter& p : result.parameters) p.sigma = std::numeric_limits<double>::quiet_NaN();
            result.correlated.clear();
            result.inseparable.clear();
        }
    }

    result.sigma.assign(result.thickness.size(), 0);
    for (const FitParameter& p : result.parameters) {
        for (std::size_t l = 0; l < p.layers.size(); ++l) result.sigma[p.layers[l]] = p.perUnit[l] * p.sigma;
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return result;
}

std::string ParameterName(const FitInput& input, const FitParameter& parameter)
{
    if (parameter.material) return "材料 " + input.materialNames[*parameter.material] + " の係数";
    return LayerName(parameter.layers.front());
}

std::string CorrelationWarning(const FitInput& input, const FitResult& result)
{
    constexpr std::size_t kPairsNamed = 5;
    std::string pairs;
    for (std::size_t i = 0; i < result.correlated.size() && i < kPairsNamed; ++i) {
        const CorrelatedPair& pair = result.correlated[i];
        if (!pairs.empty()) pairs += "、";
        pairs += ParameterName(input, result.parameters[pair.first]) + " と " +
                 ParameterName(input, result.parameters[pair.second]) + " (相関 " +
                 NumberText(std::round(pair.correlation * 1000) / 1000) + ")";
    }
    if (pairs.empty()) return {};
    if (result.correlated.size() > kPairsNamed) pairs += " ほか " + std::to_string(result.correlated.size() - kPairsNamed) + " 組";
    return "注意: " + pairs + " は相関が強く、測定データから区別しにくい組です。";
}

std::string FitEndMessage(FitEnd end)
{
    switch (end) {
    case FitEnd::Converged:
        return {};
    case FitEnd::IterationLimit:
        return "反復回数の上限に達しました。それまでの最良の結果を示します。";
    case FitEnd::Cancelled:
        return "中止しました。それまでの最良の結果を示します。";
    case FitEnd::Failed:
        return "フィットが収束しませんでした。膜厚は元のままです。";
    case FitEnd::NotANumber:
        return "開始の膜厚で設計のスペクトルが数値になりません。膜厚は元のままです。";
    }
    return {};
}

std::vector<std::string> FitNotes(const FitInput& input, const FitResult& result)
{
    std::vector<std::string> notes;
    if (std::string end = FitEndMessage(result.end); !end.empty()) notes.push_back(std::move(end));
    std::string pinned;
    for (const FitParameter& p : result.parameters) {
        if (p.atBound) pinned += (pinned.empty() ? "" : "、") + ParameterName(input, p);
    }
    if (!pinned.empty()) {
        notes.push_back("境界: " + pinned + " は下限または上限で止まりました。ほかの誤差はそれを固定して求めています。");
    }
    if (result.end == FitEnd::Cancelled) notes.push_back("中止したため、誤差は求めていません。");
    for (const std::vector<std::size_t>& group : result.inseparable) {
        std::string names;
        for (const std::size_t p : group) names += (names.empty() ? "" : " と ") + ParameterName(input, result.parameters[p]);
        // Two neighbouring layers of one material are one layer to the light: only their sum shows.
        const FitParameter& first = result.parameters[group.front()];
        const bool sameMaterialNeighbours =
            group.size() == 2 && !first.material && !result.parameters[group[1]].material &&
            result.parameters[group[1]].layers.front() == first.layers.front() + 1 &&
            input.design.layers[first.layers.front()].material == input.design.layers[first.layers.front() + 1].material;
        notes.push_back(names + (sameMaterialNeighbours ? " は同じ材料が隣り合っているため、合計の膜厚しか決まりません(誤差は —)。"
                                                        : " は測定データから分けて決められません(誤差は —)。"));
    }
    if (std::string correlation = CorrelationWarning(input, result); !correlation.empty())
        notes.push_back(std::move(correlation));
    return notes;
}

}  // namespace lamivex
