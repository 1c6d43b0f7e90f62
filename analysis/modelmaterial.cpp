#include "analysis/modelmaterial.h"

#include <algorithm>
#include <cmath>
#include <queue>

#include "engine/text.h"
#include "engine/workspace.h"
#include "files/materialsfolder.h"

namespace lamivex {

namespace {

// Rows at the start, evenly spaced on a logarithmic scale, before any is added where needed.
constexpr std::size_t kFirstRows = 33;
constexpr std::size_t kMaxRows = decltype(Workspace::MaterialWavelength)::capacity;
// Interpolation is checked at three points of each interval; between them it may miss a little
// more, so intervals are split until it misses by less than this.
constexpr double kSplitBelow = kModelMaterialTolerance / 5;

NKFileRow RowAt(const DispersionModel& model, double wavelength)
{
    const OpticalIndex index = IndexOfModel(model, wavelength);
    return {wavelength, index.n, index.k};
}

struct Interval {
    NKFileRow from;
    NKFileRow to;
    double miss;  // the largest difference of interpolation from the model found inside

    bool operator<(const Interval& other) const { return miss < other.miss; }
};

Interval IntervalOf(const DispersionModel& model, const NKFileRow& from, const NKFileRow& to)
{
    double miss = 0;
    for (const double t : {0.25, 0.5, 0.75}) {
        const NKFileRow exact = RowAt(model, from.wavelength + t * (to.wavelength - from.wavelength));
        miss = std::max({miss, std::abs(from.n + t * (to.n - from.n) - exact.n),
                         std::abs(from.k + t * (to.k - from.k) - exact.k)});
    }
    return {from, to, miss};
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
    constexpr int kChecks = 4 * static_cast<int>(kMaxRows);
    std::vector<double> wavelengths;
    for (int i = 0; i <= kChecks; ++i) wavelengths.push_back(from + (to - from) * i / kChecks);
    return DispersionProblem(model, wavelengths);
}

ModelTable SampleModel(const DispersionModel& model, double from, double to)
{
    if (!(from < to)) return {{RowAt(model, from)}, 0};
    std::priority_queue<Interval> worst;
    NKFileRow previous = RowAt(model, from);
    for (std::size_t i = 1; i < kFirstRows; ++i) {
        const NKFileRow next = RowAt(model, i + 1 == kFirstRows ? to : from * std::pow(to / from, double(i) / (kFirstRows - 1)));
        worst.push(IntervalOf(model, previous, next));
        previous = next;
    }
    std::size_t rows = kFirstRows;
    while (rows < kMaxRows && worst.top().miss > kSplitBelow) {
        const Interval split = worst.top();
        worst.pop();
        const NKFileRow middle = RowAt(model, (split.from.wavelength + split.to.wavelength) / 2);
        worst.push(IntervalOf(model, split.from, middle));
        worst.push(IntervalOf(model, middle, split.to));
        ++rows;
    }
    ModelTable table;
    table.largestDifference = worst.top().miss;
    for (; !worst.empty(); worst.pop()) table.rows.push_back(worst.top().from);
    std::sort(table.rows.begin(), table.rows.end(),
              [](const NKFileRow& a, const NKFileRow& b) { return a.wavelength < b.wavelength; });
    table.rows.push_back(RowAt(model, to));
    return table;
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
