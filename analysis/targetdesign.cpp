#include "analysis/targetdesign.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <numeric>

#include <ceres/ceres.h>

#include "analysis/leastsquares.h"
#include "engine/derivatives.h"
#include "engine/interpolation.h"
#include "engine/text.h"
#include "files/nkfile.h"

namespace lamivex {

namespace {

// The depth step of the needle function, nm.
constexpr double kNeedleStep = 1;
// Needles tried, at the most promising places, before a step counts as finding nothing.
constexpr int kNeedleTries = 3;

// The weights as shares of their sum, taken relative to the largest first so that no sum of
// weights, however large each is, leaves the range of doubles.
struct WeightShares {
    double largest = 0;
    double total = 0;
    double of(double weight) const { return weight / largest / total; }
};

WeightShares SharesOf(const DesignProblem& problem)
{
    WeightShares shares;
    for (const TargetGroup& g : problem.groups) {
        for (const TargetPoint& p : g.points) shares.largest = std::max(shares.largest, p.weight);
    }
    for (const TargetGroup& g : problem.groups) {
        for (const TargetPoint& p : g.points) shares.total += p.weight / shares.largest;
    }
    return shares;
}

// model − value for =, the violation for ≧ and ≦ (0 when met).
double Miss(const TargetPoint& p, double model)
{
    const double difference = model - p.value;
    switch (p.kind) {
    case TargetKind::AtLeast: return std::min(difference, 0.0);
    case TargetKind::AtMost: return std::max(difference, 0.0);
    case TargetKind::Equal: break;
    }
    return difference;
}

double TotalThickness(const std::vector<DesignLayer>& layers)
{
    return std::accumulate(layers.begin(), layers.end(), 0.0, [](double sum, const DesignLayer& l) { return sum + l.thickness; });
}

// The residuals are √(share)·miss at every target point, so that the merit is √(Σ residual²) and
// Ceres's cost is half its square. Without a budget the parameters are the thicknesses of the layers
// that vary. With one (what a limit on the total thickness leaves them) they are those thicknesses
// and a slack x_s, all ≥ 0, and each thickness is budget·x/Σx: every design the solver can reach
// stays within the limit, and one that wants more stands at it. Σx alone leaves the merit as it is,
// so one more residual, (Σx − budget)/budget, holds it at the budget, where the thicknesses are the
// parameters themselves.
class TargetCost final : public ceres::CostFunction {
public:
    TargetCost(const DesignProblem& problem, const std::vector<DesignLayer>& layers, const std::vector<std::size_t>& varied,
               double budget)
        : varied_(varied), groups_(problem.groups), shares_(SharesOf(problem)), budget_(budget)
    {
        int residuals = budgeted() ? 1 : 0;
        for (TargetGroup& g : groups_) {
            g.design.layers = layers;
            residuals += static_cast<int>(g.points.size());
        }
        set_num_residuals(residuals);
        mutable_parameter_block_sizes()->push_back(static_cast<int>(varied.size() + (budgeted() ? 1 : 0)));
    }

    bool budgeted() const { return std::isfinite(budget_); }

    bool Evaluate(double const* const* values, double* residuals, double** jacobians) const override
    {
        const bool wantJacobian = jacobians != nullptr && jacobians[0] != nullptr;
        const std::size_t n = varied_.size(), columns = n + (budgeted() ? 1 : 0);
        const double* x = values[0];
        const double sum = std::accumulate(x, x + columns, 0.0);
        if (budgeted() && !(sum > 0)) return false;
        const double scale = budgeted() ? budget_ / sum : 1;
        double* row = residuals;
        double* jacobian = wantJacobian ? jacobians[0] : nullptr;
        gradient_.resize(n);
        for (TargetGroup& g : groups_) {
            for (std::size_t p = 0; p < n; ++p) g.design.layers[varied_[p]].thickness = x[p] * scale;
            SimulateWithDerivatives(g.design, spectrum_, scratch_);
            const std::size_t m = g.design.layers.size();
            for (std::size_t i = 0; i < g.points.size(); ++i, ++row) {
                const TargetPoint& point = g.points[i];
                const bool T = point.quantity == TargetQuantity::T;
                const double root = std::sqrt(shares_.of(point.weight));
                const double miss = Miss(point, T ? spectrum_.T[i] : spectrum_.R[i]);
                *row = root * miss;
                if (!wantJacobian) continue;
                const double* derivatives = (T ? spectrum_.dT : spectrum_.dR).data() + i * m;
                const bool active = point.kind == TargetKind::Equal || miss != 0;
                for (std::size_t p = 0; p < n; ++p) gradient_[p] = active ? root * derivatives[varied_[p]] : 0;
                if (!budgeted()) {
                    jacobian = std::copy(gradient_.begin(), gradient_.end(), jacobian);
                    continue;
                }
                // ∂d_p/∂x_k = (budget/Σx)·(δ_pk − d_p/budget), the slack's column with no δ.
                double alongDesign = 0;
                for (std::size_t p = 0; p < n; ++p) alongDesign += gradient_[p] * x[p] / sum;
                for (std::size_t p = 0; p < n; ++p) *jacobian++ = scale * (gradient_[p] - alongDesign);
                *jacobian++ = -scale * alongDesign;
            }
        }
        if (budgeted()) {
            *row++ = (sum - budget_) / budget_;
            if (wantJacobian) std::fill(jacobian, jacobian + columns, 1 / budget_);
        }
        return std::all_of(residuals, row, [](double r) { return std::isfinite(r); });
    }

private:
    const std::vector<std::size_t>& varied_;
    mutable std::vector<TargetGroup> groups_;
    WeightShares shares_;
    double budget_;
    mutable SpectrumWithDerivatives spectrum_;
    mutable DerivativeScratch scratch_;
    mutable std::vector<double> gradient_;
};

// What a run shares between its refinements: the problem and settings, the caller's control, and
// the solver's iterations so far.
struct Run {
    const DesignProblem& problem;
    const DesignSettings& settings;
    const DesignControl& control;
    int iterationLimit;  // of each refinement
    int iterations = 0;

    bool cancelled() const { return control.cancel != nullptr && control.cancel->load(); }
};

// How one refinement ended.
struct Refinement {
    double merit = 0;
    bool iterationLimit = false;  // it had not converged when its iterations ran out
};

// The thicknesses of the layers not held, refined from where they are within the total thickness
// allowed, each down to the floor (a layer already thinner stays where it is at the least) and up to
// the thickest layer a design may have; the layers come back refined. When followed, each
// iteration's design goes to the caller's progress as it is reached.
Refinement Refine(Run& run, std::vector<DesignLayer>& layers, const std::vector<bool>& held, double floor,
                  bool followed = false)
{
    std::vector<std::size_t> varied;
    std::vector<double> values;
    double heldTotal = 0;
    for (std::size_t j = 0; j < layers.size(); ++j) {
        if (held[j]) {
            heldTotal += layers[j].thickness;
            continue;
        }
        varied.push_back(j);
        values.push_back(layers[j].thickness);
    }
    const double budget = run.settings.maxTotal - heldTotal;
    if (varied.empty() || !(budget > 0)) return {Merit(run.problem, layers), false};
    const std::size_t n = varied.size();
    if (std::isfinite(budget)) values.push_back(std::max(0.0, budget - TotalThickness(layers) + heldTotal));
    ceres::Problem solver;
    solver.AddResidualBlock(new TargetCost(run.problem, layers, varied, budget), nullptr, values.data());
    for (std::size_t p = 0; p < values.size(); ++p) {
        solver.SetParameterLowerBound(values.data(), static_cast<int>(p), p < n ? std::min(floor, values[p]) : 0);
        solver.SetParameterUpperBound(values.data(), static_cast<int>(p), kThickestLayer);
    }
    ceres::Solver::Options options = LeastSquaresOptions(run.iterationLimit);
    // Targets are met to far fewer digits than a measurement is fitted to; looser ends save iterations.
    options.function_tolerance = 1e-10;
    options.gradient_tolerance = 1e-14;
    options.parameter_tolerance = 1e-10;
    // Held at the budget the sum of the parameters is the budget to rounding: the thicknesses are
    // the parameters, scaled back only when they sum to more.
    const auto take = [&](std::vector<DesignLayer>& into) {
        const double variedTotal = std::accumulate(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n), 0.0);
        const double scale = std::isfinite(budget) && variedTotal > budget ? budget / variedTotal : 1;
        for (std::size_t p = 0; p < n; ++p) into[varied[p]].thickness = values[p] * scale;
        // Rounding may still leave the total an ulp above the limit, where no design may stand.
        while (TotalThickness(into) > run.settings.maxTotal) {
            for (const std::size_t j : varied) into[j].thickness *= 1 - 1e-15;
        }
    };
    const int before = run.iterations;
    IterationWatch watch(run.control.cancel, [&](const ceres::IterationSummary& iteration) {
        if (!followed || !run.control.progress || iteration.iteration == 0) return;
        std::vector<DesignLayer> reached = layers;
        take(reached);
        run.control.progress({0, Merit(run.problem, reached), reached, before + iteration.iteration});
    });
    options.callbacks.push_back(&watch);
    ceres::Solver::Summary summary;
    ceres::Solve(options, &solver, &summary);
    run.iterations += StepsOf(summary);
    take(layers);
    return {Merit(run.problem, layers), EndOf(summary, watch) == FitEnd::IterationLimit};
}

struct Candidate {
    std::size_t position;
    std::size_t material;
    double value;
};

// The needle function of the merit over every group of light: the change of the merit's square
// per nm of candidate c at position p, in value[p·candidates + c].
NeedleFunction MeritNeedles(const Run& run, const std::vector<DesignLayer>& layers)
{
    const WeightShares shares = SharesOf(run.problem);
    std::vector<IndexOnPoints> candidates;
    SpectrumWithDerivatives spectrum;
    DerivativeScratch scratch;
    NeedleFunction needle, sum;
    for (const TargetGroup& g : run.problem.groups) {
        Design design = g.design;
        design.layers = layers;
        // The weights are the derivatives of the merit's square with respect to each T and R;
        // the spectrum they need comes from a run without needles first.
        const Spectrum model = Simulate(design);
        std::vector<double> weightT(g.points.size(), 0), weightR(g.points.size(), 0);
        for (std::size_t i = 0; i < g.points.size(); ++i) {
            const TargetPoint& p = g.points[i];
            const bool T = p.quantity == TargetQuantity::T;
            (T ? weightT : weightR)[i] = 2 * shares.of(p.weight) * Miss(p, T ? model.T[i] : model.R[i]);
        }
        candidates.clear();
        for (const std::size_t c : run.settings.candidates) candidates.push_back(design.materials[c]);
        NeedleValues(design, {&candidates, &weightT, &weightR, kNeedleStep}, spectrum, needle, scratch);
        if (sum.value.empty()) {
            sum = needle;
        } else {
            for (std::size_t v = 0; v < sum.value.size(); ++v) sum.value[v] += needle.value[v];
        }
    }
    return sum;
}

// The needles of the candidates chosen (indices into the settings' candidates) that lower the merit,
// steepest first, one per dip of the needle function: a needle of the host's own material (or,
// between two layers, of either's) only thickens a layer, and a held layer takes none.
std::vector<Candidate> Needles(const Run& run, const NeedleFunction& needle, const std::vector<DesignLayer>& layers,
                               const std::vector<bool>& held, const std::vector<std::size_t>& chosen)
{
    const std::vector<std::size_t>& materials = run.settings.candidates;
    const std::size_t C = materials.size();
    const auto materialAt = [&](std::ptrdiff_t j) {
        return j >= 0 && j < static_cast<std::ptrdiff_t>(layers.size()) ? layers[static_cast<std::size_t>(j)].material
                                                                          : run.problem.materialNames.size();
    };
    std::vector<Candidate> found;
    if (layers.empty()) {
        // A bare substrate has one place, where the first layer is tried in every candidate whatever
        // its first-order value: the refinement, not the slope at zero thickness, tells them apart.
        for (const std::size_t c : chosen) found.push_back({0, materials[c], needle.value[c]});
        std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) { return a.value < b.value; });
        return found;
    }
    for (std::size_t p = 0; p < needle.positions.size(); ++p) {
        const NeedlePosition& at = needle.positions[p];
        const auto host = static_cast<std::ptrdiff_t>(at.layer);
        const bool inside = at.depth > 0;
        if (inside && held[at.layer]) continue;
        Candidate best{p, 0, 0};
        for (const std::size_t c : chosen) {
            const std::size_t material = materials[c];
            if (material == materialAt(host) || (!inside && material == materialAt(host - 1))) continue;
            const double value = needle.value[p * C + c];
            if (value < best.value) best = {p, material, value};
        }
        if (best.value < 0) found.push_back(best);
    }
    // The deepest place of each run of neighbours.
    std::vector<Candidate> dips;
    for (std::size_t k = 0; k < found.size(); ++k) {
        const bool lowerThanBefore = k == 0 || found[k - 1].position + 1 != found[k].position || found[k - 1].value > found[k].value;
        const bool lowerThanAfter = k + 1 == found.size() || found[k + 1].position != found[k].position + 1 || found[k + 1].value >= found[k].value;
        if (lowerThanBefore && lowerThanAfter) dips.push_back(found[k]);
    }
    std::sort(dips.begin(), dips.end(), [](const Candidate& a, const Candidate& b) { return a.value < b.value; });
    return dips;
}

// The layers with a needle of the material at the position, and the held flags to match.
std::vector<DesignLayer> WithNeedle(const std::vector<DesignLayer>& layers, std::vector<bool>& held,
                                    const NeedlePosition& at, std::size_t material, double thickness)
{
    std::vector<DesignLayer> result = layers;
    const auto where = static_cast<std::ptrdiff_t>(at.layer);
    if (at.depth <= 0) {
        result.insert(result.begin() + where, {material, thickness});
        held.insert(held.begin() + where, false);
        return result;
    }
    const DesignLayer host = layers[at.layer];
    result[at.layer].thickness = host.thickness - at.depth;
    result.insert(result.begin() + where, {{host.material, at.depth}, {material, thickness}});
    held.insert(held.begin() + where, {false, false});
    return result;
}

// A design on the way: its layers, which of them the synthesis may not change, and its merit.
struct Stage {
    std::vector<DesignLayer> layers;
    std::vector<bool> held;
    double merit = 0;
};

// The stage refined with every layer kept at the floor (or where it is, if thinner), then cleaned of
// the layers thinner than the minimum, and refined again, now at the minimum, if cleaning changed
// it. Says whether the last refinement ran out of iterations. Only the first is followed: the
// designs it reaches lower the merit at every iteration.
bool RefineAndClean(Run& run, Stage& stage, double floor, bool followed = false)
{
    Refinement refined = Refine(run, stage.layers, stage.held, floor, followed);
    const std::vector<DesignLayer> before = stage.layers;
    stage.layers = CleanedLayers(before, stage.held, run.settings.minThickness);
    const bool changed = !std::equal(stage.layers.begin(), stage.layers.end(), before.begin(), before.end(),
                                     [](const DesignLayer& a, const DesignLayer& b) { return a.material == b.material && a.thickness == b.thickness; });
    if (changed && !run.cancelled()) refined = Refine(run, stage.layers, stage.held, run.settings.minThickness);
    stage.merit = changed ? Merit(run.problem, stage.layers) : refined.merit;
    return refined.iterationLimit;
}

// What a step of the synthesis found: a design to go on from, or whether the limit on the number
// of layers kept one out.
struct Step {
    std::optional<Stage> taken;
    bool layerLimit = false;
};

// The first of the most promising needles whose design, refined and cleaned, has a lower merit.
// When the best needle at each place (often of a metal, whose first-order value is steepest
// everywhere) all fail, each candidate's own most promising needles are tried: a candidate more
// never leaves a needle untried that the smaller set would have found.
// A needle goes in as thin as a layer may be: thinner ones, refined, mostly stay under the minimum
// and are cleaned away again, so that the synthesis stalls where this one goes on.
Step NeedleStep(Run& run, const Stage& from)
{
    const NeedleFunction needle = MeritNeedles(run, from.layers);
    std::vector<std::size_t> all(run.settings.candidates.size());
    std::iota(all.begin(), all.end(), 0);
    std::vector<std::vector<std::size_t>> choices{all};
    if (all.size() > 1) {
        for (const std::size_t c : all) choices.push_back({c});
    }
    std::vector<std::pair<std::size_t, std::size_t>> tried;  // position and material
    Step step;
    for (const std::vector<std::size_t>& chosen : choices) {
        const std::vector<Candidate> needles = Needles(run, needle, from.layers, from.held, chosen);
        int taken = 0;
        for (const Candidate& candidate : needles) {
            if (taken == kNeedleTries || run.cancelled()) break;
            const std::pair<std::size_t, std::size_t> place{candidate.position, candidate.material};
            if (std::find(tried.begin(), tried.end(), place) != tried.end()) continue;
            tried.push_back(place);
            ++taken;
            Stage trial{{}, from.held, 0};
            trial.layers = WithNeedle(from.layers, trial.held, needle.positions[candidate.position], candidate.material,
                                      run.settings.minThickness);
            RefineAndClean(run, trial, run.settings.minThickness);
            if (!(trial.merit < from.merit * (1 - 1e-9))) continue;
            if (trial.layers.size() > run.settings.maxLayers) {
                step.layerLimit = true;
                continue;
            }
            step.taken = std::move(trial);
            return step;
        }
    }
    return step;
}

// The stage made thicker by a quarter wave (at the targets' middle wavelength, or what is left of
// the total thickness allowed) of a candidate material as a new layer on top of the stack or below
// it, whichever refines to the lower merit, even if higher than the stage's own: the needles go on
// from there.
Step GrowthStep(Run& run, const Stage& from)
{
    const std::vector<double>& wavelength = run.problem.groups.front().design.wavelength;
    const double quarterWave = (wavelength.front() + wavelength.back()) / 2 / 4;
    const double left = run.settings.maxTotal - TotalThickness(from.layers);
    Step step;
    if (!(left >= run.settings.minThickness)) return step;
    for (const std::size_t material : run.settings.candidates) {
        for (const bool onTop : {true, false}) {
            Stage trial = from;
            if (!trial.layers.empty() && (onTop ? trial.layers.front() : trial.layers.back()).material == material) continue;
            if (trial.layers.size() + 1 > run.settings.maxLayers) {
                step.layerLimit = true;
                continue;
            }
            const auto at = static_cast<std::ptrdiff_t>(onTop ? 0 : trial.layers.size());
            DesignLayer grown = ThickStartLayer(run.problem, material, quarterWave);
            grown.thickness = std::min(grown.thickness, left);
            trial.layers.insert(trial.layers.begin() + at, grown);
            trial.held.insert(trial.held.begin() + at, false);
            RefineAndClean(run, trial, run.settings.minThickness);
            if (trial.layers.size() > run.settings.maxLayers) {
                step.layerLimit = true;
                continue;
            }
            if (!step.taken || trial.merit < step.taken->merit) step.taken = std::move(trial);
        }
    }
    return step;
}

// The iterations of a trial refinement in a synthesis: enough to tell a needle that helps.
constexpr int kTrialIterations = 200;

// Growths in a row that lead to no better design before the synthesis gives up growing.
constexpr int kFruitlessGrowths = 2;

// A design stands at the limit on the total thickness when a refinement holds it there.
bool AtThicknessLimit(const std::vector<DesignLayer>& layers, const DesignSettings& settings)
{
    return TotalThickness(layers) >= settings.maxTotal * (1 - 1e-9);
}

}  // namespace

double Merit(const DesignProblem& problem, const std::vector<DesignLayer>& layers)
{
    const WeightShares shares = SharesOf(problem);
    double sum = 0;
    const std::vector<Spectrum> spectra = TargetSpectra(problem, layers);
    for (std::size_t g = 0; g < problem.groups.size(); ++g) {
        const std::vector<TargetPoint>& points = problem.groups[g].points;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const bool T = points[i].quantity == TargetQuantity::T;
            const double miss = Miss(points[i], T ? spectra[g].T[i] : spectra[g].R[i]);
            sum += shares.of(points[i].weight) * miss * miss;
        }
    }
    return shares.total > 0 ? std::sqrt(sum) : 0;
}

std::vector<Spectrum> TargetSpectra(const DesignProblem& problem, const std::vector<DesignLayer>& layers)
{
    std::vector<Spectrum> spectra;
    for (const TargetGroup& g : problem.groups) {
        Design design = g.design;
        design.layers = layers;
        spectra.push_back(Simulate(design));
    }
    return spectra;
}

std::optional<std::string> DesignSettingsProblem(const DesignProblem& problem, const DesignSettings& settings)
{
    if (problem.groups.empty()) return std::string("目標がありません。目標を1つ以上入力してください。");
    const std::size_t layers = problem.layers.size();
    if (settings.vary.size() != layers) return std::string("可変の層の指定が層の数と合いません。");
    if (settings.method == DesignMethod::Refine && std::none_of(settings.vary.begin(), settings.vary.end(), [](bool v) { return v; })) {
        return std::string("可変の層がありません。最適化する層に印を付けてください。");
    }
    if (settings.method == DesignMethod::Needle && settings.candidates.empty()) {
        return std::string("ニードルに使う材料がありません。材料を1つ以上選んでください。");
    }
    if (!(settings.minThickness > 0) || !std::isfinite(settings.minThickness)) {
        return std::string("最小膜厚は正の数値にしてください。");
    }
    if (!(settings.maxTotal > 0)) return std::string("合計膜厚の上限は正の数値にしてください。");
    if (settings.maxIterations < 1) return std::string("反復回数の上限は1以上にしてください。");
    for (std::size_t j = 0; j < layers; ++j) {
        const double thickness = problem.layers[j].thickness;
        if (!(thickness >= 0 && thickness <= kThickestLayer)) {
            return "層 " + std::to_string(j + 1) + " の膜厚(" + NumberText(thickness) + " nm)が設計で扱える範囲(0～" +
                   NumberText(kThickestLayer) + " nm)の外にあります。";
        }
    }
    for (const TargetGroup& g : problem.groups) {
        const bool anyT = std::any_of(g.points.begin(), g.points.end(), [](const TargetPoint& p) { return p.quantity == TargetQuantity::T; });
        if (anyT && !g.design.specularBack) {
            return std::string("基板裏面が粗面の設計では透過率を計算しないため、透過率の目標は満たせません。"
                               "基板裏面を鏡面にするか、反射率の目標だけにしてください。");
        }
    }
    if (settings.maxLayers < 1 || settings.maxLayers > 999) return std::string("層数の上限は 1 から 999 にしてください。");
    if (layers > settings.maxLayers) {
        return "今の設計の層数(" + std::to_string(layers) + ")が層数の上限を超えています。";
    }
    if (TotalThickness(problem.layers) > settings.maxTotal) {
        return "今の設計の合計膜厚(" + NumberText(TotalThickness(problem.layers)) + " nm)が上限を超えています。";
    }
    return std::nullopt;
}

std::vector<DesignLayer> CleanedLayers(const std::vector<DesignLayer>& layers, std::vector<bool>& held, double minThickness)
{
    std::vector<DesignLayer> kept;
    std::vector<bool> keptHeld;
    for (std::size_t j = 0; j < layers.size(); ++j) {
        if (!held[j] && layers[j].thickness < minThickness) continue;
        if (!kept.empty() && kept.back().material == layers[j].material && !keptHeld.back() && !held[j]) {
            kept.back().thickness += layers[j].thickness;
            continue;
        }
        kept.push_back(layers[j]);
        keptHeld.push_back(held[j]);
    }
    held = keptHeld;
    return kept;
}

DesignLayer ThickStartLayer(const DesignProblem& problem, std::size_t material, double opticalThickness)
{
    const Design& design = problem.groups.front().design;
    const std::vector<double>& n = design.materials[material].n;
    const double middle = (design.wavelength.front() + design.wavelength.back()) / 2;
    const auto nearest = std::min_element(design.wavelength.begin(), design.wavelength.end(),
                                          [&](double a, double b) { return std::abs(a - middle) < std::abs(b - middle); });
    const double index = n[static_cast<std::size_t>(nearest - design.wavelength.begin())];
    return {material, opticalThickness / std::max(index, 1e-3)};
}

DesignResult RunDesign(const DesignProblem& problem, const DesignSettings& settings, const DesignControl& control)
{
    const auto started = std::chrono::steady_clock::now();
    Run run{problem, settings, control, settings.maxIterations};
    DesignResult result;
    Stage best{problem.layers, {}, Merit(problem, problem.layers)};
    for (const bool v : settings.vary) best.held.push_back(!v);
    result.meritBefore = best.merit;
    const auto finish = [&](DesignEnd end) {
        if (run.cancelled()) {
            end = DesignEnd::Cancelled;
        } else if (best.merit == 0) {
            end = DesignEnd::TargetsMet;
        } else if (end == DesignEnd::Converged && AtThicknessLimit(best.layers, settings)) {
            end = DesignEnd::ThicknessLimit;
        }
        result.end = end;
        result.layers = best.layers;
        result.meritAfter = best.merit;
        result.iterations = run.iterations;
        result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return result;
    };
    const auto report = [&] {
        if (control.progress) control.progress({result.steps, best.merit, best.layers, run.iterations});
    };
    if (best.merit == 0) {
        report();
        return finish(DesignEnd::TargetsMet);
    }

    // The start refined (in a refinement free to thin a layer away), cleaned of layers thinner than
    // the minimum, and refined again. A result that ends worse (cancelled half-way, or cleaned of a
    // layer it needed) is not taken.
    const bool synthesis = settings.method == DesignMethod::Needle;
    Stage refined = best;
    const bool iterationLimit = RefineAndClean(run, refined, synthesis ? settings.minThickness : 0, true);
    if (refined.merit < best.merit) best = refined;
    report();
    if (!synthesis || run.cancelled()) return finish(iterationLimit ? DesignEnd::IterationLimit : DesignEnd::Converged);

    // Needles while one helps. Then, under a limit on the total thickness, the stack grows and the
    // needles go on from the thicker one, which counts once it beats the best design so far. A trial
    // needs only to show whether its needle helps, so its refinement stops early; the best design
    // is refined to convergence at the end.
    const auto polished = [&](DesignEnd end) {
        run.iterationLimit = settings.maxIterations;
        Stage refined = best;
        const bool limited = RefineAndClean(run, refined, settings.minThickness);
        if (refined.merit < best.merit && refined.layers.size() <= settings.maxLayers) {
            best = std::move(refined);
            report();
        }
        return finish(limited && end == DesignEnd::Converged ? DesignEnd::IterationLimit : end);
    };
    run.iterationLimit = std::min(kTrialIterations, settings.maxIterations);
    Stage current = best;
    int fruitlessGrowths = 0;
    while (!run.cancelled() && best.merit > 0) {
        if (result.steps >= settings.maxSteps) return polished(DesignEnd::StepLimit);
        Step step = NeedleStep(run, current);
        if (!step.taken && std::isfinite(settings.maxTotal) && fruitlessGrowths < kFruitlessGrowths && !run.cancelled()) {
            const bool layerLimit = step.layerLimit;
            step = GrowthStep(run, current);
            step.layerLimit = step.layerLimit || layerLimit;
            ++fruitlessGrowths;
        }
        if (!step.taken) return polished(step.layerLimit ? DesignEnd::LayerLimit : DesignEnd::Converged);
        current = std::move(*step.taken);
        ++result.steps;
        if (current.merit < best.merit) {
            best = current;
            fruitlessGrowths = 0;
            report();
        }
    }
    return finish(DesignEnd::Converged);
}

std::string DesignEndMessage(DesignEnd end)
{
    switch (end) {
    case DesignEnd::Converged: return "収束しました。";
    case DesignEnd::TargetsMet: return "目標をすべて満たしています。";
    case DesignEnd::IterationLimit: return "反復回数の上限に達しました。それまでの最良の設計を示します。";
    case DesignEnd::LayerLimit: return "層数の上限に達しました。それまでの最良の設計を示します。";
    case DesignEnd::ThicknessLimit: return "合計膜厚の上限に達しました。それまでの最良の設計を示します。";
    case DesignEnd::StepLimit: return "ステップ数の上限に達しました。それまでの最良の設計を示します。";
    case DesignEnd::Cancelled: return "中止しました。それまでの最良の設計を示します。";
    }
    return {};
}

std::string DesignEndName(DesignEnd end)
{
    switch (end) {
    case DesignEnd::Converged: return "converged";
    case DesignEnd::TargetsMet: return "targets met";
    case DesignEnd::IterationLimit: return "iteration limit";
    case DesignEnd::LayerLimit: return "layer limit";
    case DesignEnd::ThicknessLimit: return "thickness limit";
    case DesignEnd::StepLimit: return "step limit";
    case DesignEnd::Cancelled: return "stopped";
    }
    return {};
}

DocumentDesignProblem DesignProblemOfDocument(const Workspace& ws, const std::vector<Target>& targets,
                                              const std::vector<std::string>& candidateNames)
{
    if (targets.empty()) return {std::nullopt, "目標がありません。目標を1つ以上入力してください。"};
    for (std::size_t t = 0; t < targets.size(); ++t) {
        if (const auto problem = TargetProblem(targets[t])) {
            return {std::nullopt, "目標 " + std::to_string(t + 1) + ": " + *problem};
        }
    }
    DesignProblem problem;
    std::map<std::string, std::size_t> materialOfName;
    const auto materialIndex = [&](const std::string& name) {
        const auto [known, added] = materialOfName.try_emplace(name, problem.materialNames.size());
        if (added) problem.materialNames.push_back(name);
        return known->second;
    };
    for (Integer j = 1; j <= ws.LayerNumber; ++j) {
        problem.layers.push_back({materialIndex(ws.LayerNameOfMaterials(j)), ws.LayerThickness(j)});
    }
    for (const std::string& name : candidateNames) materialIndex(name);

    // Every file read once; a target must lie within the wavelengths each of them covers.
    struct Table {
        std::string name;
        NKFileContents contents;
    };
    std::vector<Table> tables;
    const auto read = [&](const std::string& name, bool substrate) -> std::optional<std::string> {
        auto contents = substrate ? ReadSubstrateFile(ws, name) : ReadMaterialFile(ws, name);
        if (!contents || !contents->refusal.empty() || contents->count < 1) {
            return "Matrialフォルダ内のファイルが開けません(" + name + ")。ファイルの存在を確認してください。";
        }
        tables.push_back({name, std::move(*contents)});
        return std::nullopt;
    };
    if (auto message = read(ws.SubstrateFileName, true)) return {std::nullopt, *message};
    for (const std::string& name : problem.materialNames) {
        if (auto message = read(name, false)) return {std::nullopt, *message};
    }
    for (const Table& table : tables) {
        const auto [low, high] = std::minmax_element(table.contents.wavelength.begin() + 1, table.contents.wavelength.end());
        for (std::size_t t = 0; t < targets.size(); ++t) {
            if (targets[t].from < *low || targets[t].to > *high) {
                return {std::nullopt, "目標 " + std::to_string(t + 1) + " の波長範囲が " + table.name + " の波長範囲(" +
                                          NumberText(*low) + "～" + NumberText(*high) + " nm)の外にあります。"};
            }
        }
    }

    // One group for each light; a target without its own takes the design's.
    const TargetLight designLight{ws.IncidentAngle, ws.IncidentPolarisation};
    std::vector<TargetLight> lights;
    for (const Target& target : targets) {
        const TargetLight light = target.light.value_or(designLight);
        auto group = std::find(lights.begin(), lights.end(), light);
        if (group == lights.end()) {
            lights.push_back(light);
            TargetGroup& added = problem.groups.emplace_back();
            added.design.incidentAngle = light.angle;
            added.design.polarisation = light.polarisation;
            group = lights.end() - 1;
        }
        TargetGroup& g = problem.groups[static_cast<std::size_t>(group - lights.begin())];
        for (const double wavelength : TargetWavelengths(target)) {
            g.design.wavelength.push_back(wavelength);
            g.points.push_back({target.quantity, target.kind, target.value, target.weight});
        }
    }
    for (TargetGroup& g : problem.groups) {
        Design& design = g.design;
        const auto onPoints = [&](const NKFileContents& c) {
            IndexOnPoints m{std::vector<double>(design.wavelength.size()), std::vector<double>(design.wavelength.size())};
            const NKTable table{c.wavelength.data(), c.n.data(), c.k.data(), c.count};
            for (std::size_t i = 0; i < design.wavelength.size(); ++i) {
                const NK nk = LookupNK(table, design.wavelength[i]);
                m.n[i] = nk.n;
                m.k[i] = nk.k;
            }
            return m;
        };
        design.substrate = onPoints(tables.front().contents);
        design.substrateThicknessMm = ws.SubstrateThickness;
        design.specularBack = ws.UramenKyomen;
        for (std::size_t m = 1; m < tables.size(); ++m) design.materials.push_back(onPoints(tables[m].contents));
        design.layers = problem.layers;
    }
    return {std::move(problem), {}};
}

}  // namespace lamivex
