#include "analysis/characterisation.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <ceres/ceres.h>

#include "analysis/documentfit.h"
#include "analysis/leastsquares.h"
#include "engine/derivatives.h"
#include "engine/text.h"

namespace lamivex {

namespace {

constexpr const char* kThicknessName = "膜厚";

double UnitOf(const CharacterisationSettings& settings) { return settings.percent ? 100 : 1; }

// The fitted quantities, each a model parameter that is not held or the thickness when fitted:
// their columns in the Jacobian.
struct FreeValues {
    std::vector<std::size_t> parameters;  // indices into the model's values
    bool thickness = false;

    std::size_t count() const { return parameters.size() + (thickness ? 1 : 0); }
};

FreeValues FreeValuesOf(const CharacterisationSettings& settings)
{
    FreeValues free;
    for (std::size_t p = 0; p < settings.start.values.size(); ++p) {
        if (!settings.held[p]) free.parameters.push_back(p);
    }
    free.thickness = settings.fitThickness;
    return free;
}

// The model and thickness of the solver's values.
void Unpack(const FreeValues& free, const double* values, DispersionModel& model, double& thickness)
{
    for (std::size_t c = 0; c < free.parameters.size(); ++c) model.values[free.parameters[c]] = values[c];
    if (free.thickness) thickness = values[free.parameters.size()];
}

// The residuals are model − measured as fractions: the T points, then the R points. The model's
// derivatives with respect to n and k of the film at each point, chained with those of n and k
// with respect to each parameter, give the Jacobian.
class FilmCost final : public ceres::CostFunction {
public:
    FilmCost(const FitInput& input, const CharacterisationSettings& settings, const FreeValues& free)
        : input_(input), settings_(settings), free_(free), design_(input.design), model_(settings.start),
          thickness_(input.design.layers[settings.layer].thickness)
    {
        set_num_residuals(static_cast<int>(input.design.wavelength.size()) *
                          ((settings.fitT ? 1 : 0) + (settings.fitR ? 1 : 0)));
        mutable_parameter_block_sizes()->push_back(static_cast<int>(free.count()));
    }

    bool Evaluate(double const* const* values, double* residuals, double** jacobians) const override
    {
        Unpack(free_, values[0], model_, thickness_);
        const bool wantJacobian = jacobians != nullptr && jacobians[0] != nullptr;
        if (!SetFilmWithDerivatives(wantJacobian)) return false;
        SimulateWithLayerDerivatives(design_, settings_.layer, spectrum_, scratch_);
        const std::size_t points = design_.wavelength.size();
        const std::size_t count = model_.values.size();
        const std::size_t columns = free_.count();
        std::size_t row = 0;
        const std::size_t layers = design_.layers.size();
        const auto addRows = [&](const std::vector<double>& model, const std::vector<double>& measured,
                                 const std::vector<double>& byN, const std::vector<double>& byK,
                                 const std::vector<double>& byThickness) {
            for (std::size_t i = 0; i < points; ++i, ++row) {
                residuals[row] = model[i] - measured[i];
                if (!wantJacobian) continue;
                double* jacobianRow = jacobians[0] + row * columns;
                for (std::size_t c = 0; c < free_.parameters.size(); ++c) {
                    const std::size_t p = free_.parameters[c];
                    jacobianRow[c] = byN[i] * dn_[i * count + p] + byK[i] * dk_[i * count + p];
                }
                if (free_.thickness) jacobianRow[columns - 1] = byThickness[i * layers + settings_.layer];
            }
        };
        const LayerDerivatives& s = spectrum_;
        if (settings_.fitT) addRows(s.stack.T, input_.measuredT, s.dTdn, s.dTdk, s.stack.dT);
        if (settings_.fitR) addRows(s.stack.R, input_.measuredR, s.dRdn, s.dRdk, s.stack.dR);
        return std::all_of(residuals, residuals + row, [](double r) { return std::isfinite(r); }) &&
               (!wantJacobian || std::all_of(jacobians[0], jacobians[0] + row * columns,
                                             [](double d) { return std::isfinite(d); }));
    }

private:
    // The film's n and k from the model at every point (and their derivatives with respect to every
    // parameter); false where the model is not physical, so the solver steps back.
    bool SetFilmWithDerivatives(bool withDerivatives) const
    {
        if (DispersionProblem(model_, {})) return false;
        const std::size_t points = design_.wavelength.size();
        const std::size_t count = model_.values.size();
        IndexOnPoints& film = design_.materials[design_.layers[settings_.layer].material];
        dn_.resize(points * count);
        dk_.resize(points * count);
        for (std::size_t i = 0; i < points; ++i) {
            const OpticalIndex index = IndexOfModel(model_, design_.wavelength[i], withDerivatives ? &dn_[i * count] : nullptr,
                                                    withDerivatives ? &dk_[i * count] : nullptr);
            if (!(index.n > 0) || !(index.k >= 0) || !std::isfinite(index.n) || !std::isfinite(index.k)) return false;
            film.n[i] = index.n;
            film.k[i] = index.k;
        }
        design_.layers[settings_.layer].thickness = thickness_;
        return true;
    }

    const FitInput& input_;
    const CharacterisationSettings& settings_;
    const FreeValues& free_;
    mutable Design design_;
    mutable DispersionModel model_;
    mutable double thickness_;
    mutable std::vector<double> dn_;  // ∂n/∂p at point i in [i·parameters + p]
    mutable std::vector<double> dk_;
    mutable LayerDerivatives spectrum_;
    mutable DerivativeScratch scratch_;
};

std::string BoundsText(double lower, double upper) { return NumberText(lower) + " から " + NumberText(upper); }

}  // namespace

void ChooseModel(CharacterisationSettings& settings, DispersionKind kind, int terms)
{
    settings.start = DefaultDispersionModel(kind, terms);
    settings.lower.clear();
    settings.upper.clear();
    settings.held.clear();
    for (const DispersionParameter& p : DispersionParameters(kind, terms)) {
        settings.lower.push_back(p.lower);
        settings.upper.push_back(p.upper);
        settings.held.push_back(p.heldByDefault);
    }
}

CharacterisationSettings DefaultCharacterisationSettings(const Workspace& ws, std::size_t layer, DispersionKind kind,
                                                         int terms)
{
    const FitSettings spectrum = DefaultFitSettings(ws);
    CharacterisationSettings settings;
    settings.layer = layer;
    ChooseModel(settings, kind, terms);
    if (layer < static_cast<std::size_t>(std::max<Integer>(ws.LayerNumber, 0))) {
        const double thickness = ws.LayerThickness(static_cast<Integer>(layer) + 1);
        settings.thicknessLower = thickness / 2;
        settings.thicknessUpper = thickness * 3 / 2;
    }
    settings.fitT = spectrum.fitT;
    settings.fitR = spectrum.fitR;
    settings.percent = spectrum.percent;
    settings.bandFrom = spectrum.bandFrom;
    settings.bandTo = spectrum.bandTo;
    return settings;
}

std::optional<std::string> CharacterisationProblem(const Design& design, const std::vector<double>& wavelengths,
                                                   const CharacterisationSettings& settings)
{
    const std::size_t layers = design.layers.size();
    if (layers == 0) return "この設計には層がありません。測定した膜を層として設計に入れてください。";
    if (settings.layer >= layers) {
        return "層 " + std::to_string(settings.layer + 1) + " はありません。この設計の層は " + std::to_string(layers) +
               " 層です。";
    }
    if (!settings.fitT && !settings.fitR) return "透過率と反射率のどちらもフィットの対象になっていません。";
    const std::vector<DispersionParameter> parameters = DispersionParameters(settings.start.kind, settings.start.terms);
    const std::size_t count = parameters.size();
    if (settings.start.values.size() != count || settings.lower.size() != count || settings.upper.size() != count ||
        settings.held.size() != count) {
        return "モデルのパラメータの数が正しくありません。";
    }
    for (std::size_t p = 0; p < count; ++p) {
        const std::string& name = parameters[p].name;
        const double lower = settings.lower[p], upper = settings.upper[p], start = settings.start.values[p];
        if (std::isnan(lower)) return "パラメータ " + name + " の下限が数値ではありません。";
        if (std::isnan(upper)) return "パラメータ " + name + " の上限が数値ではありません。";
        if (!std::isfinite(lower) || !std::isfinite(upper) || !(lower <= upper)) {
            return "パラメータ " + name + " の下限と上限が正しくありません。下限は上限以下にしてください。";
        }
        if (lower < parameters[p].lower) {
            return "パラメータ " + name + " の下限は " + NumberText(parameters[p].lower) + " 以上にしてください。";
        }
        if (!std::isfinite(start)) return "パラメータ " + name + " の開始値が数値ではありません。";
        if (!settings.held[p] && !(start >= lower && start <= upper)) {
            return "パラメータ " + name + " の開始値(" + NumberText(start) + ")が下限と上限(" +
                   BoundsText(lower, upper) + ")の範囲外です。";
        }
    }
    const double thickness = design.layers[settings.layer].thickness;
    if (settings.fitThickness) {
        const double lower = settings.thicknessLower, upper = settings.thicknessUpper;
        if (std::isnan(lower)) return "膜厚の下限が数値ではありません。";
        if (std::isnan(upper)) return "膜厚の上限が数値ではありません。";
        if (!(lower >= 0) || !(upper >= lower) || !std::isfinite(upper)) {
            return "膜厚の下限と上限が正しくありません。下限は0以上、上限は下限以上にしてください。";
        }
        if (!(thickness >= lower && thickness <= upper)) {
            return "膜厚(" + NumberText(thickness) + ")が下限と上限(" + BoundsText(lower, upper) + ")の範囲外です。";
        }
    }
    if (wavelengths.empty()) return "波長範囲内に測定点がありません。";
    if (const auto problem = DispersionProblem(settings.start, wavelengths)) return "開始値について: " + *problem;
    const std::size_t free = FreeValuesOf(settings).count();
    if (free == 0) return "可変のパラメータがありません。固定しないパラメータを選ぶか、膜厚をフィットしてください。";
    const std::size_t residuals = wavelengths.size() * ((settings.fitT ? 1 : 0) + (settings.fitR ? 1 : 0));
    if (residuals < free) {
        return "波長範囲内の測定値(" + std::to_string(residuals) + ")がパラメータの数(" + std::to_string(free) +
               ")より少ないため、フィットできません。";
    }
    return std::nullopt;
}

DocumentCharacterisationInput CharacterisationInputOfDocument(const Workspace& ws,
                                                             const CharacterisationSettings& settings)
{
    if (ws.LayerNumber < 1) return {std::nullopt, "この設計には層がありません。測定した膜を層として設計に入れてください。"};
    if (settings.layer >= static_cast<std::size_t>(ws.LayerNumber)) {
        return {std::nullopt, "層 " + std::to_string(settings.layer + 1) + " はありません。この設計の層は " +
                                  std::to_string(ws.LayerNumber) + " 層です。"};
    }
    if (ws.CountMaxData > 0) {
        const auto [low, high] = std::minmax_element(&ws.WavelengthData(1), &ws.WavelengthData(1) + ws.CountMaxData);
        if (!(settings.bandFrom < settings.bandTo) || settings.bandFrom < *low || settings.bandTo > *high) {
            return {std::nullopt, "波長範囲(" + NumberText(settings.bandFrom) + " - " + NumberText(settings.bandTo) +
                                      " nm)が測定データの範囲(" + NumberText(*low) + " - " + NumberText(*high) +
                                      " nm)に収まっていません。"};
        }
    }
    // The thickness fit's reading of the document, with only the film varied, so its own checks
    // of the film's thickness never stand in the way of a held one.
    FitSettings spectrum = DefaultFitSettings(ws);
    spectrum.fitT = settings.fitT;
    spectrum.fitR = settings.fitR;
    spectrum.percent = settings.percent;
    spectrum.bandFrom = settings.bandFrom;
    spectrum.bandTo = settings.bandTo;
    std::fill(spectrum.vary.begin(), spectrum.vary.end(), false);
    spectrum.vary[settings.layer] = true;
    spectrum.lower[settings.layer] = 0;
    spectrum.upper[settings.layer] = std::max(ws.LayerThickness(static_cast<Integer>(settings.layer) + 1), 1.0);
    DocumentFitInput document = FitInputOfDocument(ws, spectrum);
    if (!document.input) return {std::nullopt, document.message};
    FitInput& input = *document.input;
    Design& design = input.design;
    std::size_t& material = design.layers[settings.layer].material;
    design.materials.push_back(design.materials[material]);
    input.materialNames.push_back(input.materialNames[material]);
    material = design.materials.size() - 1;
    if (const auto problem = CharacterisationProblem(design, design.wavelength, settings)) return {std::nullopt, *problem};
    return {std::move(input), {}};
}

void SetFilm(Design& design, std::size_t layer, const DispersionModel& model, double thickness)
{
    IndexOnPoints& film = design.materials[design.layers[layer].material];
    for (std::size_t i = 0; i < design.wavelength.size(); ++i) {
        const OpticalIndex index = IndexOfModel(model, design.wavelength[i]);
        film.n[i] = index.n;
        film.k[i] = index.k;
    }
    design.layers[layer].thickness = thickness;
}

CharacterisationResult Characterise(const FitInput& input, const CharacterisationSettings& settings,
                                    const CharacterisationControl& control)
{
    const auto started = std::chrono::steady_clock::now();
    const FreeValues free = FreeValuesOf(settings);
    const double startThickness = input.design.layers[settings.layer].thickness;
    std::vector<double> values, lower, upper;
    for (const std::size_t p : free.parameters) {
        values.push_back(settings.start.values[p]);
        lower.push_back(settings.lower[p]);
        upper.push_back(settings.upper[p]);
    }
    if (free.thickness) {
        values.push_back(startThickness);
        lower.push_back(settings.thicknessLower);
        upper.push_back(settings.thicknessUpper);
    }

    ceres::Problem problem;
    auto* cost = new FilmCost(input, settings, free);
    const int residuals = cost->num_residuals();
    problem.AddResidualBlock(cost, nullptr, values.data());
    for (std::size_t c = 0; c < values.size(); ++c) {
        problem.SetParameterLowerBound(values.data(), static_cast<int>(c), lower[c]);
        problem.SetParameterUpperBound(values.data(), static_cast<int>(c), upper[c]);
    }

    ceres::Solver::Options options = LeastSquaresOptions(settings.maxIterations);
    CharacterisationResult result;
    result.model = settings.start;
    result.thickness = startThickness;
    const auto rmsOfCost = [&](double cost) { return std::sqrt(2 * cost / residuals) * UnitOf(settings); };
    IterationWatch watch(control.cancel, [&](const ceres::IterationSummary& summary) {
        if (!control.progress) return;
        Unpack(free, values.data(), result.model, result.thickness);
        control.progress({summary.iteration, rmsOfCost(summary.cost), result.model, result.thickness});
    });
    options.callbacks.push_back(&watch);
    ceres::Solver::Summary summary;
    ceres::Solve(options, &problem, &summary);

    result.end = EndOf(summary, watch);
    if (result.end == FitEnd::Failed) {
        values.clear();
        for (const std::size_t p : free.parameters) values.push_back(settings.start.values[p]);
        if (free.thickness) values.push_back(startThickness);
    }
    result.iterations = StepsOf(summary);
    result.rmsBefore = rmsOfCost(summary.initial_cost);
    Unpack(free, values.data(), result.model, result.thickness);

    // The design as the program simulates it decides the figure, not the solver's bookkeeping.
    Design fitted = input.design;
    SetFilm(fitted, settings.layer, result.model, result.thickness);
    FitSettings measured;
    measured.fitT = settings.fitT;
    measured.fitR = settings.fitR;
    measured.percent = settings.percent;
    result.rmsAfter = RmsDifference({fitted, input.measuredT, input.measuredR, {}}, measured);
    const double finalCost = std::pow(result.rmsAfter / UnitOf(settings), 2) * residuals / 2;
    const Uncertainty uncertainty = UncertaintyOf(problem, values.data(), values.size(), finalCost, residuals);

    const std::vector<DispersionParameter> parameters = DispersionParameters(settings.start.kind, settings.start.terms);
    // Correlations come by column; the values list every parameter, held ones too.
    std::vector<std::size_t> valueOfColumn;
    for (std::size_t p = 0; p < parameters.size(); ++p) {
        FittedValue value{parameters[p].name, parameters[p].unit, settings.start.values[p], result.model.values[p], 0,
                          settings.held[p]};
        const auto column = std::find(free.parameters.begin(), free.parameters.end(), p);
        if (column != free.parameters.end()) {
            value.sigma = uncertainty.sigma[static_cast<std::size_t>(column - free.parameters.begin())];
            valueOfColumn.push_back(result.values.size());
        }
        result.values.push_back(value);
    }
    FittedValue thickness{kThicknessName, "nm", startThickness, result.thickness, 0, !free.thickness};
    if (free.thickness) {
        thickness.sigma = uncertainty.sigma.back();
        valueOfColumn.push_back(result.values.size());
    }
    result.values.push_back(thickness);
    for (const CorrelatedPair& pair : uncertainty.correlated) {
        result.correlated.push_back({valueOfColumn[pair.first], valueOfColumn[pair.second], pair.correlation});
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return result;
}

std::string CharacterisationCorrelationWarning(const CharacterisationResult& result)
{
    std::string pairs;
    for (const CorrelatedPair& pair : result.correlated) {
        if (!pairs.empty()) pairs += "、";
        pairs += result.values[pair.first].name + " と " + result.values[pair.second].name + " (相関 " +
                 NumberText(std::round(pair.correlation * 1000) / 1000) + ")";
    }
    if (pairs.empty()) return {};
    return "注意: " + pairs + " は相関が強く、測定データから区別できません。";
}

std::vector<std::string> CharacterisationComment(const CharacterisationResult& result, const std::string& measured)
{
    const auto sigmaText = [](const FittedValue& value) {
        if (value.held) return std::string("held");
        return std::isfinite(value.sigma) ? "+-" + NumberText(value.sigma) : std::string("+-?");
    };
    std::string sigmas;
    for (std::size_t i = 0; i + 1 < result.values.size(); ++i) {
        sigmas += (sigmas.empty() ? "" : ", ") + result.values[i].name + " " + sigmaText(result.values[i]);
    }
    return {"Fitted to " + measured + ", the film " + NumberText(result.thickness) + " nm (" +
                sigmaText(result.values.back()) + ") thick",
            "1-sigma: " + sigmas,
            "RMS difference: " + NumberText(result.rmsBefore) + " before the fit, " + NumberText(result.rmsAfter) +
                " after"};
}

}  // namespace lamivex
