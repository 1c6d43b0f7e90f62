#include "analysis/modelmaterial.h"

#include <algorithm>
#include <cmath>

#include "engine/text.h"
#include "engine/workspace.h"
#include "files/materialsfolder.h"

namespace lamivex {

namespace {

constexpr std::size_t kMaxRows = decltype(Workspace::MaterialWavelength)::capacity;
// The model is followed on this many steps spaced evenly on a logarithmic scale, which resolve
// its features far more finely than any table of kMaxRows rows; the rows are chosen among them.
constexpr int kFineSteps = 40000;
// Between the fine wavelengths interpolation may miss a little more than on them, so the rows are
// chosen to miss by no more than this on them.
constexpr double kFineTolerance = kModelMaterialTolerance / 2;
// How often the finished table is checked against the model between two of its rows.
constexpr int kChecksPerInterval = 16;

NKFileRow RowAt(const DispersionModel& model, double wavelength)
{
    const OpticalIndex index = IndexOfModel(model, wavelength);
    return {wavelength, index.n, index.k};
}

// Ascending from `from` to `to`; a range too narrow for the steps has fewer, never one twice.
std::vector<double> FineWavelengths(double from, double to)
{
    std::vector<double> wavelengths{from};
    for (int i = 1; i <= kFineSteps; ++i) {
        const double wavelength = i == kFineSteps ? to : from * std::pow(to / from, double(i) / kFineSteps);
        if (wavelength > wavelengths.back()) wavelengths.push_back(wavelength);
    }
    return wavelengths;
}

double Miss(const NKFileRow& from, const NKFileRow& to, const NKFileRow& exact)
{
    const double t = (exact.wavelength - from.wavelength) / (to.wavelength - from.wavelength);
    return std::max(std::abs(from.n + t * (to.n - from.n) - exact.n), std::abs(from.k + t * (to.k - from.k) - exact.k));
}

// Whether interpolation between fine[a] and fine[b] misses none of the fine rows between by more
// than the tolerance.
bool Follows(const std::vector<NKFileRow>& fine, std::size_t a, std::size_t b, double tolerance)
{
    for (std::size_t q = a + 1; q < b; ++q) {
        if (Miss(fine[a], fine[b], fine[q]) > tolerance) return false;
    }
    return true;
}

// Rows among the fine ones, each the farthest from the one before that the tolerance allows: the
// fewest rows that follow the fine ones within it.
std::vector<NKFileRow> RowsWithin(const std::vector<NKFileRow>& fine, double tolerance)
{
    const std::size_t last = fine.size() - 1;
    std::vector<NKFileRow> rows{fine.front()};
    for (std::size_t at = 0; at < last;) {
        // Double the step while it follows, then halve the gap between one that does and one that does not.
        std::size_t good = at + 1, step = 1;
        while (good < last && Follows(fine, at, std::min(at + 2 * step, last), tolerance)) {
            good = std::min(at + 2 * step, last);
            step *= 2;
        }
        for (std::size_t bad = std::min(at + 2 * step, last); good < last && bad - good > 1;) {
            const std::size_t middle = good + (bad - good) / 2;
            (Follows(fine, at, middle, tolerance) ? good : bad) = middle;
        }
        rows.push_back(fine[good]);
        at = good;
    }
    return rows;
}

// Infinite where the model is not a number between the rows.
double LargestDifference(const DispersionModel& model, const std::vector<NKFileRow>& rows)
{
    double largest = 0;
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        for (int j = 1; j < kChecksPerInterval; ++j) {
            const double wavelength =
                rows[i].wavelength + (rows[i + 1].wavelength - rows[i].wavelength) * j / kChecksPerInterval;
            const double miss = Miss(rows[i], rows[i + 1], RowAt(model, wavelength));
            largest = std::isnan(miss) ? HUGE_VAL : std::max(largest, miss);
        }
    }
    return largest;
}

// The wavelengths in nm at which a term of the model resonates without damping: n or k is
// infinite there, however near to it any check comes.
std::vector<double> UndampedResonances(const DispersionModel& model)
{
    std::vector<double> wavelengths;
    const std::vector<double>& p = model.values;
    for (int j = 0; j < model.terms; ++j) {
        if (model.kind == DispersionKind::Sellmeier && p[2 * j] != 0 && p[2 * j + 1] > 0)
            wavelengths.push_back(1000 * std::sqrt(p[2 * j + 1]));
        if (model.kind == DispersionKind::DrudeLorentz && p[3 + 3 * j] != 0 && p[4 + 3 * j] > 0 && p[5 + 3 * j] == 0)
            wavelengths.push_back(kEvNm / p[4 + 3 * j]);
    }
    return wavelengths;
}

// Up to two significant digits, never below the value.
double RoundedUp(double value)
{
    if (!(value > 0)) return value;
    const double scale = std::pow(10, std::floor(std::log10(value)) - 1);
    return std::ceil(value / scale) * scale;
}

}  // namespace

std::optional<std::string> ModelRangeProblem(const DispersionModel& model, double from, double to)
{
    const std::vector<double> wavelengths = FineWavelengths(from, to);
    if (auto problem = DispersionProblem(model, wavelengths)) return problem;
    for (const double resonance : UndampedResonances(model)) {
        if (resonance >= from && resonance <= to)
            return "このパラメータでは " + NumberText(resonance) + " nm に減衰のない共鳴があり、n または k が無限大になります。";
    }
    for (const double wavelength : wavelengths) {
        const OpticalIndex index = IndexOfModel(model, wavelength);
        if (index.n > kLargestOpticalConstant || index.k > kLargestOpticalConstant) {
            return "このパラメータでは " + NumberText(wavelength) + " nm で n または k が " +
                   NumberText(kLargestOpticalConstant) + " を超えます。";
        }
    }
    return std::nullopt;
}

ModelTable SampleModel(const DispersionModel& model, double from, double to)
{
    if (!(from < to)) return {{RowAt(model, from)}, 0};
    std::vector<NKFileRow> fine;
    for (const double wavelength : FineWavelengths(from, to)) fine.push_back(RowAt(model, wavelength));
    std::vector<NKFileRow> rows = RowsWithin(fine, kFineTolerance);
    if (rows.size() > kMaxRows) {
        // The least tolerance whose rows the table holds: doubled until they fit, then bisected.
        double fits = kFineTolerance, tooFine = kFineTolerance;
        while (RowsWithin(fine, fits).size() > kMaxRows) fits *= 2;
        for (int i = 0; i < 20; ++i) {
            const double middle = std::sqrt(fits * tooFine);
            (RowsWithin(fine, middle).size() > kMaxRows ? tooFine : fits) = middle;
        }
        rows = RowsWithin(fine, fits);
    }
    const double largest = LargestDifference(model, rows);
    return {std::move(rows), largest};
}

std::string ModelMaterialFileText(const std::string& name, const DispersionModel& model, const ModelTable& table,
                                  const std::vector<std::string>& further)
{
    std::vector<std::string> comment{
        name + ": optical constants of a dispersion model",
        "Model: " + DispersionDescription(model),
        "Valid range: " + NumberText(table.rows.front().wavelength) + " - " + NumberText(table.rows.back().wavelength) +
            " nm",
        "Data: sampled at " + std::to_string(table.rows.size()) +
            " wavelengths; linear interpolation between them differs from the model by at most " +
            NumberText(RoundedUp(table.largestDifference)) + " in n and k"};
    comment.insert(comment.end(), further.begin(), further.end());
    return MaterialFileText(name, table.rows, comment);
}

std::optional<std::string> MaterialNameProblem(const std::string& name)
{
    if (name.empty()) return "材料名がありません。";
    // A layer file holds the name on one line between commas; the catalogue lists a file under
    // the part of its name before the first ".".
    const bool unfit = std::any_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == ',' || c == '.';
    });
    Workspace ws;
    if (unfit || !MaterialFilePath(ws, name)) {
        return "「" + name + "」は材料名に使えません。制御文字、「,」、「.」、「/」を含まない名前にしてください。";
    }
    return std::nullopt;
}

}  // namespace lamivex
