#include "analysis/thicknessfit.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>

#include <ceres/ceres.h>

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

// The residuals are model − measured as fractions: the T points, then the R points.
class SpectrumCost final : public ceres::CostFunction {
public:
    SpectrumCost(const FitInput& input, const FitSettings& settings, const std::vector<FitParameter>& parameters)
        : input_(input), settings_(settings), parameters_(parameters), design_(input.design)
    {
        set_num_residuals(static_cast<int>(input.design.wavelength.size()) * ((settings.fitT ? 1 : 0) + (settings.fitR ? 1 : 0)));
        mutable_parameter_block_sizes()->push_back(static_cast<int>(parameters.size()));
    }

    bool Evaluate(double const* const* values, double* residuals, double** jacobians) const override
    {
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
        const auto addRows = [&](const std::vector<double>& model, const std::vector<double>& measured,
                                 const std::vector<double>& derivatives) {
            for (std::size_t i = 0; i < points; ++i, ++row) {
                residuals[row] = model[i] - measured[i];
                if (!wantJacobian) continue;
                double* jacobianRow = jacobians[0] + row * columns;
                for (std::size_t p = 0; p < columns; ++p) {
                    double sum = 0;
                    for (std::size_t l = 0; l < parameters_[p].layers.size(); ++l) {
                        sum += parameters_[p].perUnit[l] * derivatives[i * layers + parameters_[p].layers[l]];
                    }
                    jacobianRow[p] = sum;
                }
            }
        };
        if (settings_.fitT) addRows(withDerivatives_.T, input_.measuredT, withDerivatives_.dT);
        if (settings_.fitR) addRows(withDerivatives_.R, input_.measuredR, withDerivatives_.dR);
        return std::all_of(residuals, residuals + row, [](double r) { return std::isfinite(r); });
    }

private:
    const FitInput& input_;
    const FitSettings& settings_;
    const std::vector<FitParameter>& parameters_;
    mutable Design design_;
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
    for (std::size_t j = 0; j < layers; ++j) {
        if (!settings.vary[j]) continue;
        const double lower = settings.lower[j], upper = settings.upper[j], start = design.layers[j].thickness;
        if (!(lower >= 0) || !(upper >= lower) || !std::isfinite(upper)) {
            return LayerName(j) + " の下限と上限が正しくありません。下限は0以上、上限は下限以上にしてください。";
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
    const auto started = std::chrono::steady_clock::now();
    FitResult result;
    result.parameters = ParametersOf(input.design, settings);
    std::vector<double> values;
    for (const FitParameter& p : result.parameters) values.push_back(p.start);

    ceres::Problem problem;
    auto* cost = new SpectrumCost(input, settings, result.parameters);
    const int residuals = cost->num_residuals();
    problem.AddResidualBlock(cost, nullptr, values.data());
    for (std::size_t p = 0; p < values.size(); ++p) {
        problem.SetParameterLowerBound(values.data(), static_cast<int>(p), result.parameters[p].lower);
        problem.SetParameterUpperBound(values.data(), static_cast<int>(p), result.parameters[p].upper);
    }

    ceres::Solver::Options options = LeastSquaresOptions(settings.maxIterations);
    Design current = input.design;
    IterationWatch watch(control.cancel, [&](const ceres::IterationSummary& summary) {
        if (!control.progress) return;
        SetThicknesses(result.parameters, values.data(), current);
        control.progress({summary.iteration, RmsOfCost(summary.cost, residuals, settings), ThicknessesOf(current)});
    });
    options.callbacks.push_back(&watch);

    ceres::Solver::Summary summary;
    ceres::Solve(options, &problem, &summary);

    result.end = EndOf(summary, watch);
    if (result.end == FitEnd::Failed) {
        for (std::size_t p = 0; p < values.size(); ++p) values[p] = result.parameters[p].start;
    }
    result.iterations = summary.num_successful_steps + summary.num_unsuccessful_steps;
    result.rmsBefore = RmsOfCost(summary.initial_cost, residuals, settings);

    for (std::size_t p = 0; p < values.size(); ++p) result.parameters[p].value = values[p];
    FitInput fitted = input;
    SetThicknesses(result.parameters, values.data(), fitted.design);
    result.thickness = ThicknessesOf(fitted.design);
    // The design as the program simulates it decides the figure, not the solver's bookkeeping.
    result.rmsAfter = RmsDifference(fitted, settings);
    const double finalCost = std::pow(result.rmsAfter / UnitOf(settings), 2) * residuals / 2;
    Uncertainty uncertainty = UncertaintyOf(problem, values.data(), values.size(), finalCost, residuals);
    for (std::size_t p = 0; p < values.size(); ++p) result.parameters[p].sigma = uncertainty.sigma[p];
    result.correlated = std::move(uncertainty.correlated);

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
    std::string pairs;
    for (const CorrelatedPair& pair : result.correlated) {
        if (!pairs.empty()) pairs += "、";
        pairs += ParameterName(input, result.parameters[pair.first]) + " と " +
                 ParameterName(input, result.parameters[pair.second]) + " (相関 " +
                 NumberText(std::round(pair.correlation * 1000) / 1000) + ")";
    }
    if (pairs.empty()) return {};
    return "注意: " + pairs + " は相関が強く、測定データから区別できません。";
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
    }
    return {};
}

}  // namespace lamivex
