/*
 * Fits the parameters of a dispersion model, and optionally the film's thickness, so that the
 * simulated T and/or R of a design match measured values, then reports each value with its 1σ
 * error and the notes that qualify it. Characterise drives the work. It may first fit the model to
 * the layer's present n and k (StartOfMaterial with MaterialCost), and it may scan thicknesses
 * across fringe orders to find starts. It then runs one bounded Ceres fit per start with FilmCost,
 * which evaluates a private copy of the design. The best attempt is rescored with MisfitOfFilm,
 * given uncertainties, and mapped from solver columns back to every parameter plus the thickness.
 * Characterise expects settings that CharacterisationProblem has accepted, because it indexes the
 * bound and held vectors by parameter without checks of its own.
 */
#include "analysis/characterisation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

#include <ceres/ceres.h>

#include "analysis/documentfit.h"
#include "analysis/leastsquares.h"
#include "engine/derivatives.h"
#include "engine/text.h"

namespace lamivex {

namespace {

// The name of the thickness entry that Characterise appends after the model's parameters in the
// result's values.
constexpr const char* kThicknessName = "膜厚";

// Scales fractions to the unit the user reads: an RMS of 0.01 is reported as 1 when percent is
// set.
double UnitOf(const CharacterisationSettings& settings) { return settings.percent ? 100 : 1; }

// The fitted quantities, each a model parameter that is not held or the thickness when fitted:
// their columns in the Jacobian.
struct FreeValues {
    std::vector<std::size_t> parameters;  // indices into the model's values
    bool thickness = false;

    // The thickness, when fitted, is always the last column, after every free parameter.
    std::size_t count() const { return parameters.size() + (thickness ? 1 : 0); }
};

// Walks held by the length of start.values, so the two vectors must be the same size;
// CharacterisationProblem checks this.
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
    // Only free entries are overwritten, so held parameters keep whatever the model already holds,
    // and thickness is untouched unless fitted; callers therefore seed both from the start first.
    for (std::size_t c = 0; c < free.parameters.size(); ++c) model.values[free.parameters[c]] = values[c];
    if (free.thickness) thickness = values[free.parameters.size()];
}

// The residuals are model − measured as fractions: the T points, then the R points. The model's
// derivatives with respect to n and k of the film at each point, chained with those of n and k
// with respect to each parameter, give the Jacobian.
class FilmCost final : public ceres::CostFunction {
public:
    // Holds references to input, settings and free, which must outlive the ceres::Problem that
    // owns this cost. The design is copied so that each evaluation can rewrite the film's n, k and
    // thickness without touching the input; thickness_ starts at the design's and stays there when
    // the thickness is held.
    FilmCost(const FitInput& input, const CharacterisationSettings& settings, const FreeValues& free)
        : input_(input), settings_(settings), free_(free), design_(input.design), model_(settings.start),
          thickness_(input.design.layers[settings.layer].thickness)
    {
        // One residual per point for each of T and R that is fitted: 300 points with both give 600
        // rows.
        set_num_residuals(static_cast<int>(input.design.wavelength.size()) *
                          ((settings.fitT ? 1 : 0) + (settings.fitR ? 1 : 0)));
        mutable_parameter_block_sizes()->push_back(static_cast<int>(free.count()));
    }

    bool Evaluate(double const* const* values, double* residuals, double** jacobians) const override
    {
        // Evaluate is const for Ceres but rewrites the mutable members, so one FilmCost must not
        // be evaluated by two threads at once.
        Unpack(free_, values[0], model_, thickness_);
        const bool wantJacobian = jacobians != nullptr && jacobians[0] != nullptr;
        // Returning false marks the trial point as invalid, so Ceres rejects the step and tries a
        // shorter one instead of failing.
        if (!SetFilmWithDerivatives(wantJacobian)) return false;
        const std::size_t points = design_.wavelength.size();
        if (wantJacobian) {
            // The derivative simulation yields T and R together with their derivatives by n, k and
            // thickness. The plain path fills only T and R, so it sizes them itself in case the
            // derivative path has never run.
            SimulateWithLayerDerivatives(design_, settings_.layer, spectrum_, scratch_);
        } else {
            spectrum_.stack.T.resize(points);
            spectrum_.stack.R.resize(points);
            Simulate(design_, {0, design_.points()}, spectrum_.stack.T.data(), spectrum_.stack.R.data(), modelScratch_);
        }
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
                // Ceres expects the Jacobian row-major: a row per residual, a column per free
                // value.
                double* jacobianRow = jacobians[0] + row * columns;
                for (std::size_t c = 0; c < free_.parameters.size(); ++c) {
                    const std::size_t p = free_.parameters[c];
                    // Chain rule: ∂T/∂p = ∂T/∂n·∂n/∂p + ∂T/∂k·∂k/∂p, with ∂n/∂p and ∂k/∂p taken
                    // for model parameter p at point i.
                    jacobianRow[c] = byN[i] * dn_[i * count + p] + byK[i] * dk_[i * count + p];
                }
                // The thickness derivatives are laid out by point, then layer: with 3 layers and
                // the film at layer 1, point 2 reads entry 2·3+1 = 7.
                if (free_.thickness) jacobianRow[columns - 1] = byThickness[i * layers + settings_.layer];
            }
        };
        const LayerDerivatives& s = spectrum_;
        // The T rows come first. Because row is shared through the lambda, the R rows then start
        // at points, matching the residual count set in the constructor.
        if (settings_.fitT) addRows(s.stack.T, input_.measuredT, s.dTdn, s.dTdk, s.stack.dT);
        if (settings_.fitR) addRows(s.stack.R, input_.measuredR, s.dRdn, s.dRdk, s.stack.dR);
        // Any non-finite residual or derivative returns false, so the solver steps back rather
        // than following NaN.
        return std::all_of(residuals, residuals + row, [](double r) { return std::isfinite(r); }) &&
               (!wantJacobian || std::all_of(jacobians[0], jacobians[0] + row * columns,
                                             [](double d) { return std::isfinite(d); }));
    }

private:
    // The film's n and k from the model at every point (and their derivatives with respect to every
    // parameter); false where the model is not physical, so the solver steps back.
    bool SetFilmWithDerivatives(bool withDerivatives) const
    {
        // The model is checked on its own, with no wavelengths; the per-point check below then
        // covers the values it gives.
        if (DispersionProblem(model_, {})) return false;
        const std::size_t points = design_.wavelength.size();
        const std::size_t count = model_.values.size();
        IndexOnPoints& film = design_.materials[design_.layers[settings_.layer].material];
        // Sized even when no derivatives are wanted, so the pointer arithmetic in the loop stays
        // within the vector.
        dn_.resize(points * count);
        dk_.resize(points * count);
        for (std::size_t i = 0; i < points; ++i) {
            const OpticalIndex index = IndexOfModel(model_, design_.wavelength[i], withDerivatives ? &dn_[i * count] : nullptr,
                                                    withDerivatives ? &dk_[i * count] : nullptr);
            // Writing !(n > 0) rather than n <= 0 also rejects NaN. The film needs a positive n
            // and a non-negative k at every point.
            if (!(index.n > 0) || !(index.k >= 0) || !std::isfinite(index.n) || !std::isfinite(index.k)) return false;
            film.n[i] = index.n;
            film.k[i] = index.k;
        }
        // Set only after every point passes; an early return leaves design_ partly rewritten, but
        // the next evaluation rewrites all of it.
        design_.layers[settings_.layer].thickness = thickness_;
        return true;
    }

    const FitInput& input_;
    const CharacterisationSettings& settings_;
    const FreeValues& free_;
    mutable Design design_;
    mutable DispersionModel model_;
    mutable double thickness_;
    // For example, with 4 parameters, ∂n/∂p₂ at point 3 sits at 3·4+2 = 14.
    mutable std::vector<double> dn_;  // ∂n/∂p at point i in [i·parameters + p]
    mutable std::vector<double> dk_;
    mutable LayerDerivatives spectrum_;
    mutable DerivativeScratch scratch_;
    mutable ModelScratch modelScratch_;
};

// The model's n and k less the material's at every point, so that a start of the model can be
// fitted to the material the film's layer has now.
class MaterialCost final : public ceres::CostFunction {
public:
    // The references must outlive the problem that owns this cost. dn_ and dk_ hold one point's
    // derivatives, one entry per model parameter, reused for every point.
    MaterialCost(const std::vector<double>& wavelength, const IndexOnPoints& material, const DispersionModel& start,
                 const std::vector<std::size_t>& free)
        : wavelength_(wavelength), material_(material), model_(start), free_(free),
          dn_(start.values.size()), dk_(start.values.size())
    {
        // Two residuals per point, interleaved: n at 2i and k at 2i+1.
        set_num_residuals(2 * static_cast<int>(wavelength.size()));
        mutable_parameter_block_sizes()->push_back(static_cast<int>(free.size()));
    }

    bool Evaluate(double const* const* values, double* residuals, double** jacobians) const override
    {
        // Held parameters keep the start's values, because only free indices are written.
        for (std::size_t c = 0; c < free_.size(); ++c) model_.values[free_[c]] = values[0][c];
        if (DispersionProblem(model_, {})) return false;
        const bool wantJacobian = jacobians != nullptr && jacobians[0] != nullptr;
        for (std::size_t i = 0; i < wavelength_.size(); ++i) {
            // Derivatives are computed on every call, even when Ceres asks for no Jacobian.
            const OpticalIndex index = IndexOfModel(model_, wavelength_[i], dn_.data(), dk_.data());
            residuals[2 * i] = index.n - material_.n[i];
            residuals[2 * i + 1] = index.k - material_.k[i];
            if (!std::isfinite(residuals[2 * i]) || !std::isfinite(residuals[2 * i + 1])) return false;
            for (std::size_t c = 0; wantJacobian && c < free_.size(); ++c) {
                // Row 2i is the n row and row 2i+1 is the k row, each free_.size() columns wide.
                jacobians[0][2 * i * free_.size() + c] = dn_[free_[c]];
                jacobians[0][(2 * i + 1) * free_.size() + c] = dk_[free_[c]];
            }
        }
        return true;
    }

private:
    const std::vector<double>& wavelength_;
    const IndexOnPoints& material_;
    mutable DispersionModel model_;
    const std::vector<std::size_t>& free_;
    mutable std::vector<double> dn_;
    mutable std::vector<double> dk_;
};

// The start with its free parameters fitted to the n and k the film's layer has now; the start as
// it was when the model cannot follow the material.
DispersionModel StartOfMaterial(const FitInput& input, const CharacterisationSettings& settings, const FreeValues& free)
{
    // A fixed cap for this preliminary fit, separate from maxIterations and not counted in the
    // result's iterations.
    constexpr int kIterations = 100;
    const IndexOnPoints& material = input.design.materials[input.design.layers[settings.layer].material];
    std::vector<double> values, lower, upper;
    for (const std::size_t p : free.parameters) {
        values.push_back(settings.start.values[p]);
        lower.push_back(settings.lower[p]);
        upper.push_back(settings.upper[p]);
    }
    // With only the thickness free there is nothing to fit to the material.
    if (values.empty()) return settings.start;
    ceres::Problem problem;
    // A null loss gives plain squared residuals; the problem takes ownership of the cost function.
    problem.AddResidualBlock(new MaterialCost(input.design.wavelength, material, settings.start, free.parameters),
                             nullptr, values.data());
    // No cancel flag and no progress callback, so this step cannot be stopped or watched.
    const BoundedSolve solve = SolveWithinBounds(problem, values, lower, upper, kIterations, nullptr, {});
    DispersionModel model = settings.start;
    for (std::size_t c = 0; c < free.parameters.size(); ++c) model.values[free.parameters[c]] = values[c];
    // A failed or NaN end, or a fitted model that DispersionProblem rejects on the design's
    // wavelengths, falls back to the unchanged start.
    if (solve.end == FitEnd::Failed || solve.end == FitEnd::NotANumber ||
        DispersionProblem(model, input.design.wavelength)) {
        return settings.start;
    }
    return model;
}

// The thickness measured values are compared at: the model's T and/or R as the fit counts them.
FitSettings MeasuredAs(const CharacterisationSettings& settings)
{
    // Only which spectra are fitted and their unit are carried over; the other fit settings stay
    // at their defaults.
    FitSettings measured;
    measured.fitT = settings.fitT;
    measured.fitR = settings.fitR;
    measured.percent = settings.percent;
    return measured;
}

Misfit MisfitOfFilm(const FitInput& input, const CharacterisationSettings& settings, const DispersionModel& model,
                    double thickness)
{
    // Works on a copy of the design, so scoring a candidate never alters the input.
    FitInput film{input.design, input.measuredT, input.measuredR, {}};
    SetFilm(film.design, settings.layer, model, thickness);
    return MisfitOf(film, MeasuredAs(settings));
}

// Thicknesses to start the fit from: the model held at its start, the thickness stepped by a
// quarter of the change that moves the fringes at the shortest wavelength by one order, four orders
// each way within the bounds; the few scanned thicknesses that fit better than their neighbours,
// best first. A start a fraction of an order off converges from any of them to the same fit; one a
// whole order off only from a start in the right order.
std::vector<double> FringeOrderStarts(const FitInput& input, const CharacterisationSettings& settings)
{
    // A thickness change of λ/(2n) shifts the fringes by one order. With a shortest wavelength of
    // 400 nm and n = 2 there, one order is 100 nm, so a 500 nm film is scanned from 100 to 900 nm
    // in steps of 25 nm.
    constexpr int kStepsPerOrder = 4;
    constexpr int kOrders = 4;
    constexpr std::size_t kStarts = 3;
    const double thickness = input.design.layers[settings.layer].thickness;
    const double shortest = *std::min_element(input.design.wavelength.begin(), input.design.wavelength.end());
    const double order = shortest / (2 * IndexOfModel(settings.start, shortest).n);
    std::vector<std::pair<double, double>> scan;  // thickness, RMS difference
    // 33 candidates, from s = −16 to +16, with the design's thickness at s = 0.
    for (int s = -kOrders * kStepsPerOrder; s <= kOrders * kStepsPerOrder; ++s) {
        const double d = thickness + s * order / kStepsPerOrder;
        // Candidates outside the thickness bounds are dropped, so the scan can be short or empty.
        if (d < settings.thicknessLower || d > settings.thicknessUpper) continue;
        scan.emplace_back(d, MisfitOfFilm(input, settings, settings.start, d).rms);
    }
    std::vector<std::pair<double, double>> minima;
    for (std::size_t i = 0; i < scan.size(); ++i) {
        // Strictly below the previous value but only not above the next, so of two equal
        // neighbours only the first is taken. The ends count when they are lower than their single
        // neighbour.
        const bool belowPrevious = i == 0 || scan[i].second < scan[i - 1].second;
        const bool belowNext = i + 1 == scan.size() || scan[i].second <= scan[i + 1].second;
        if (belowPrevious && belowNext) minima.push_back(scan[i]);
    }
    std::sort(minima.begin(), minima.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    std::vector<double> starts;
    for (std::size_t i = 0; i < minima.size() && i < kStarts; ++i) starts.push_back(minima[i].first);
    // An empty scan, with every candidate outside the bounds, still leaves the design's thickness
    // as the one start.
    if (starts.empty()) starts.push_back(thickness);
    return starts;
}

// One fit from a start: the values it ends with (free parameters, then the thickness when fitted).
struct Attempt {
    std::vector<double> values;
    BoundedSolve solve;
    Misfit misfit;
    double thicknessStart = 0;
};

std::string BoundsText(double lower, double upper) { return NumberText(lower) + " から " + NumberText(upper); }

}  // namespace

// The three vectors are rebuilt in DispersionParameters' order, so their sizes match the new
// start, as CharacterisationProblem requires.
void ChooseModel(CharacterisationSettings& settings, DispersionKind kind, int terms)
{
    settings.start = DefaultDispersionModel(kind, terms);
    settings.startFromMaterial = true;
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
    // The thickness bounds are only set when the layer exists in the workspace, whose layers are
    // numbered from 1. A 200 nm layer gets 100 to 300 nm; otherwise both bounds stay 0.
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

// Checks in a fixed order and returns the first message found, so one call reports one problem.
// The messages are in Japanese for the user.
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
    // Every per-parameter vector must match the model's parameter count before any of them is
    // indexed below.
    if (settings.start.values.size() != count || settings.lower.size() != count || settings.upper.size() != count ||
        settings.held.size() != count) {
        return "モデルのパラメータの数が正しくありません。";
    }
    for (std::size_t p = 0; p < count; ++p) {
        const std::string& name = parameters[p].name;
        const double lower = settings.lower[p], upper = settings.upper[p], start = settings.start.values[p];
        // NaN is tested before the combined check so that it gets its own message.
        if (std::isnan(lower)) return "パラメータ " + name + " の下限が数値ではありません。";
        if (std::isnan(upper)) return "パラメータ " + name + " の上限が数値ではありません。";
        if (!std::isfinite(lower) || !std::isfinite(upper) || !(lower <= upper)) {
            return "パラメータ " + name + " の下限と上限が正しくありません。下限は上限以下にしてください。";
        }
        // The user's lower bound may not go below the model's own lower limit; the upper bound is
        // not compared with the model's.
        if (lower < parameters[p].lower) {
            return "パラメータ " + name + " の下限は " + NumberText(parameters[p].lower) + " 以上にしてください。";
        }
        if (!std::isfinite(start)) return "パラメータ " + name + " の開始値が数値ではありません。";
        // A held parameter's start may lie outside its bounds, because the solver never moves it.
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
        // The thickness bounds and range are only checked when the thickness is fitted.
        if (!(lower >= 0) || !(upper >= lower) || !std::isfinite(upper)) {
            return "膜厚の下限と上限が正しくありません。下限は0以上、上限は下限以上にしてください。";
        }
        if (!(thickness >= lower && thickness <= upper)) {
            return "膜厚(" + NumberText(thickness) + ")が下限と上限(" + BoundsText(lower, upper) + ")の範囲外です。";
        }
    }
    if (wavelengths.empty()) return "波長範囲内に測定点がありません。";
    // Checking the start on the band's wavelengths requires a non-empty list, which the line
    // before guarantees.
    if (const auto problem = DispersionProblem(settings.start, wavelengths)) return "開始値について: " + *problem;
    const std::size_t free = FreeValuesOf(settings).count();
    if (free == 0) return "可変のパラメータがありません。固定しないパラメータを選ぶか、膜厚をフィットしてください。";
    const std::size_t residuals = wavelengths.size() * ((settings.fitT ? 1 : 0) + (settings.fitR ? 1 : 0));
    // Ceres needs at least as many residuals as unknowns: 3 points of T alone cannot fit 4 free
    // values.
    if (residuals < free) {
        return "波長範囲内の測定値(" + std::to_string(residuals) + ")がパラメータの数(" + std::to_string(free) +
               ")より少ないため、フィットできません。";
    }
    return std::nullopt;
}

DocumentCharacterisationInput CharacterisationInputOfDocument(const Workspace& ws,
                                                             const CharacterisationSettings& settings)
{
    // The layer checks repeat CharacterisationProblem's, but against the workspace, before any
    // design is built from it.
    if (ws.LayerNumber < 1) return {std::nullopt, "この設計には層がありません。測定した膜を層として設計に入れてください。"};
    if (settings.layer >= static_cast<std::size_t>(ws.LayerNumber)) {
        return {std::nullopt, "層 " + std::to_string(settings.layer + 1) + " はありません。この設計の層は " +
                                  std::to_string(ws.LayerNumber) + " 層です。"};
    }
    if (ws.CountMaxData > 0) {
        // The measured wavelengths are read as CountMaxData values stored contiguously from
        // WavelengthData(1). The band must lie inside their span and must not be empty.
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
    // Only the film varies. Bounds of 0 and at least 1 nm always contain its present thickness, so
    // the thickness fit's own checks accept even a zero-thickness film.
    std::fill(spectrum.vary.begin(), spectrum.vary.end(), false);
    spectrum.vary[settings.layer] = true;
    spectrum.lower[settings.layer] = 0;
    spectrum.upper[settings.layer] = std::max(ws.LayerThickness(static_cast<Integer>(settings.layer) + 1), 1.0);
    DocumentFitInput document = FitInputOfDocument(ws, spectrum);
    if (!document.input) return {std::nullopt, document.message};
    FitInput& input = *document.input;
    Design& design = input.design;
    std::size_t& material = design.layers[settings.layer].material;
    // The film gets its own copy of its material as the last material, so SetFilm changes only
    // this layer even when other layers share the original. The names are copied in step so that
    // indices stay aligned.
    design.materials.push_back(design.materials[material]);
    input.materialNames.push_back(input.materialNames[material]);
    material = design.materials.size() - 1;
    // Checked on the band's points as the design now holds them, so Characterise receives an input
    // it can use.
    if (const auto problem = CharacterisationProblem(design, design.wavelength, settings)) return {std::nullopt, *problem};
    return {std::move(input), {}};
}

// Writes whatever the model gives at each point, with no physical check, unlike the cost
// functions.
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

CharacterisationResult Characterise(const FitInput& input, const CharacterisationSettings& given,
                                    const CharacterisationControl& control)
{
    const auto started = std::chrono::steady_clock::now();
    const FreeValues free = FreeValuesOf(given);
    CharacterisationResult result;
    CharacterisationSettings settings = given;
    // startMaterial is set only here, which CharacterisationNotes reads as the sign that the start
    // was fitted to the material.
    if (given.startFromMaterial) {
        settings.start = StartOfMaterial(input, given, free);
        result.startMaterial = input.materialNames[input.design.layers[given.layer].material];
    }
    const double designThickness = input.design.layers[settings.layer].thickness;
    // Without a free thickness or a scan there is one attempt, from the design's thickness.
    const std::vector<double> thicknessStarts =
        free.thickness && settings.scanFringeOrders ? FringeOrderStarts(input, settings) : std::vector<double>{designThickness};
    // Bounds are built in column order: the free parameters, then the thickness.
    std::vector<double> lower, upper;
    for (const std::size_t p : free.parameters) {
        lower.push_back(settings.lower[p]);
        upper.push_back(settings.upper[p]);
    }
    if (free.thickness) {
        lower.push_back(settings.thicknessLower);
        upper.push_back(settings.thicknessUpper);
    }

    const int residuals = static_cast<int>(input.design.wavelength.size()) * ((settings.fitT ? 1 : 0) + (settings.fitR ? 1 : 0));
    // Ceres' cost is ½Σr², so RMS = √(2·cost/N). For example, a cost of 0.005 over 100 residuals
    // gives 0.01, or 1 in percent.
    const auto rmsOfCost = [&](double cost) { return std::sqrt(2 * cost / residuals) * UnitOf(settings); };
    std::vector<Attempt> attempts;
    int iterations = 0;
    for (const double thicknessStart : thicknessStarts) {
        Attempt attempt{{}, {}, {}, thicknessStart};
        for (const std::size_t p : free.parameters) attempt.values.push_back(settings.start.values[p]);
        if (free.thickness) attempt.values.push_back(thicknessStart);
        ceres::Problem problem;
        problem.AddResidualBlock(new FilmCost(input, settings, free), nullptr, attempt.values.data());
        DispersionModel model = settings.start;
        double thickness = thicknessStart;
        const int before = iterations;
        // A fit from another fringe order gets no more iterations than the first took, so that the
        // scan costs at most a few fits.
        const int allowed = attempts.empty() ? settings.maxIterations - iterations
                                             : std::min(settings.maxIterations - iterations, attempts.front().solve.iterations);
        // With maxIterations 200 and a first fit taking 40, each later fit gets at most 40, and
        // never more than what is left of the 200.
        attempt.solve = SolveWithinBounds(problem, attempt.values, lower, upper, allowed,
                                          control.cancel, [&](int iteration, double cost) {
                                              // Iteration 0 of a later fit is no step of the whole.
                                              if (!control.progress || (iteration == 0 && before > 0)) return;
                                              Unpack(free, attempt.values.data(), model, thickness);
                                              // Iteration numbers continue across attempts. The
                                              // model and thickness passed on are local, and the
                                              // progress record refers to them, so they are valid
                                              // only during the call.
                                              control.progress({before + iteration, rmsOfCost(cost), model, thickness});
                                          });
        iterations += attempt.solve.iterations;
        // Seeded from the start, so held values and a held thickness come out unchanged.
        Unpack(free, attempt.values.data(), model, thickness);
        // The design as the program simulates it decides the figure, not the solver's bookkeeping.
        attempt.misfit = MisfitOfFilm(input, settings, model, thickness);
        attempts.push_back(std::move(attempt));
        const FitEnd end = attempts.back().solve.end;
        // A cancel or a spent budget ends the loop, so only the last attempt can be Cancelled.
        if (end == FitEnd::Cancelled || iterations >= settings.maxIterations) break;
    }
    const auto failed = [](const Attempt& a) { return a.solve.end == FitEnd::Failed || a.solve.end == FitEnd::NotANumber; };
    // Attempts that failed or hit NaN lose to any other; among equals, the lower RMS of the
    // simulated design wins. attempts is never empty, since there is always at least one start.
    const Attempt& best = *std::min_element(attempts.begin(), attempts.end(), [&](const Attempt& a, const Attempt& b) {
        if (failed(a) != failed(b)) return failed(b);
        return a.misfit.rms < b.misfit.rms;
    });
    const bool cancelled = std::any_of(attempts.begin(), attempts.end(), [](const Attempt& a) { return a.solve.end == FitEnd::Cancelled; });

    result.model = settings.start;
    result.thickness = designThickness;
    // Held parameters keep the start, and a held thickness keeps the design's, because Unpack
    // writes only free columns.
    Unpack(free, best.values.data(), result.model, result.thickness);
    result.end = cancelled ? FitEnd::Cancelled : best.solve.end;
    result.iterations = iterations;
    result.starts = static_cast<int>(attempts.size());
    result.thicknessStart = best.thicknessStart;
    // Measured from settings.start, which is the material-fitted start when startFromMaterial is
    // set, at the design's thickness.
    result.rmsBefore = MisfitOfFilm(input, settings, settings.start, designThickness).rms;
    result.rmsAfter = best.misfit.rms;
    result.noise = best.misfit.noise;

    // Error bars belong to a finished fit only: after a failure there is nothing to scale them by,
    // and after a request to stop the user is waiting.
    std::vector<double> values = best.values;
    // NaN sigmas and no correlations are what a failed or cancelled fit reports.
    Uncertainty uncertainty{std::vector<double>(values.size(), std::numeric_limits<double>::quiet_NaN()), {}, {}};
    if (result.end == FitEnd::Converged || result.end == FitEnd::IterationLimit) {
        ceres::Problem problem;
        problem.AddResidualBlock(new FilmCost(input, settings, free), nullptr, values.data());
        // The inverse of rmsOfCost, so the errors are scaled by the misfit of the simulated design
        // rather than by the solver's last cost.
        const double finalCost = std::pow(result.rmsAfter / UnitOf(settings), 2) * residuals / 2;
        uncertainty = UncertaintyOf(problem, values, best.solve.atBound, finalCost, residuals);
    }

    const std::vector<DispersionParameter> parameters = DispersionParameters(settings.start.kind, settings.start.terms);
    // The solver's values come by column; the values list every parameter, held ones too.
    std::vector<std::size_t> valueOfColumn;
    // Records, for each solver column, where its value lands in result.values, so the correlations
    // and groups below can be renamed to value indices.
    const auto fitted = [&](FittedValue value, std::size_t column) {
        value.sigma = uncertainty.sigma[column];
        value.atBound = best.solve.atBound[column];
        valueOfColumn.push_back(result.values.size());
        result.values.push_back(std::move(value));
    };
    for (std::size_t p = 0; p < parameters.size(); ++p) {
        // Non-free parameters keep sigma 0 and atBound false, and are flagged held.
        FittedValue value{parameters[p].name, parameters[p].unit, settings.start.values[p], result.model.values[p], 0,
                          settings.held[p]};
        const auto column = std::find(free.parameters.begin(), free.parameters.end(), p);
        if (column == free.parameters.end()) {
            result.values.push_back(value);
        } else {
            fitted(value, static_cast<std::size_t>(column - free.parameters.begin()));
        }
    }
    // A held thickness is reported with held set and sigma 0, in the last position, which
    // CharacterisationNotes and CharacterisationComment rely on.
    FittedValue thickness{kThicknessName, "nm", designThickness, result.thickness, 0, !free.thickness};
    if (free.thickness) {
        fitted(thickness, free.parameters.size());
    } else {
        result.values.push_back(thickness);
    }
    // Pair and group members arrive as solver columns and are turned into indices into
    // result.values.
    for (const CorrelatedPair& pair : uncertainty.correlated) {
        result.correlated.push_back({valueOfColumn[pair.first], valueOfColumn[pair.second], pair.correlation});
    }
    for (const std::vector<std::size_t>& group : uncertainty.inseparable) {
        std::vector<std::size_t> named;
        for (const std::size_t column : group) named.push_back(valueOfColumn[column]);
        result.inseparable.push_back(std::move(named));
    }
    // Wall-clock time for the whole call, including the material fit, the scan and the
    // uncertainties.
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return result;
}

std::string CharacterisationCorrelationWarning(const CharacterisationResult& result)
{
    std::string pairs;
    for (const CorrelatedPair& pair : result.correlated) {
        if (!pairs.empty()) pairs += "、";
        // Correlations are rounded to three decimals: 0.98765 shows as 0.988.
        pairs += result.values[pair.first].name + " と " + result.values[pair.second].name + " (相関 " +
                 NumberText(std::round(pair.correlation * 1000) / 1000) + ")";
    }
    if (pairs.empty()) return {};
    return "注意: " + pairs + " は相関が強く、測定データから区別できません。";
}

// The notes are in Japanese, in the order the header gives. The start note appears only when
// startMaterial was recorded.
std::vector<std::string> CharacterisationNotes(const CharacterisationResult& result)
{
    std::vector<std::string> notes;
    if (result.end == FitEnd::Cancelled) {
        notes.push_back(StopNote(result.iterations));
    } else if (std::string end = FitEndMessage(result.end); !end.empty()) {
        notes.push_back(std::move(end));
    }
    if (!result.startMaterial.empty()) {
        notes.push_back("開始値: モデルを層の材料 " + result.startMaterial + " の n, k に合わせた値から始めました。");
    }
    // values.back() is the thickness entry, whose start is the design's thickness, so this note
    // appears only when a different scanned start won. The thickness is shown to 0.1 nm.
    if (result.thicknessStart != result.values.back().start) {
        notes.push_back("膜厚: 干渉次数の異なる " + std::to_string(result.starts) + " 通りの開始膜厚のうち、" +
                        NumberText(std::round(result.thicknessStart * 10) / 10) + " nm からのフィットが最もよく合いました。");
    }
    std::string pinned;
    for (const FittedValue& value : result.values) {
        if (value.atBound) pinned += (pinned.empty() ? "" : "、") + value.name;
    }
    if (!pinned.empty()) notes.push_back(BoundNote(pinned));
    // After a cancel no error bars were computed, so a note says so.
    if (result.end == FitEnd::Cancelled) notes.push_back(kNoErrorsAfterStopNote);
    for (const std::vector<std::size_t>& group : result.inseparable) {
        std::string names;
        for (const std::size_t v : group) names += (names.empty() ? "" : " と ") + result.values[v].name;
        notes.push_back(names + (group.size() == 1 ? " は測定データから決められません(誤差は —)。"
                                                   : " は測定データから分けて決められません(誤差は —)。"));
    }
    if (std::string correlation = CharacterisationCorrelationWarning(result); !correlation.empty())
        notes.push_back(std::move(correlation));
    // No verdict after a failure or NaN, since there is no fitted RMS to judge.
    if (result.end != FitEnd::Failed && result.end != FitEnd::NotANumber) {
        if (std::string verdict = VerdictNote(result.rmsAfter, result.noise, "別の開始値、別のモデル、膜厚の範囲の確認");
            !verdict.empty())
            notes.push_back(std::move(verdict));
    }
    return notes;
}

// The comment lines are in English, unlike the notes, for the comment of the material file.
std::vector<std::string> CharacterisationComment(const CharacterisationResult& result, const std::string& measured)
{
    const auto sigmaText = [](const FittedValue& value) {
        // Held takes precedence over at-bound, and a NaN sigma prints as +-?.
        if (value.held) return std::string("held");
        if (value.atBound) return std::string("at a bound");
        return std::isfinite(value.sigma) ? "+-" + NumberText(value.sigma) : std::string("+-?");
    };
    std::string sigmas;
    // Stops before the last entry, which is the thickness, so only the model's parameters are
    // listed; the thickness's error goes in the first line.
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
