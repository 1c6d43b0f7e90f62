/*
 * Fits the thicknesses of a design to measured transmittance and/or reflectance with Ceres, within
 * bounds. ParametersOf turns the settings into the values the solver moves: either one per varied
 * layer, or one factor per material that scales all of that material's varied layers. SpectrumCost
 * writes those values into its own copy of the design, simulates it, and returns the residuals and
 * the chain-rule Jacobian. FitThicknesses runs SolveWithinBounds on them, re-simulates the result
 * to get its misfit, adds error bars only for a finished fit, and maps each parameter's sigma back
 * onto layers. ParametersOf indexes vary, lower and upper by layer without checks, so the settings
 * are expected to have passed FitSettingsProblem; FitNotes then turns a result into the messages
 * shown.
 */
#include "analysis/thicknessfit.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

#include <ceres/ceres.h>

#include "analysis/leastsquares.h"
#include "engine/derivatives.h"
#include "engine/text.h"

namespace lamivex {

namespace {

// Layer numbers shown to the user count from 1, so layer 0 is named "層 1".
std::string LayerName(std::size_t layer) { return "層 " + std::to_string(layer + 1); }

// The values the fit varies, with their start values and bounds, from the settings.
std::vector<FitParameter> ParametersOf(const Design& design, const FitSettings& settings)
{
    std::vector<FitParameter> parameters;
    // Maps a material index to the position of its factor in parameters, so that each material
    // gets exactly one factor.
    std::map<std::size_t, std::size_t> parameterOfMaterial;
    for (std::size_t j = 0; j < design.layers.size(); ++j) {
        if (!settings.vary[j]) continue;
        const double start = design.layers[j].thickness;
        if (!settings.perMaterial) {
            // One parameter per layer: it moves only layer j, at unit scale, so the solver's value
            // is the thickness itself, bounded by that layer's own limits.
            parameters.push_back({{j}, {1.0}, std::nullopt, start, settings.lower[j], settings.upper[j]});
            continue;
        }
        // A factor cannot move a layer of no thickness.
        if (start <= 0) continue;
        const std::size_t material = design.layers[j].material;
        // The map entry is made only the first time a material is met; added then says that a new
        // factor must be pushed at exactly that index.
        auto [known, added] = parameterOfMaterial.try_emplace(material, parameters.size());
        if (added) {
            // A new factor starts at 1, meaning the thicknesses as they stand. Its bounds start at
            // [0, ∞) and are narrowed by each layer that joins it.
            parameters.push_back({{}, {}, material, 1.0, 0, std::numeric_limits<double>::infinity()});
        }
        FitParameter& factor = parameters[known->second];
        factor.layers.push_back(j);
        // perUnit keeps the start thickness, so each layer's thickness is its start multiplied by
        // the factor.
        factor.perUnit.push_back(start);
        // The factor's bounds are the intersection of its layers' bounds divided by their starts.
        // For example, 100 nm with bounds [50, 200] and 200 nm with bounds [100, 300] give a
        // factor range of [max(0.5, 0.5), min(2, 1.5)] = [0.5, 1.5].
        factor.lower = std::max(factor.lower, settings.lower[j] / start);
        factor.upper = std::min(factor.upper, settings.upper[j] / start);
    }
    return parameters;
}

void SetThicknesses(const std::vector<FitParameter>& parameters, const double* values, Design& design)
{
    for (std::size_t p = 0; p < parameters.size(); ++p) {
        for (std::size_t l = 0; l < parameters[p].layers.size(); ++l) {
            // Layers that no parameter covers keep the thickness they already have in the design.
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

// The residuals, model − measured as fractions: the T points, then the R points. Evaluating fails
// when the model is not a number there.
class SpectrumCost final : public ceres::CostFunction {
public:
    SpectrumCost(const FitInput& input, const FitSettings& settings, const std::vector<FitParameter>& parameters)
        : design_(input.design), measuredT_(input.measuredT), measuredR_(input.measuredR), settings_(settings),
          parameters_(parameters)
    {
        // One residual per point for each quantity fitted, for example 2·points when both T and R
        // are fitted. All parameters go into a single block.
        set_num_residuals(static_cast<int>(design_.points()) * ((settings.fitT ? 1 : 0) + (settings.fitR ? 1 : 0)));
        mutable_parameter_block_sizes()->push_back(static_cast<int>(parameters.size()));
    }

    bool Evaluate(double const* const* values, double* residuals, double** jacobians) const override
    {
        // Evaluate writes the candidate thicknesses into its own copy of the design and reuses the
        // scratch buffers, which is why these members are mutable.
        SetThicknesses(parameters_, values[0], design_);
        const bool wantJacobian = jacobians != nullptr && jacobians[0] != nullptr;
        // Derivatives are computed only when Ceres asks for the Jacobian. Otherwise only T and R
        // are simulated over all points, into the same buffers, sized to the wavelength count.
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
                // The Jacobian is row-major: one row per residual, and one column per parameter.
                double* jacobianRow = jacobians[0] + row * columns;
                for (std::size_t p = 0; p < columns; ++p) {
                    double sum = 0;
                    for (std::size_t l = 0; l < parameters_[p].layers.size(); ++l) {
                        // Chain rule: the derivative with respect to a factor sums start ×
                        // ∂/∂thickness over its layers. Derivatives are stored point by point,
                        // with one entry per layer at each point. For a per-layer parameter,
                        // perUnit is 1, so this is just that layer's derivative.
                        sum += parameters_[p].perUnit[l] * derivatives[i * layers + parameters_[p].layers[l]];
                    }
                    jacobianRow[p] = sum;
                    finite = finite && std::isfinite(sum);
                }
            }
        };
        // The T rows come before the R rows, matching the residual count set in the constructor.
        if (settings_.fitT) addRows(withDerivatives_.T, measuredT_, withDerivatives_.dT);
        if (settings_.fitR) addRows(withDerivatives_.R, measuredR_, withDerivatives_.dR);
        // Returning false tells Ceres the cost could not be evaluated at these values. This
        // happens when any residual or Jacobian entry is not finite.
        return finite;
    }

private:
    mutable Design design_;
    std::vector<double> measuredT_;
    std::vector<double> measuredR_;
    // Held by reference: the cost must not outlive the settings and parameter list it was built
    // with, which in FitThicknesses are settings and result.parameters.
    const FitSettings& settings_;
    const std::vector<FitParameter>& parameters_;
    mutable SpectrumWithDerivatives withDerivatives_;
    mutable DerivativeScratch derivativeScratch_;
    mutable ModelScratch modelScratch_;
};

// Reports in percent scale fractions by 100.
double UnitOf(const FitSettings& settings) { return settings.percent ? 100 : 1; }

// √(2·cost / residuals) in the unit of the measured values; Ceres's cost is half the sum of squares.
double RmsOfCost(double cost, int residuals, const FitSettings& settings)
{
    // Example: a cost of 0.005 over 100 residuals gives √(0.0001) = 0.01, which is 1 in percent.
    // With no residuals the result is 0.
    return residuals > 0 ? std::sqrt(2 * cost / residuals) * UnitOf(settings) : 0;
}

}  // namespace

std::optional<std::string> FitSettingsProblem(const Design& design, std::size_t pointsInBand,
                                              const FitSettings& settings)
{
    const std::size_t layers = design.layers.size();
    // A size mismatch and having no layer marked both get the same message.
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
        // The comparisons are negated so that NaN bounds fail as well.
        if (!(lower >= 0) || !(upper > lower) || !std::isfinite(upper)) {
            return LayerName(j) + " の下限と上限が正しくありません。下限は0以上、上限は下限より大きくしてください。";
        }
        // Written the same way, so a NaN start thickness is also reported as out of range.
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
    // There must be at least as many residuals as parameters. For example, 3 points fitting R
    // only, with 4 layers varied one by one, is refused.
    if (residuals < parameters.size()) {
        return "波長範囲内の測定値(" + std::to_string(residuals) + ")がパラメータの数(" +
               std::to_string(parameters.size()) + ")より少ないため、フィットできません。";
    }
    return std::nullopt;
}

Misfit MisfitOf(const FitInput& input, const FitSettings& settings)
{
    // Simulates the whole design; the measured vectors are read at the model's indices, point for
    // point.
    const Spectrum model = Simulate(input.design);
    std::vector<double> residuals;
    const auto add = [&](const std::vector<double>& m, const std::vector<double>& measured) {
        for (std::size_t i = 0; i < m.size(); ++i) residuals.push_back(m[i] - measured[i]);
    };
    if (settings.fitT) add(model.T, input.measuredT);
    if (settings.fitR) add(model.R, input.measuredR);
    double sum = 0;
    for (const double r : residuals) sum += r * r;
    // With neither quantity fitted, the default Misfit is returned.
    if (residuals.empty()) return {};
    return {std::sqrt(sum / static_cast<double>(residuals.size())) * UnitOf(settings),
            NoiseOfResiduals(residuals, model.T.size()) * UnitOf(settings)};
}

double RmsDifference(const FitInput& input, const FitSettings& settings) { return MisfitOf(input, settings).rms; }

FitResult FitThicknesses(const FitInput& input, const FitSettings& settings, const FitControl& control)
{
    const auto started = std::chrono::steady_clock::now();
    FitResult result;
    result.parameters = ParametersOf(input.design, settings);
    std::vector<double> values, lower, upper;
    for (const FitParameter& p : result.parameters) {
        values.push_back(p.start);
        lower.push_back(p.lower);
        upper.push_back(p.upper);
    }

    ceres::Problem problem;
    // The Problem takes ownership of the cost function, as Ceres does by default.
    auto* cost = new SpectrumCost(input, settings, result.parameters);
    const int residuals = cost->num_residuals();
    problem.AddResidualBlock(cost, nullptr, values.data());
    // A working copy used only for progress reports, so the input design stays untouched.
    Design current = input.design;
    const BoundedSolve solve = SolveWithinBounds(
        problem, values, lower, upper, settings.maxIterations, control.cancel, [&](int iteration, double cost) {
            if (!control.progress) return;
            // Turns the solver's values at this iteration into thicknesses, and its cost into an
            // rms in the report's unit.
            SetThicknesses(result.parameters, values.data(), current);
            control.progress({iteration, RmsOfCost(cost, residuals, settings), ThicknessesOf(current)});
        });
    result.end = solve.end;
    result.iterations = solve.iterations;
    for (std::size_t p = 0; p < values.size(); ++p) {
        result.parameters[p].atBound = solve.atBound[p];
        result.parameters[p].value = values[p];
        // Sigma stays NaN unless the uncertainty step below runs, i.e. for cancelled, failed and
        // NotANumber ends.
        result.parameters[p].sigma = std::numeric_limits<double>::quiet_NaN();
    }
    FitInput fitted = input;
    SetThicknesses(result.parameters, values.data(), fitted.design);
    result.thickness = ThicknessesOf(fitted.design);
    // The design as the program simulates it decides the figure, not the solver's bookkeeping.
    const Misfit misfit = MisfitOf(fitted, settings);
    result.rmsAfter = misfit.rms;
    result.noise = misfit.noise;
    // For a NotANumber end, rmsBefore is set to rmsAfter rather than taken from the solver's
    // initial cost.
    result.rmsBefore = result.end == FitEnd::NotANumber ? result.rmsAfter : RmsOfCost(solve.initialCost, residuals, settings);
    // Error bars belong to a finished fit only: after a failure there is nothing to scale them by,
    // and after a request to stop the user is waiting.
    if (result.end == FitEnd::Converged || result.end == FitEnd::IterationLimit) {
        // Inverts RmsOfCost from the re-simulated rms: (rms / unit)² · n / 2. For example, 0.01
        // over 100 residuals gives 0.005.
        const double finalCost = std::pow(result.rmsAfter / UnitOf(settings), 2) * residuals / 2;
        const Uncertainty uncertainty = UncertaintyOf(problem, values, solve.atBound, finalCost, residuals);
        for (std::size_t p = 0; p < values.size(); ++p) result.parameters[p].sigma = uncertainty.sigma[p];
        result.correlated = uncertainty.correlated;
        result.inseparable = uncertainty.inseparable;
    }

    // A layer's sigma is its start times its parameter's sigma; layers that are not varied keep 0,
    // and a NaN sigma carries through to its layers.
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
    // At most five pairs are named; the rest are counted as "ほか n 組".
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

namespace {

// Whether a material is in two or more of the layers fitted one by one: a stack that repeats, whose
// layers of one material the data tell apart far less well than the material's total.
bool RepeatsMaterialsLayerByLayer(const FitInput& input, const FitResult& result)
{
    std::map<std::size_t, int> layersOfMaterial;
    for (const FitParameter& p : result.parameters) {
        // A material factor means the fit is per material, so there is nothing repeated layer by
        // layer. Otherwise a second layer of any one material settles it.
        if (p.material) return false;
        if (++layersOfMaterial[input.design.layers[p.layers.front()].material] >= 2) return true;
    }
    return false;
}

// The verdict line: the fit far from the measurement's noise, or layers of a repeating stack whose
// error bars exceed their thicknesses; empty for a fit that met the data.
std::string FitVerdict(const FitInput& input, const FitResult& result)
{
    // Failed fits get no verdict line.
    if (result.end == FitEnd::Failed || result.end == FitEnd::NotANumber) return {};
    const bool repeats = RepeatsMaterialsLayerByLayer(input, result);
    const std::string perMaterial = "材料ごとの係数でのフィット(周期的な積層のとき)";
    const std::string verdict = VerdictNote(result.rmsAfter, result.noise,
                                            (repeats ? perMaterial + "、" : std::string()) +
                                                "別の開始膜厚、設計の材料と入射条件の確認");
    if (!verdict.empty()) return verdict;
    const bool undetermined = std::any_of(result.parameters.begin(), result.parameters.end(), [](const FitParameter& p) {
        // A parameter counts as undetermined when its error bar exceeds its value. A NaN sigma
        // compares false and never counts.
        return p.sigma > p.value;
    });
    if (repeats && undetermined) {
        return "判定: 誤差が膜厚を超える層があり、層ごとの膜厚は測定データから決まりません。試すこと: " + perMaterial + "。";
    }
    return {};
}

}  // namespace

std::vector<std::string> FitNotes(const FitInput& input, const FitResult& result)
{
    std::vector<std::string> notes;
    if (result.end == FitEnd::Cancelled) {
        // A cancelled fit reports StopNote with its iteration count in place of FitEndMessage.
        notes.push_back(StopNote(result.iterations));
    } else if (std::string end = FitEndMessage(result.end); !end.empty()) {
        notes.push_back(std::move(end));
    }
    std::string pinned;
    for (const FitParameter& p : result.parameters) {
        if (p.atBound) pinned += (pinned.empty() ? "" : "、") + ParameterName(input, p);
    }
    if (!pinned.empty()) {
        notes.push_back(BoundNote(pinned));
    }
    if (result.end == FitEnd::Cancelled) notes.push_back(kNoErrorsAfterStopNote);
    for (const std::vector<std::size_t>& group : result.inseparable) {
        std::string names;
        for (const std::size_t p : group) names += (names.empty() ? "" : " と ") + ParameterName(input, result.parameters[p]);
        // Two neighbouring layers of one material are one layer to the light: only their sum shows.
        const FitParameter& first = result.parameters[group.front()];
        // Only a pair of per-layer parameters whose second layer directly follows the first, with
        // both of one material, gets the sum-only message.
        const bool sameMaterialNeighbours =
            group.size() == 2 && !first.material && !result.parameters[group[1]].material &&
            result.parameters[group[1]].layers.front() == first.layers.front() + 1 &&
            input.design.layers[first.layers.front()].material == input.design.layers[first.layers.front() + 1].material;
        notes.push_back(names + (sameMaterialNeighbours ? " は同じ材料が隣り合っているため、合計の膜厚しか決まりません(誤差は —)。"
                                                        : " は測定データから分けて決められません(誤差は —)。"));
    }
    if (std::string correlation = CorrelationWarning(input, result); !correlation.empty())
        notes.push_back(std::move(correlation));
    if (std::string verdict = FitVerdict(input, result); !verdict.empty()) notes.push_back(std::move(verdict));
    return notes;
}

}  // namespace lamivex
