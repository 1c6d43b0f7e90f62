/*
 * Exposes the program's analyses to Python through pybind11: simulate, derivatives, fit, colour
 * and tolerance, together with the result classes they return. Each function builds the engine's
 * design from a ScriptDesign, either through ModelDesignOf or through the document that DocumentOf
 * returns. It then runs the computation with the GIL released, or through RunCancellable with a
 * cancel flag, and copies the results into NumPy arrays. Loops over points are cut into blocks of
 * kPointsBetweenSignalChecks, so that Ctrl+C is seen between blocks. The result types are plain
 * structs that BindFields turns into classes with read-only attributes, pickling as the tuple of
 * their fields, and a repr.
 */
#include "python/analyses.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "analysis/colour.h"
#include "analysis/documentfit.h"
#include "analysis/thicknessfit.h"
#include "analysis/tolerance.h"
#include "analysis/tolerancetable.h"
#include "cli/batchio.h"
#include "engine/derivatives.h"
#include "engine/measurement.h"
#include "engine/model.h"
#include "engine/simulation.h"
#include "files/referencefile.h"
#include "engine/text.h"
#include "python/arrays.h"
#include "python/initialised.h"
#include "python/design.h"
#include "python/interrupt.h"
#include "python/messages.h"

namespace lamivex::python {

namespace py = pybind11;

namespace {

// The points run between two looks for Ctrl+C: a few milliseconds on the longest stack.
constexpr Integer kPointsBetweenSignalChecks = 256;

std::vector<double> GridOf(const ScriptDesign& design, const py::object& wavelengths)
{
    // None means the design's saved range; anything else is checked and converted by Wavelengths.
    return wavelengths.is_none() ? SavedGrid(design) : Wavelengths(wavelengths);
}

struct SpectrumResult {
    py::array_t<double> wavelength, T, R;
};

SpectrumResult SimulateDesign(const ScriptDesign& script, const py::object& wavelengths)
{
    // The model is built while the GIL is still held; only the numeric loop below runs without it.
    const ModelDesign model = ModelDesignOf(script, GridOf(script, wavelengths), UnreadableLayerMessage);
    const Design& design = model.design;
    const Integer points = design.points();
    // Sized for every point up front; each block writes only its own slice from begin to end.
    std::vector<double> T(design.wavelength.size()), R(design.wavelength.size());
    {
        // No Python object may be touched until this scope ends.
        py::gil_scoped_release unlocked;
        // thread_local gives each thread its own scratch, and repeated calls on a thread reuse it;
        // once the GIL is released, threads are no longer serialised.
        static thread_local ModelScratch scratch;
        // With 1000 points the blocks are 0–255, 256–511, 512–767 and 768–999.
        for (Integer begin = 0; begin < points; begin += kPointsBetweenSignalChecks) {
            // No check before the first block, so even a short run does some work first.
            if (begin > 0) RaiseOnSignal();
            Simulate(design, {begin, std::min(begin + kPointsBetweenSignalChecks, points)}, T.data() + begin,
                     R.data() + begin, scratch);
        }
    }
    // lamivex-sim refuses such a spectrum rather than print an empty cell; a script gets no number
    // that the tool would not give either.
    for (std::size_t i = 0; i < T.size(); ++i) {
        // Stops at the first point whose T or R is not finite and names that point's wavelength in
        // the ProgramError.
        if (!std::isfinite(T[i]) || !std::isfinite(R[i]))
            throw ProgramError("計算結果が数値になりませんでした(" + NumberText(design.wavelength[i]) + " nm)");
    }
    // The wavelengths are copied because the design belongs to the model, which goes out of scope
    // here.
    return {ArrayOf(std::vector<double>(design.wavelength)), ArrayOf(std::move(T)), ArrayOf(std::move(R))};
}

// The points begin to end − 1 of design into part, a copy of design that keeps its storage from
// one block to the next.
void PointsOf(const Design& design, Integer begin, Integer end, Design& part)
{
    // assign reuses the capacity part already has, so later blocks do not reallocate. Members that
    // do not vary with the point, the layers among them, keep what the copy gave them.
    const auto slice = [&](const std::vector<double>& values, std::vector<double>& into) {
        into.assign(values.begin() + begin, values.begin() + end);
    };
    slice(design.wavelength, part.wavelength);
    slice(design.substrate.n, part.substrate.n);
    slice(design.substrate.k, part.substrate.k);
    // Indexing part.materials by m relies on part being a copy of design, so both have the same
    // number of materials.
    for (std::size_t m = 0; m < design.materials.size(); ++m) {
        slice(design.materials[m].n, part.materials[m].n);
        slice(design.materials[m].k, part.materials[m].k);
    }
}

struct DerivativesResult {
    py::array_t<double> wavelength, T, R, dT, dR;
};

DerivativesResult DerivativesOf(const ScriptDesign& script, const py::object& wavelengths)
{
    const ModelDesign model = ModelDesignOf(script, GridOf(script, wavelengths), UnreadableLayerMessage);
    const Design& design = model.design;
    const Integer points = design.points();
    SpectrumWithDerivatives all;
    {
        py::gil_scoped_release unlocked;
        static thread_local DerivativeScratch scratch;
        // A grid of one block or less is computed in one call, without the copy.
        if (points <= kPointsBetweenSignalChecks) {
            SimulateWithDerivatives(design, all, scratch);
        } else {
            // The block is copied once; after that PointsOf only reassigns its per-point arrays.
            Design block = design;
            SpectrumWithDerivatives part;
            for (Integer begin = 0; begin < points; begin += kPointsBetweenSignalChecks) {
                if (begin > 0) RaiseOnSignal();
                PointsOf(design, begin, std::min(begin + kPointsBetweenSignalChecks, points), block);
                SimulateWithDerivatives(block, part, scratch);
                // Each block's results are appended in block order. As long as each block holds
                // its points in order, dT and dR keep one row of layer values per point, which is
                // the layout ArrayOf(…, rows, layers) shapes below.
                for (auto [from, to] : {std::pair{&part.T, &all.T}, std::pair{&part.R, &all.R},
                                        std::pair{&part.dT, &all.dT}, std::pair{&part.dR, &all.dR}})
                    to->insert(to->end(), from->begin(), from->end());
            }
        }
    }
    // The arrays' shape: one row per point and one column per layer, from the air side.
    const std::size_t rows = design.wavelength.size();
    const std::size_t layers = design.layers.size();
    return {ArrayOf(std::vector<double>(design.wavelength)), ArrayOf(std::move(all.T)), ArrayOf(std::move(all.R)),
            ArrayOf(std::move(all.dT), rows, layers), ArrayOf(std::move(all.dR), rows, layers)};
}

// A measured spectrum, in tables from index 1 as the program keeps its reference spectrum.
struct Measurement {
    // Index 0 holds a placeholder 0, so row i sits at index i and the columns copy straight into
    // the Workspace tables; rows() discounts it.
    std::vector<double> wavelength{0}, T{0}, R{0};

    Integer rows() const { return static_cast<Integer>(wavelength.size()) - 1; }

    // The unit of both columns judged as the program judges a spectrum it opens with no design to
    // compare: an analysis with a design at hand judges again against it.
    MeasuredUnitDecision unitDecision() const
    {
        // Both columns are pooled, skipping the placeholder, and judged with an empty design
        // spectrum.
        std::vector<double> values(T.begin() + 1, T.end());
        values.insert(values.end(), R.begin() + 1, R.end());
        return DecideMeasuredUnit(values, {});
    }

    // The measured values per fraction.
    double unit() const { return unitDecision().percent ? 100 : 1; }

    // Into the document, as opening it there would put it.
    void storeIn(Workspace& ws) const
    {
        // The copies include index 0. The row count is at most kMaxMeasuredRows, as MeasurementOf
        // and the file reader ensure.
        std::copy(wavelength.begin(), wavelength.end(), ws.WavelengthData.data());
        std::copy(T.begin(), T.end(), ws.Transmittance.data());
        std::copy(R.begin(), R.end(), ws.Reflectance.data());
        ws.CountMaxData = rows();
        // The workspace then decides the unit itself, as it would for a file it had opened.
        DecideMeasuredUnit(ws);
    }
};

// The rows the reader keeps of a measured file.
constexpr std::size_t kMaxMeasuredRows = 4999;

Measurement MeasurementOf(const py::handle& wavelength, const py::handle& T, const py::handle& R)
{
    Measurement m;
    // Each column is appended after its placeholder. FiniteValues refuses non-finite numbers and
    // names the argument.
    for (auto [values, name, column] : {std::tuple{wavelength, "wavelength", &m.wavelength},
                                        std::tuple{T, "T", &m.T}, std::tuple{R, "R", &m.R}}) {
        const std::vector<double> read = FiniteValues(values, name);
        column->insert(column->end(), read.begin(), read.end());
    }
    // The row count is taken from wavelength, and T and R are measured against it. An empty
    // wavelength gives 0 rows and is refused.
    const std::size_t rows = m.wavelength.size() - 1;
    if (rows == 0 || rows > kMaxMeasuredRows) BadArgument("wavelength", "needs 1 to 4999 rows");
    // A mismatch in either T or R is reported against "T".
    if (m.T.size() - 1 != rows || m.R.size() - 1 != rows)
        BadArgument("T", "wavelength, T and R need the same number of rows");
    return m;
}

Measurement ReadMeasurement(const std::filesystem::path& path)
{
    // The thread's document is used as scratch: opening the file overwrites its reference
    // spectrum.
    Workspace& ws = ThreadDocument();
    ScriptIO io({path});
    // On refusal, io.fail raises with the program's message; io.warn then passes on what the
    // reader kept back.
    if (!OpenDataFile(ws, io)) io.fail();
    io.warn();
    const auto column = [&](const auto& table) {
        // Copies index 0 through CountMaxData, which gives the same layout from 1 that
        // MeasurementOf builds.
        return std::vector<double>(table.data(), table.data() + 1 + ws.CountMaxData);
    };
    return {column(ws.WavelengthData), column(ws.Transmittance), column(ws.Reflectance)};
}

// What a fit gives back.
struct FitParameterResult {
    // The program's own name for the parameter.
    std::string name;
    std::vector<std::size_t> layers;  // layer numbers from 1
    // start and value are in nm for a layer, or are a factor when per_material is set.
    double start, lower, upper, value, sigma;
};

// The members are listed in the order of the aggregate initialiser in Fit. Pickling instead
// follows the order the fields are given to BindFields.
struct FitOutcome {
    ScriptDesign design;  // the design with the fitted thicknesses
    py::array_t<double> start, thickness, sigma;
    std::vector<FitParameterResult> parameters;
    std::vector<std::tuple<std::string, std::string, double>> correlated;
    double rmsBefore, rmsAfter, seconds;
    int iterations;
    std::string end, message, correlationWarning;
    double noise;
    std::vector<std::string> warnings;
    std::string unit;  // the unit of the measured values and why, as lamivex-fit reports it
};

// Failed falls out of the switch to "failed"; the switch has no default, so a new FitEnd value is
// flagged by the compiler's switch warning. Fit raises before storing Failed.
std::string EndName(FitEnd end)
{
    switch (end) {
    case FitEnd::Converged: return "converged";
    case FitEnd::IterationLimit: return "iteration limit";
    case FitEnd::Cancelled: return "cancelled";
    case FitEnd::NotANumber: return "not a number at the start";
    case FitEnd::Failed: break;
    }
    return "failed";
}

// The batch fitter's options on the document's defaults.
void ApplyFitOptions(const Workspace& ws, const py::object& vary, const py::object& quantities,
                     const py::object& percent, const py::object& band, bool perMaterial, FitSettings& settings)
{
    if (!vary.is_none()) {
        // A str is a sequence in Python, so it is excluded by hand; without that, "12" would be
        // read character by character.
        if (!py::isinstance<py::sequence>(vary) || py::isinstance<py::str>(vary))
            BadArgument("vary", "needs a sequence of layer numbers counted from 1 at the air side");
        // A set, so repeated numbers count once and order does not matter.
        std::set<Integer> layers;
        for (const py::handle number : vary) {
            const py::int_ j = WholeNumber(number, "vary");
            // Compared as Python ints before the cast, so a huge number is refused rather than
            // overflowing Integer.
            if (j < py::int_(1) || j > py::int_(ws.LayerNumber))
                BadArgument("vary", "the design has layers 1 to " + std::to_string(ws.LayerNumber) + ", not " +
                                        std::string(py::str(py::handle(j))));
            layers.insert(j.cast<Integer>());
        }
        // Every layer not listed is held fixed: vary=[1, 3] on four layers gives true, false,
        // true, false.
        for (Integer j = 1; j <= ws.LayerNumber; ++j) settings.vary[static_cast<std::size_t>(j - 1)] = layers.count(j) > 0;
    }
    if (!quantities.is_none()) {
        // Anything that is not a str becomes "" and is refused by the next check.
        const std::string fit = py::isinstance<py::str>(quantities) ? quantities.cast<std::string>() : "";
        if (fit != "T" && fit != "R" && fit != "TR") BadArgument("fit", "needs 'T', 'R' or 'TR'");
        // "TR" sets both flags, "T" only fitT.
        settings.fitT = fit.find('T') != std::string::npos;
        settings.fitR = fit.find('R') != std::string::npos;
    }
    // Without it the values as they stand, until the unit is decided against the design.
    settings.percent = !percent.is_none() && Flag(percent, "percent");
    if (!band.is_none()) {
        const std::vector<double> range = FiniteValues(band, "band");
        if (range.size() != 2) BadArgument("band", "needs (start, end) in nm");
        settings.bandFrom = range[0];
        settings.bandTo = range[1];
    }
    settings.perMaterial = perMaterial;
}

FitOutcome Fit(const ScriptDesign& script, const Measurement& measurement, const py::object& vary,
               const py::object& quantities, const py::object& percent, const py::object& band, bool perMaterial)
{
    // The script's own document is changed: the measurement is written into it.
    Workspace& ws = DocumentOf(script);
    ScriptIO io;
    if (!DesignHasSubstrate(ws, io)) io.fail();
    // Stored before DefaultFitSettings reads the document, so the defaults see this measurement.
    measurement.storeIn(ws);
    FitSettings settings = DefaultFitSettings(ws);
    ApplyFitOptions(ws, vary, quantities, percent, band, perMaterial, settings);
    DocumentFitInput document = FitInputOfDocument(ws, settings, FilesOf(script, io));
    // A null input carries the program's reason in message.
    if (!document.input) throw ProgramError(document.message);
    io.warn();
    FitInput& input = *document.input;
    // An explicit percent is recorded with the basis Given; otherwise SettleMeasuredUnit decides
    // and its choice is written back for the fit.
    MeasuredUnitDecision unit{settings.percent, MeasuredUnitBasis::Given, 0};
    if (percent.is_none()) {
        unit = SettleMeasuredUnit(input, settings.fitT, settings.fitR);
        settings.percent = unit.percent;
    }

    // The second lambda sets cancel; FitThicknesses receives the flag's address in its options.
    std::atomic<bool> cancel{false};
    const FitResult result = RunCancellable([&] { return FitThicknesses(input, settings, {&cancel, {}}); },
                                            [&] { cancel = true; });
    // Only Failed raises. A fit stopped by Ctrl+C returns normally with end "cancelled".
    if (result.end == FitEnd::Failed) throw ProgramError(FitEndMessage(result.end));

    FitOutcome outcome{script, {}, {}, {}, {}, {}, result.rmsBefore, result.rmsAfter, result.seconds,
                       result.iterations, EndName(result.end), FitEndMessage(result.end),
                       CorrelationWarning(input, result), result.noise, FitNotes(input, result),
                       MeasuredUnitLine(unit)};
    // The thicknesses are swapped in the outcome's copy of the script; the caller's design is left
    // as it was.
    std::vector<double> start;
    for (std::size_t j = 0; j < outcome.design.layers.size(); ++j) {
        start.push_back(outcome.design.layers[j].second);
        outcome.design.layers[j].second = result.thickness[j];
    }
    outcome.start = ArrayOf(std::move(start));
    outcome.thickness = ArrayOf(std::vector<double>(result.thickness));
    outcome.sigma = ArrayOf(std::vector<double>(result.sigma));
    for (const FitParameter& p : result.parameters) {
        std::vector<std::size_t> layers;
        // Layer indices go from 0 to numbering from 1.
        for (const std::size_t j : p.layers) layers.push_back(j + 1);
        outcome.parameters.push_back({ParameterName(input, p), layers, p.start, p.lower, p.upper, p.value, p.sigma});
    }
    // Each pair holds two positions in parameters, which are turned into the parameters' names.
    for (const CorrelatedPair& pair : result.correlated) {
        outcome.correlated.emplace_back(outcome.parameters[pair.first].name, outcome.parameters[pair.second].name,
                                        pair.correlation);
    }
    return outcome;
}

struct ColourResult {
    Colour T, R;
    std::optional<Colour> measuredT, measuredR;
    std::optional<double> deltaEabT, deltaEabR, deltaE00T, deltaE00R;
};

ColourResult ColourOfDesign(const ScriptDesign& script, const std::optional<Measurement>& measurement,
                            const std::string& illuminantName, int observerDegrees)
{
    // Any other name, its case included, is refused.
    const std::map<std::string, Illuminant> illuminants{
        {"D65", Illuminant::D65}, {"A", Illuminant::A}, {"D50", Illuminant::D50}};
    const auto illuminant = illuminants.find(illuminantName);
    if (illuminant == illuminants.end()) BadArgument("illuminant", "needs 'D65', 'A' or 'D50'");
    if (observerDegrees != 2 && observerDegrees != 10) BadArgument("observer", "needs 2 or 10 (degrees)");
    const Observer observer = observerDegrees == 2 ? Observer::TwoDegree : Observer::TenDegree;

    const Workspace& ws = DocumentOf(script);
    ScriptIO io;
    if (!DesignHasSubstrate(ws, io)) io.fail();
    const DesignColours design = ColoursOfDocumentDesign(ws, illuminant->second, observer, FilesOf(script, io));
    if (!design.T) throw ProgramError(design.message);
    io.warn();
    // The measured colours and differences start empty and stay so without a measurement.
    ColourResult result{*design.T, *design.R, {}, {}, {}, {}, {}, {}};
    if (!measurement) return result;
    const auto measured = [&](const std::vector<double>& values) -> std::optional<Colour> {
        // The measured column is resampled onto the colour grid, with unit() giving 100 or 1 as
        // the scale of its values. A measurement that does not reach across that grid gives
        // nullopt, and its colour becomes None.
        const auto onGrid = MeasuredOnColourGrid(measurement->wavelength.data(), values.data(), measurement->rows(),
                                                 measurement->unit());
        if (!onGrid) return std::nullopt;
        return ColourOf(*onGrid, illuminant->second, observer);
    };
    result.measuredT = measured(measurement->T);
    result.measuredR = measured(measurement->R);
    // The differences are computed only when a measured transmittance colour exists.
    if (result.measuredT) {
        result.deltaEabT = DeltaEab(result.T.lab, result.measuredT->lab);
        result.deltaE00T = DeltaE00(result.T.lab, result.measuredT->lab);
        result.deltaEabR = DeltaEab(result.R.lab, result.measuredR->lab);
        result.deltaE00R = DeltaE00(result.R.lab, result.measuredR->lab);
    }
    return result;
}

struct BandResult {
    py::array_t<double> p5, p50, p95;
};

struct ToleranceOutcome {
    py::array_t<double> wavelength;
    BandResult T, R;
    int trials;
    std::optional<double> yieldFraction;
};

// A scatter of every material, or of some by name (the others have none).
std::vector<double> ScatterOfMaterials(const py::object& value, const ModelDesign& model, const std::string& argument)
{
    // One entry per material, in the order of model.materialNames, each 0 until set.
    std::vector<double> scatter(model.materialNames.size(), 0.0);
    const auto checked = [&](const py::handle& number) {
        // A single value is wrapped in a tuple so FiniteValues checks it with the argument's name.
        const std::vector<double> one = FiniteValues(py::make_tuple(number), argument);
        if (one[0] < 0) BadArgument(argument, "needs a standard deviation of 0 or more");
        return one[0];
    };
    if (!py::isinstance<py::dict>(value)) {
        // A number that is not in a dict gives every material the same scatter.
        std::fill(scatter.begin(), scatter.end(), checked(value));
        return scatter;
    }
    for (const auto [name, number] : py::reinterpret_borrow<py::dict>(value)) {
        // Keys go through str(), so a key 5 would match a material named "5". A name with no layer
        // in the design is refused.
        const std::string material = py::str(name);
        const auto at = std::find(model.materialNames.begin(), model.materialNames.end(), material);
        if (at == model.materialNames.end()) BadArgument(argument, "the design has no layer of " + material);
        // With materials [TiO2, SiO2] and {"SiO2": 1.0}, the result is [0, 1.0].
        scatter[static_cast<std::size_t>(at - model.materialNames.begin())] = checked(number);
    }
    return scatter;
}

struct Target {
    ToleranceTarget target;
};

Target TargetOf(const std::string& quantity, const std::string& bound, double value, double fromNm, double toNm)
{
    if (quantity != "T" && quantity != "R") BadArgument("quantity", "needs 'T' or 'R'");
    if (bound != "min" && bound != "max") BadArgument("bound", "needs 'min' or 'max'");
    // Each number is checked and named separately, so the message says which one failed.
    for (const auto& [number, name] : {std::pair{value, "value"}, std::pair{fromNm, "start"}, std::pair{toNm, "end"}}) {
        if (!std::isfinite(number)) BadArgument(name, "needs a finite number");
    }
    return {{fromNm, toNm, quantity == "T" ? TargetQuantity::T : TargetQuantity::R,
             bound == "min" ? TargetBound::Minimum : TargetBound::Maximum, value}};
}

// What made the target, as Target takes it.
py::tuple TargetState(const Target& t)
{
    // The tuple has the order of TargetOf's arguments, so unpickling rebuilds through TargetOf
    // with the same checks, and __eq__ compares these tuples.
    return py::make_tuple(t.target.quantity == TargetQuantity::T ? "T" : "R",
                          t.target.bound == TargetBound::Minimum ? "min" : "max", t.target.value, t.target.fromNm,
                          t.target.toNm);
}

ToleranceOutcome Tolerance(const ScriptDesign& script, const py::object& sigma, const py::object& wavelengths,
                           const py::handle& percent, const py::object& systematic, const py::handle& trials,
                           const py::handle& seed, const std::optional<Target>& target, const py::handle& threads)
{
    // threads 0 means one thread per core, as the docstring says.
    const long long trialCount = WholeNumberIn(trials, 1, kMaxToleranceTrials, "trials");
    const long long threadCount = WholeNumberIn(threads, 0, 4096, "threads");
    const py::int_ seedNumber = WholeNumber(seed, "seed");
    // The seed is checked as a Python int against the full uint64 range, so the cast below cannot
    // overflow.
    if (seedNumber < py::int_(0) || seedNumber > py::int_(std::numeric_limits<std::uint64_t>::max()))
        BadArgument("seed", "needs a whole number from 0 to 2**64 - 1");
    const auto seedValue = seedNumber.cast<std::uint64_t>();
    const ModelDesign model = ModelDesignOf(script, GridOf(script, wavelengths), ToleranceUnreadableFileMessage);
    ToleranceSettings settings;
    settings.randomUnit = Flag(percent, "percent") ? ScatterUnit::Percent : ScatterUnit::Nanometre;
    const std::vector<double> random = ScatterOfMaterials(sigma, model, "sigma");
    const std::vector<double> shared = ScatterOfMaterials(systematic, model, "systematic");
    // Each material's pair is its random and its shared scatter, in name order.
    for (std::size_t m = 0; m < random.size(); ++m) settings.materials.push_back({random[m], shared[m]});
    settings.trials = static_cast<int>(trialCount);
    settings.seed = seedValue;
    if (target) settings.target = target->target;
    settings.threads = static_cast<unsigned>(threadCount);

    std::atomic<bool> cancel{false};
    const auto band = RunCancellable([&] { return RunTolerance(model.design, settings, {&cancel, {}}); },
                                     [&] { cancel = true; });
    // The percentiles are copied into new arrays.
    const auto bandOf = [](const PercentileBand& b) {
        return BandResult{ArrayOf(std::vector<double>(b.p5)), ArrayOf(std::vector<double>(b.p50)),
                          ArrayOf(std::vector<double>(b.p95))};
    };
    return {ArrayOf(std::vector<double>(band->wavelength)), bandOf(band->T), bandOf(band->R), band->trials,
            band->yield};
}

py::tuple Triple(double a, double b, double c) { return py::make_tuple(a, b, c); }

// A field of a result: its attribute's name, the member and the attribute's doc.
template <typename T, typename M>
struct Field {
    // The Python attribute name, which is also used in the repr.
    const char* name;
    M T::*member;
    const char* doc = "";
};

// What a field looks like in a repr: an array by its size, anything else as Python shows it.
std::string FieldRepr(const py::handle& value)
{
    // An array of 201 points shows as "<201 values>".
    if (py::isinstance<py::array>(value)) return "<" + std::to_string(py::len(value)) + " values>";
    return py::repr(value);
}

// A result is its fields, each read-only; it pickles as the tuple of them, so that it travels
// between processes, and copy.deepcopy copies its arrays too.
template <typename T, typename... M>
void BindFields(py::class_<T>& result, Field<T, M>... fields)
{
    (result.def_readonly(fields.name, fields.member, fields.doc), ...);
    // The class's Python name, for the messages and the repr.
    const std::string name = py::str(result.attr("__name__"));
    // The state is the tuple of the fields in the order they were passed. On restore, the count is
    // checked and each item is cast back to its member's type, so a changed field list refuses old
    // pickles.
    result.def(py::pickle([fields...](const T& value) { return py::make_tuple(value.*(fields.member)...); },
                          [fields..., name](const py::tuple& state) {
                              if (state.size() != sizeof...(M)) throw py::value_error("not the state of a lamivex." + name);
                              // T must be default-constructible; members without a field keep
                              // their value-initialised state.
                              T value{};
                              std::size_t i = 0;
                              ((value.*(fields.member) = state[i++].template cast<M>()), ...);
                              return value;
                          }));
    // Gives, for example, "<lamivex.Spectrum wavelength=<201 values> T=<201 values> R=<201
    // values>>".
    result.def("__repr__", [fields..., name](const py::object& self) {
        std::string text = "<lamivex." + name;
        ((text += std::string(" ") + fields.name + "=" + FieldRepr(self.attr(fields.name))), ...);
        return text + ">";
    });
}

}  // namespace

}  // namespace lamivex::python

LAMIVEX_REFUSE_UNINITIALISED(lamivex::python::SpectrumResult)
LAMIVEX_REFUSE_UNINITIALISED(lamivex::python::DerivativesResult)
LAMIVEX_REFUSE_UNINITIALISED(lamivex::python::Measurement)
LAMIVEX_REFUSE_UNINITIALISED(lamivex::python::FitParameterResult)
LAMIVEX_REFUSE_UNINITIALISED(lamivex::python::FitOutcome)
LAMIVEX_REFUSE_UNINITIALISED(lamivex::Colour)
LAMIVEX_REFUSE_UNINITIALISED(lamivex::python::ColourResult)
LAMIVEX_REFUSE_UNINITIALISED(lamivex::python::Target)
LAMIVEX_REFUSE_UNINITIALISED(lamivex::python::BandResult)
LAMIVEX_REFUSE_UNINITIALISED(lamivex::python::ToleranceOutcome)

namespace lamivex::python {

void BindAnalyses(py::module_& module)
{
    py::class_<SpectrumResult> spectrum(module, "Spectrum", "The transmittance and reflectance of a design.");
    BindFields(spectrum, Field<SpectrumResult, py::array_t<double>>{"wavelength", &SpectrumResult::wavelength, "The points, nm."},
               Field<SpectrumResult, py::array_t<double>>{"T", &SpectrumResult::T,
                                                          "Transmittance at each point, as a fraction (1 = 100 %)."},
               Field<SpectrumResult, py::array_t<double>>{"R", &SpectrumResult::R,
                                                          "Reflectance at each point, as a fraction."});

    using DerivativesArray = Field<DerivativesResult, py::array_t<double>>;
    py::class_<DerivativesResult> derivatives(
        module, "Derivatives", "T and R of a design with their derivatives with respect to every layer's thickness.");
    BindFields(derivatives, DerivativesArray{"wavelength", &DerivativesResult::wavelength, "The points, nm."},
               DerivativesArray{"T", &DerivativesResult::T, "Transmittance at each point, as a fraction."},
               DerivativesArray{"R", &DerivativesResult::R, "Reflectance at each point, as a fraction."},
               DerivativesArray{"dT", &DerivativesResult::dT,
                                "dT/dd per nm: one row per point, one column per layer from the air side."},
               DerivativesArray{"dR", &DerivativesResult::dR, "dR/dd per nm, laid out as dT."});

    module.def("simulate", &SimulateDesign, py::arg("design"), py::arg("wavelengths") = py::none(),
               R"(The transmittance and reflectance of the design at the wavelengths (nm), as a Spectrum.

The model is the application's own, with the optical constants interpolated as it does; at
the points of the design's saved range (the default, design.wavelengths()) the values are
those lamivex-sim prints. lamivex.Error with the program's message when a file of the design
cannot be used; ValueError for wavelengths that are not finite numbers above 0 in one
dimension. Runs without the GIL and stops at Ctrl+C.)");

    module.def("derivatives", &DerivativesOf, py::arg("design"), py::arg("wavelengths") = py::none(),
               R"(T, R and their derivatives with respect to every layer's thickness, as Derivatives.

The derivatives are exact (not differences), from one pass over the stack, at the design's
angle and polarisation. Runs without the GIL and stops at Ctrl+C.)");

    py::class_<Measurement> measurement(module, "Measurement", R"(A measured spectrum: wavelength (nm), T and R, fractions or percent.

Measurement(wavelength, T, R) takes three equally long sequences of finite numbers, 1 to 4999
rows; lamivex.read_measurement(path) reads a file as the program opens a reference spectrum.
The columns are read-only arrays.)");
    // Each column becomes a property that views the stored vector from index 1, skipping the
    // placeholder, with self passed as the Python owner of that storage.
    for (const auto& [name, column] : {std::pair{"wavelength", &Measurement::wavelength},
                                       std::pair{"T", &Measurement::T}, std::pair{"R", &Measurement::R}}) {
        // The binding is copied into a named capture because structured bindings cannot be
        // captured before C++20.
        measurement.def_property_readonly(name, [column = column](py::object self) {
            const auto& m = self.cast<const Measurement&>();
            return ReadOnlyView((m.*column).data() + 1, static_cast<std::size_t>(m.rows()), self);
        });
    }
    measurement.def_property_readonly(
        "unit", [](const Measurement& m) { return MeasuredUnitLine(m.unitDecision()); },
        "The unit the values are taken in and why, judged with no design to compare: \"percent (values up to\n"
        "95.2, above 1.05)\" or \"fraction (values up to 1.0017, no design to compare)\". lamivex.fit judges\n"
        "again against the design (FitResult.unit).");
    // Construction and unpickling both go through MeasurementOf, so a pickled state meets the same
    // checks as new arguments.
    measurement.def(py::init(&MeasurementOf), py::arg("wavelength"), py::arg("T"), py::arg("R"))
        .def(py::pickle(
            [](const py::object& self) {
                // The state is the read-only views, which lack the placeholder; MeasurementOf adds
                // it again.
                return py::make_tuple(self.attr("wavelength"), self.attr("T"), self.attr("R"));
            },
            [](const py::tuple& state) {
                if (state.size() != 3) throw py::value_error("not the state of a lamivex.Measurement");
                return MeasurementOf(state[0], state[1], state[2]);
            }))
        .def("__repr__", [](const Measurement& m) {
            // Names the first and last rows as stored, which need not be the smallest and largest
            // wavelengths.
            return "<lamivex.Measurement of " + std::to_string(m.rows()) + " rows from " + NumberText(m.wavelength[1]) +
                   " to " + NumberText(m.wavelength.back()) + " nm>";
        });

    module.def("read_measurement", &ReadMeasurement, py::arg("path"),
               "A measured spectrum file (wavelength, transmittance, reflectance per line) read as the\n"
               "program opens a reference spectrum; lamivex.Error with the program's message when it\n"
               "refuses the file, a lamivex.MessageWarning when it keeps only part of it.");

    using ParameterNumber = Field<FitParameterResult, double>;
    py::class_<FitParameterResult> parameter(module, "FitParameter", "One value the fit varied.");
    BindFields(parameter,
               Field<FitParameterResult, std::string>{"name", &FitParameterResult::name,
                                                      "As the program names it: \"層 3\", \"材料 SiO2 の係数\"."},
               Field<FitParameterResult, std::vector<std::size_t>>{"layers", &FitParameterResult::layers,
                                                                   "The layers it sets, numbered from 1."},
               ParameterNumber{"start", &FitParameterResult::start}, ParameterNumber{"lower", &FitParameterResult::lower},
               ParameterNumber{"upper", &FitParameterResult::upper},
               ParameterNumber{"value", &FitParameterResult::value, "The fitted value: nm, or a factor."},
               ParameterNumber{"sigma", &FitParameterResult::sigma, "Its 1σ error; nan when the data do not determine it."});

    using FitArray = Field<FitOutcome, py::array_t<double>>;
    using FitNumber = Field<FitOutcome, double>;
    using FitText = Field<FitOutcome, std::string>;
    py::class_<FitOutcome> fitResult(module, "FitResult", "What lamivex.fit found.");
    BindFields(
        fitResult,
        Field<FitOutcome, ScriptDesign>{"design", &FitOutcome::design, "A copy of the design with the fitted thicknesses."},
        FitArray{"start", &FitOutcome::start, "Every layer's thickness before the fit, nm."},
        FitArray{"thickness", &FitOutcome::thickness, "Every layer's thickness after the fit, nm."},
        FitArray{"sigma", &FitOutcome::sigma,
                 "Every layer's 1σ error, nm: 0 for a layer held fixed, nan where the data cannot tell."},
        Field<FitOutcome, std::vector<FitParameterResult>>{"parameters", &FitOutcome::parameters,
                                                           "The values varied, as FitParameter."},
        Field<FitOutcome, std::vector<std::tuple<std::string, std::string, double>>>{
            "correlated", &FitOutcome::correlated,
            "(name, name, correlation) of every pair correlated beyond 0.95 in magnitude."},
        FitNumber{"rms_before", &FitOutcome::rmsBefore, "RMS difference before, in the unit of the measured values."},
        FitNumber{"rms_after", &FitOutcome::rmsAfter, "RMS difference after."},
        Field<FitOutcome, int>{"iterations", &FitOutcome::iterations}, FitNumber{"seconds", &FitOutcome::seconds},
        FitText{"end", &FitOutcome::end, "'converged', 'iteration limit' or 'cancelled' (stopped at Ctrl+C)."},
        FitText{"message", &FitOutcome::message, "The program's line for a fit that did not converge; \"\" otherwise."},
        FitText{"correlation_warning", &FitOutcome::correlationWarning,
                "The program's line naming the pairs the data cannot tell apart; \"\" when none."},
        FitNumber{"noise", &FitOutcome::noise,
                  "The measurement's noise estimated from the residuals after the fit, in the unit of the "
                  "measured values."},
        Field<FitOutcome, std::vector<std::string>>{
            "warnings", &FitOutcome::warnings,
            "Every line of the program that qualifies the result: how it ended, values on a bound, values the "
            "data cannot determine, correlated pairs, and the verdict when the RMS after the fit is more than 3 "
            "times the noise, with what to try. Empty for a fit that met the data."},
        FitText{"unit", &FitOutcome::unit,
                "The unit the measured values were taken in and why, as lamivex-fit reports it:\n"
                "\"fraction (values up to 1.0017, nearer the design)\"."});

    module.def("fit", &Fit, py::arg("design"), py::arg("measurement"), py::arg("vary") = py::none(),
               py::arg("fit") = py::none(), py::arg("percent") = py::none(), py::arg("band") = py::none(),
               py::arg("per_material") = false,
               R"(Fits the layer thicknesses of the design to a Measurement, as lamivex-fit does.

Each varied layer moves between 0 and twice its thickness; the angle, polarisation and back
surface are the design's. The options are lamivex-fit's:
  vary          layer numbers counted from 1 at the air side (default: all layers)
  fit           'T', 'R' or 'TR' (default: each measured column that is not all zero)
  percent       True or False for measured values in percent or fractions (default: percent
                when a value used is above 1.05, which no noisy fraction reaches; otherwise
                the unit in which the values lie nearer the design's spectrum at the start;
                FitResult.unit says which was taken and why)
  band          (start, end): only the measured points in it, nm (default: all)
  per_material  one thickness factor per material, scaling all its varied layers together
Returns a FitResult; the design itself is left alone. lamivex.Error with the program's message
when the fit cannot be made or fails. Runs without the GIL and stops at Ctrl+C.)");

    py::class_<Colour>(module, "Colour", "A colour as colour science defines it.")
        .def_property_readonly("xyz", [](const Colour& c) { return Triple(c.xyz.X, c.xyz.Y, c.xyz.Z); },
                               "CIE tristimulus values (X, Y, Z); a perfect reflector has Y = 100.")
        .def_readonly("x", &Colour::x, "Chromaticity x.")
        .def_readonly("y", &Colour::y, "Chromaticity y.")
        .def_property_readonly("lab", [](const Colour& c) { return Triple(c.lab.L, c.lab.a, c.lab.b); },
                               "CIE 1976 (L*, a*, b*).")
        .def_property_readonly("rgb", [](const Colour& c) { return Triple(c.red, c.green, c.blue); },
                               "sRGB from 0 to 1, gamma-encoded, adapted to the display's white.")
        .def_readonly("clipped", &Colour::clipped, "True when outside the sRGB gamut and clipped into it.")
        .def(py::pickle(
            [](const Colour& c) {
                // A 6-tuple in the order of Colour's aggregate initialiser, which the restore on
                // the next lines relies on.
                return py::make_tuple(Triple(c.xyz.X, c.xyz.Y, c.xyz.Z), c.x, c.y, Triple(c.lab.L, c.lab.a, c.lab.b),
                                      Triple(c.red, c.green, c.blue), c.clipped);
            },
            [](const py::tuple& state) {
                if (state.size() != 6) throw py::value_error("not the state of a lamivex.Colour");
                const auto [X, Y, Z] = state[0].cast<std::tuple<double, double, double>>();
                const auto [L, a, b] = state[3].cast<std::tuple<double, double, double>>();
                const auto [red, green, blue] = state[4].cast<std::tuple<double, double, double>>();
                return Colour{{X, Y, Z}, state[1].cast<double>(), state[2].cast<double>(), {L, a, b}, red, green, blue,
                              state[5].cast<bool>()};
            }))
        .def("__repr__", [](const Colour& c) {
            return "<lamivex.Colour L*a*b* (" + NumberText(c.lab.L) + ", " + NumberText(c.lab.a) + ", " +
                   NumberText(c.lab.b) + ")>";
        });

    using DesignColour = Field<ColourResult, Colour>;
    using MeasuredColour = Field<ColourResult, std::optional<Colour>>;
    using Difference = Field<ColourResult, std::optional<double>>;
    py::class_<ColourResult> colourResult(module, "ColourResult", "The colour of a design, and of a measurement beside it.");
    BindFields(colourResult, DesignColour{"T", &ColourResult::T, "The colour of the design's transmittance."},
               DesignColour{"R", &ColourResult::R, "The colour of its reflectance."},
               MeasuredColour{"measured_T", &ColourResult::measuredT,
                              "The measured transmittance's colour; None without a measurement or when it does not\n"
                              "reach from 380 to 780 nm."},
               MeasuredColour{"measured_R", &ColourResult::measuredR, "The measured reflectance's colour, or None."},
               Difference{"delta_e_ab_T", &ColourResult::deltaEabT, "CIE 1976 ΔE*ab, design against measured T, or None."},
               Difference{"delta_e_ab_R", &ColourResult::deltaEabR, "CIE 1976 ΔE*ab for R, or None."},
               Difference{"delta_e_00_T", &ColourResult::deltaE00T, "CIEDE2000 ΔE00 for T, or None."},
               Difference{"delta_e_00_R", &ColourResult::deltaE00R, "CIEDE2000 ΔE00 for R, or None."});

    module.def("colour", &ColourOfDesign, py::arg("design"), py::arg("measurement") = py::none(),
               py::arg("illuminant") = "D65", py::arg("observer") = 2,
               R"(The colour of the design's T and R, as lamivex-sim --colour computes it: from 380 to 780
nm every 5 nm under the illuminant ('D65', 'A' or 'D50') for the observer (2 for CIE 1931, 10
for CIE 1964). With a Measurement, its colours and the colour differences too. Returns a
ColourResult; lamivex.Error with the program's message when a file cannot be used.)");

    py::class_<Target>(module, "Target", R"(What a deposition must meet in a tolerance analysis.

Target(quantity, bound, value, start, end): T or R ('T', 'R') at every point from start to end
(nm) at least ('min') or at most ('max') value, a fraction.)")
        .def(py::init(&TargetOf), py::arg("quantity"), py::arg("bound"), py::arg("value"), py::arg("start"),
             py::arg("end"))
        .def(py::pickle([](const Target& t) { return TargetState(t); },
                        [](const py::tuple& state) {
                            if (state.size() != 5) throw py::value_error("not the state of a lamivex.Target");
                            return TargetOf(state[0].cast<std::string>(), state[1].cast<std::string>(),
                                            state[2].cast<double>(), state[3].cast<double>(), state[4].cast<double>());
                        }))
        .def("__eq__", [](const Target& a, const Target& b) { return TargetState(a).equal(TargetState(b)); })
        .def("__repr__", [](const Target& t) { return "lamivex.Target" + std::string(py::repr(TargetState(t))); });

    using Percentile = Field<BandResult, py::array_t<double>>;
    py::class_<BandResult> band(module, "Band", "Percentiles at every point.");
    BindFields(band, Percentile{"p5", &BandResult::p5}, Percentile{"p50", &BandResult::p50},
               Percentile{"p95", &BandResult::p95});

    using Spread = Field<ToleranceOutcome, BandResult>;
    py::class_<ToleranceOutcome> tolerance(module, "ToleranceResult", "The spread of simulated depositions.");
    BindFields(tolerance,
               Field<ToleranceOutcome, py::array_t<double>>{"wavelength", &ToleranceOutcome::wavelength, "The points, nm."},
               Spread{"T", &ToleranceOutcome::T, "5th, 50th and 95th percentiles of T, as a Band."},
               Spread{"R", &ToleranceOutcome::R, "The same of R."},
               Field<ToleranceOutcome, int>{"trials", &ToleranceOutcome::trials},
               Field<ToleranceOutcome, std::optional<double>>{
                   "yield_fraction", &ToleranceOutcome::yieldFraction,
                   "With a target, the fraction of trials that meet it; None without."});

    // trials, seed and threads are checked inside Tolerance; sigma and systematic may be one
    // number or a dict by material.
    module.def("tolerance", &Tolerance, py::arg("design"), py::arg("sigma"), py::arg("wavelengths") = py::none(),
               py::arg("percent") = false, py::arg("systematic") = 0.0, py::arg("trials") = 1000, py::arg("seed") = 1,
               py::arg("target") = py::none(), py::arg("threads") = 0,
               R"(Monte Carlo tolerance analysis, as lamivex-sim --tolerance runs it.

In each of trials depositions every layer of thickness d is d·(1 + f) + e thick (never below
0): e is normal with standard deviation sigma (nm, or % of d when percent is True), f is
normal with standard deviation systematic % and shared by every layer of a material in a
trial. sigma and systematic are numbers for every material or dicts by material name. The
same seed gives the same result on any number of threads (0: one per core). With a Target,
the fraction of trials that meet it. Returns a ToleranceResult. Runs without the GIL and stops
at Ctrl+C.)");
}

}  // namespace lamivex::python
