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

double TotalWeight(const DesignProblem& problem)
{
    double sum = 0;
    for (const TargetGroup& g : problem.groups) {
        for (const TargetPoint& p : g.points) sum += p.weight;
    }
    return sum;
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

// The residuals are √(w/W)·miss at every target point, so that the merit is √(Σ residual²) and
// Ceres's cost is half its square; the parameters are the thicknesses of the layers that vary.
class TargetCost final : public ceres::CostFunction {
public:
    TargetCost(const DesignProblem& problem, const std::vector<DesignLayer>& layers, const std::vector<std::size_t>& varied)
        : varied_(varied), groups_(problem.groups), totalWeight_(TotalWeight(problem))
    {
        int residuals = 0;
        for (TargetGroup& g : groups_) {
            g.design.layers = layers;
            residuals += static_cast<int>(g.points.size());
        }
        set_num_residuals(residuals);
        mutable_parameter_block_sizes()->push_back(static_cast<int>(varied.size()));
    }

    bool Evaluate(double const* const* values, double* residuals, double** jacobians) const override
    {
        const bool wantJacobian = jacobians != nullptr && jacobians[0] != nullptr;
        const std::size_t columns = varied_.size();
        double* row = residuals;
        double* jacobian = wantJacobian ? jacobians[0] : nullptr;
        for (TargetGroup& g : groups_) {
            for (std::size_t p = 0; p < columns; ++p) g.design.layers[varied_[p]].thickness = values[0][p];
            SimulateWithDerivatives(g.design, spectrum_, scratch_);
            const std::size_t m = g.design.layers.size();
            for (std::size_t i = 0; i < g.points.size(); ++i, ++row) {
                const TargetPoint& point = g.points[i];
                const bool T = point.quantity == TargetQuantity::T;
                const double scale = std::sqrt(point.weight / totalWeight_);
                const double miss = Miss(point, T ? spectrum_.T[i] : spectrum_.R[i]);
                *row = scale * miss;
                if (!wantJacobian) continue;
                const double* derivatives = (T ? spectrum_.dT : spectrum_.dR).data() + i * m;
                const bool active = point.kind == TargetKind::Equal || miss != 0;
                for (std::size_t p = 0; p < columns; ++p) *jacobian++ = active ? scale * derivatives[varied_[p]] : 0;
            }
        }
        return std::all_of(residuals, row, [](double r) { return std::isfinite(r); });
    }

private:
    const std::vector<std::size_t>& varied_;
    mutable std::vector<TargetGroup> groups_;
    double totalWeight_;
    mutable SpectrumWithDerivatives spectrum_;
    mutable DerivativeScratch scratch_;
};

// Stops a refinement as soon as the caller asks.
class RefineCancel final : public ceres::IterationCallback {
public:
    explicit RefineCancel(const DesignControl& control) : control_(control) {}

    ceres::CallbackReturnType operator()(const ceres::IterationSummary&) override
    {
        const bool stop = control_.cancel != nullptr && control_.cancel->load();
        return stop ? ceres::SOLVER_TERMINATE_SUCCESSFULLY : ceres::SOLVER_CONTINUE;
    }

private:
    const DesignControl& control_;
};

// The thicknesses of the layers not held, refined from where they are, each up to the total
// thickness allowed and down to the floor (a layer already thinner stays where it is at the least);
// the layers come back refined and the merit is returned.
double Refine(const DesignProblem& problem, std::vector<DesignLayer>& layers, const std::vector<bool>& held,
              double floor, const DesignSettings& settings, const DesignControl& control)
{
    std::vector<std::size_t> varied;
    std::vector<double> values;
    for (std::size_t j = 0; j < layers.size(); ++j) {
        if (held[j]) continue;
        varied.push_back(j);
        values.push_back(layers[j].thickness);
    }
    if (varied.empty()) return Merit(problem, layers);
    ceres::Problem solver;
    auto* cost = new TargetCost(problem, layers, varied);
    solver.AddResidualBlock(cost, nullptr, values.data());
    for (std::size_t p = 0; p < values.size(); ++p) {
        solver.SetParameterLowerBound(values.data(), static_cast<int>(p), std::min(floor, values[p]));
        if (std::isfinite(settings.maxTotal)) {
            solver.SetParameterUpperBound(values.data(), static_cast<int>(p), settings.maxTotal);
        }
    }
    ceres::Solver::Options options = LeastSquaresOptions(settings.maxIterations);
    // Targets are met to far fewer digits than a measurement is fitted to; looser ends save iterations.
    options.function_tolerance = 1e-10;
    options.gradient_tolerance = 1e-14;
    options.parameter_tolerance = 1e-10;
    RefineCancel cancel(control);
    options.callbacks.push_back(&cancel);
    ceres::Solver::Summary summary;
    ceres::Solve(options, &solver, &summary);
    for (std::size_t p = 0; p < varied.size(); ++p) layers[varied[p]].thickness = values[p];
    return Merit(problem, layers);
}

struct Candidate {
    std::size_t position;
    std::size_t material;
    double value;
};

// The needles that lower the merit, steepest first, one per position: a needle of the host's own
// material (or, between two layers, of either's) only thickens a layer, and a held layer takes none.
std::vector<Candidate> Needles(const DesignProblem& problem, const std::vector<DesignLayer>& layers,
                               const std::vector<bool>& held, const DesignSettings& settings,
                               std::vector<NeedlePosition>& positions)
{
    const double totalWeight = TotalWeight(problem);
    std::vector<IndexOnPoints> candidates;
    SpectrumWithDerivatives spectrum;
    DerivativeScratch scratch;
    NeedleFunction needle, sum;
    for (const TargetGroup& g : problem.groups) {
        Design design = g.design;
        design.layers = layers;
        // The weights are the derivatives of the merit's square with respect to each T and R;
        // the spectrum they need comes from a run without needles first.
        const Spectrum model = Simulate(design);
        std::vector<double> weightT(g.points.size(), 0), weightR(g.points.size(), 0);
        for (std::size_t i = 0; i < g.points.size(); ++i) {
            const TargetPoint& p = g.points[i];
            const bool T = p.quantity == TargetQuantity::T;
            (T ? weightT : weightR)[i] = 2 * p.weight / totalWeight * Miss(p, T ? model.T[i] : model.R[i]);
        }
        candidates.clear();
        for (const std::size_t c : settings.candidates) candidates.push_back(design.materials[c]);
        NeedleValues(design, {&candidates, &weightT, &weightR, kNeedleStep}, spectrum, needle, scratch);
        if (sum.value.empty()) {
            sum = needle;
        } else {
            for (std::size_t v = 0; v < sum.value.size(); ++v) sum.value[v] += needle.value[v];
        }
    }
    positions = sum.positions;
    std::vector<Candidate> found;
    const std::size_t C = settings.candidates.size();
    const auto materialAt = [&](std::ptrdiff_t j) {
        return j >= 0 && j < static_cast<std::ptrdiff_t>(layers.size()) ? layers[static_cast<std::size_t>(j)].material
                                                                          : problem.materialNames.size();
    };
    for (std::size_t p = 0; p < positions.size(); ++p) {
        const NeedlePosition& at = positions[p];
        const auto host = static_cast<std::ptrdiff_t>(at.layer);
        const bool inside = at.depth > 0;
        if (inside && held[at.layer]) continue;
        Candidate best{p, 0, 0};
        for (std::size_t c = 0; c < C; ++c) {
            const std::size_t material = settings.candidates[c];
            if (material == materialAt(host) || (!inside && material == materialAt(host - 1))) continue;
            const double value = sum.value[p * C + c];
            if (value < best.value) best = {p, material, value};
        }
        if (best.value < 0) found.push_back(best);
    }
    // One needle per dip of the needle function: the deepest place of each run of neighbours.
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

// The stage refined with every layer kept at the minimum thickness (or where it is, if thinner),
// then cleaned of those thinner layers, and refined again if cleaning changed it.
void RefineAndClean(const DesignProblem& problem, Stage& stage, const DesignSettings& settings, const DesignControl& control)
{
    stage.merit = Refine(problem, stage.layers, stage.held, settings.minThickness, settings, control);
    const std::vector<DesignLayer> refined = stage.layers;
    stage.layers = CleanedLayers(refined, stage.held, settings.minThickness);
    const bool changed = !std::equal(stage.layers.begin(), stage.layers.end(), refined.begin(), refined.end(),
                                     [](const DesignLayer& a, const DesignLayer& b) { return a.material == b.material && a.thickness == b.thickness; });
    if (changed) stage.merit = Refine(problem, stage.layers, stage.held, settings.minThickness, settings, control);
}

// The limit a stage breaks, if any.
std::optional<DesignEnd> LimitBroken(const Stage& stage, const DesignSettings& settings)
{
    if (stage.layers.size() > settings.maxLayers) return DesignEnd::LayerLimit;
    if (TotalThickness(stage.layers) > settings.maxTotal) return DesignEnd::ThicknessLimit;
    return std::nullopt;
}

// What a step of the synthesis found: a design to go on from, or the limit that kept one out.
struct Step {
    std::optional<Stage> taken;
    DesignEnd blocked = DesignEnd::Converged;
};

// The first of the most promising needles whose design, refined and cleaned, has a lower merit.
// A needle goes in as thin as a layer may be: thinner ones, refined, mostly stay under the minimum
// and are cleaned away again, so that the synthesis stalls where this one goes on.
Step NeedleStep(const DesignProblem& problem, const Stage& from, const DesignSettings& settings, const DesignControl& control)
{
    const auto cancelled = [&] { return control.cancel != nullptr && control.cancel->load(); };
    std::vector<NeedlePosition> positions;
    const std::vector<Candidate> needles = Needles(problem, from.layers, from.held, settings, positions);
    Step step;
    for (int tried = 0; tried < std::min<int>(kNeedleTries, static_cast<int>(needles.size())) && !cancelled(); ++tried) {
        Stage trial{{}, from.held, 0};
        trial.layers = WithNeedle(from.layers, trial.held, positions[needles[tried].position], needles[tried].material,
                                  settings.minThickness);
        RefineAndClean(problem, trial, settings, control);
        if (!(trial.merit < from.merit * (1 - 1e-9))) continue;
        if (const auto broken = LimitBroken(trial, settings)) {
            step.blocked = *broken;
            continue;
        }
        step.taken = std::move(trial);
        break;
    }
    return step;
}

// The stage made thicker by a quarter wave (at the targets' middle wavelength) of a candidate
// material as a new layer on top of the stack or below it, whichever refines to the lower merit,
// even if higher than the stage's own: the needles go on from there.
Step GrowthStep(const DesignProblem& problem, const Stage& from, const DesignSettings& settings, const DesignControl& control)
{
    const std::vector<double>& wavelength = problem.groups.front().design.wavelength;
    const double quarterWave = (wavelength.front() + wavelength.back()) / 2 / 4;
    Step step;
    for (const std::size_t material : settings.candidates) {
        for (const bool onTop : {true, false}) {
            Stage trial = from;
            if (!trial.layers.empty() && (onTop ? trial.layers.front() : trial.layers.back()).material == material) continue;
            const auto at = static_cast<std::ptrdiff_t>(onTop ? 0 : trial.layers.size());
            trial.layers.insert(trial.layers.begin() + at, ThickStartLayer(problem, material, quarterWave));
            trial.held.insert(trial.held.begin() + at, false);
            if (const auto broken = LimitBroken(trial, settings)) {
                if (!step.taken) step.blocked = *broken;
                continue;
            }
            RefineAndClean(problem, trial, settings, control);
            if (const auto broken = LimitBroken(trial, settings)) {
                if (!step.taken) step.blocked = *broken;
                continue;
            }
            if (!step.taken || trial.merit < step.taken->merit) step.taken = std::move(trial);
        }
    }
    return step;
}

// Growths in a row that lead to no better design before the synthesis gives up growing.
constexpr int kFruitlessGrowths = 2;

}  // namespace

double Merit(const DesignProblem& problem, const std::vector<DesignLayer>& layers)
{
    const double totalWeight = TotalWeight(problem);
    double sum = 0;
    const std::vector<Spectrum> spectra = TargetSpectra(problem, layers);
    for (std::size_t g = 0; g < problem.groups.size(); ++g) {
        const std::vector<TargetPoint>& points = problem.groups[g].points;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const bool T = points[i].quantity == TargetQuantity::T;
            const double miss = Miss(points[i], T ? spectra[g].T[i] : spectra[g].R[i]);
            sum += points[i].weight * miss * miss;
        }
    }
    return totalWeight > 0 ? std::sqrt(sum / totalWeight) : 0;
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
    DesignResult result;
    Stage best{problem.layers, {}, Merit(problem, problem.layers)};
    for (const bool v : settings.vary) best.held.push_back(!v);
    result.meritBefore = best.merit;
    const auto cancelled = [&] { return control.cancel != nullptr && control.cancel->load(); };
    const auto finish = [&](DesignEnd end) {
        result.end = cancelled() ? DesignEnd::Cancelled : end;
        result.layers = best.layers;
        result.meritAfter = best.merit;
        result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return result;
    };

    // A refinement that ends worse (cancelled half-way, or held to the bounds) is not taken.
    std::vector<DesignLayer> refined = best.layers;
    const bool synthesis = settings.method == DesignMethod::Needle;
    const double refinedMerit = Refine(problem, refined, best.held, synthesis ? settings.minThickness : 0, settings, control);
    if (refinedMerit < best.merit && TotalThickness(refined) <= settings.maxTotal) {
        best.layers = refined;
        best.merit = refinedMerit;
    }
    if (control.progress) control.progress({0, best.merit, best.layers});
    if (!synthesis || cancelled()) return finish(DesignEnd::Converged);

    // Needles while one helps. Then, under a limit on the total thickness, the stack grows and the
    // needles go on from the thicker one, which counts once it beats the best design so far.
    Stage current = best;
    int fruitlessGrowths = 0;
    while (!cancelled()) {
        if (result.steps >= settings.maxSteps) return finish(DesignEnd::StepLimit);
        Step step = NeedleStep(problem, current, settings, control);
        if (!step.taken && std::isfinite(settings.maxTotal) && fruitlessGrowths < kFruitlessGrowths && !cancelled()) {
            step = GrowthStep(problem, current, settings, control);
            ++fruitlessGrowths;
        }
        if (!step.taken) return finish(step.blocked);
        current = std::move(*step.taken);
        ++result.steps;
        if (current.merit < best.merit) {
            best = current;
            fruitlessGrowths = 0;
            if (control.progress) control.progress({result.steps, best.merit, best.layers});
        }
    }
    return finish(DesignEnd::Cancelled);
}

std::string DesignEndMessage(DesignEnd end)
{
    switch (end) {
    case DesignEnd::Converged: return {};
    case DesignEnd::LayerLimit: return "層数の上限に達しました。それまでの最良の設計を示します。";
    case DesignEnd::ThicknessLimit: return "合計膜厚の上限に達しました。それまでの最良の設計を示します。";
    case DesignEnd::StepLimit: return "ステップ数の上限に達しました。それまでの最良の設計を示します。";
    case DesignEnd::Cancelled: return "中止しました。それまでの最良の設計を示します。";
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
