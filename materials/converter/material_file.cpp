#include "materials/converter/material_file.h"

#include <algorithm>
#include <cmath>

#include "engine/text.h"

namespace lamivex::material {

namespace {

std::string rangeText(double from, double to) { return NumberText(from) + " - " + NumberText(to) + " nm"; }

std::string coveredRange() { return rangeText(kShortestWavelength, kLongestWavelength); }

// Evenly spaced on a logarithmic scale, so the short wavelengths, where n changes fastest, get as
// many rows per octave as the long ones; rounded to 0.01 nm to keep the file readable.
std::vector<double> logSpaced(double from, double to, size_t count)
{
    std::vector<double> points;
    for (size_t i = 0; i < count; ++i) {
        const double exact = from * std::pow(to / from, static_cast<double>(i) / static_cast<double>(count - 1));
        const double point = std::clamp(std::round(exact * 100) / 100, from, to);
        if (points.empty() || point > points.back()) points.push_back(point);
    }
    return points;
}

// Linear between rows, the end values beyond the ends: the rule the program applies to any table.
double valueAt(const Curve& curve, double wavelength)
{
    const auto& w = curve.wavelength;
    if (wavelength <= w.front()) return curve.value.front();
    if (wavelength >= w.back()) return curve.value.back();
    const size_t hi = static_cast<size_t>(std::upper_bound(w.begin(), w.end(), wavelength) - w.begin());
    const size_t lo = hi - 1;
    return curve.value[lo] + (curve.value[hi] - curve.value[lo]) / (w[hi] - w[lo]) * (wavelength - w[lo]);
}

[[noreturn]] void noDataInRange(const MaterialSource& source, double from, double to)
{
    throw ConversionError(source.fileName + " has no data in " + coveredRange() + " (its n covers " +
                          rangeText(from, to) + ")");
}

// The n column: a formula sampled inside its range, or the tabulated rows that fit. Returns what
// was trimmed from the tabulated rows.
std::vector<std::string> fillN(const MaterialSource& source, MaterialTable& table)
{
    if (const auto* formula = std::get_if<Formula>(&source.n)) {
        const double from = std::max(formula->minWavelength, kShortestWavelength);
        const double to = std::min(formula->maxWavelength, kLongestWavelength);
        if (!(from < to)) noDataInRange(source, formula->minWavelength, formula->maxWavelength);
        const std::vector<double> wavelengths = logSpaced(from, to, kMaxRows);
        for (const double w : wavelengths) {
            const double n = formula->index(w);
            if (std::isnan(n))
                throw ConversionError(source.fileName + ": formula " + std::to_string(formula->number) +
                                      " gives no real refractive index at " + NumberText(w) + " nm");
            table.rows.push_back({w, n, 0});
        }
        table.howMade.push_back("n: " + source.nKind + ", sampled at " + std::to_string(wavelengths.size()) +
                                " wavelengths spaced evenly on a logarithmic scale over " + rangeText(from, to));
        return {};
    }

    const Curve& curve = std::get<Curve>(source.n);
    std::vector<size_t> inside;
    for (size_t i = 0; i < curve.wavelength.size(); ++i)
        if (curve.wavelength[i] >= kShortestWavelength && curve.wavelength[i] <= kLongestWavelength) inside.push_back(i);
    if (inside.empty()) noDataInRange(source, curve.wavelength.front(), curve.wavelength.back());
    std::vector<std::string> trimming;
    if (inside.size() < curve.wavelength.size())
        trimming.push_back(std::to_string(curve.wavelength.size() - inside.size()) + " rows outside " + coveredRange() +
                           " dropped");
    if (inside.size() > kMaxRows) {
        trimming.push_back("thinned evenly from " + std::to_string(inside.size()) + " to " + std::to_string(kMaxRows) +
                           " rows");
        std::vector<size_t> kept;
        for (size_t i = 0; i < kMaxRows; ++i)
            kept.push_back(inside[static_cast<size_t>(std::lround(static_cast<double>(i) * static_cast<double>(inside.size() - 1) /
                                                                  static_cast<double>(kMaxRows - 1)))]);
        inside = std::move(kept);
    }
    for (const size_t i : inside) table.rows.push_back({curve.wavelength[i], curve.value[i], 0});
    table.howMade.push_back("n: " + source.nKind);
    return trimming;
}

void fillK(const MaterialSource& source, MaterialTable& table)
{
    const double first = table.rows.front().wavelength;
    const double last = table.rows.back().wavelength;
    if (!source.hasK) {
        table.howMade.push_back("k: 0 (the source gives no k)");
        return;
    }
    const Curve& k = source.k;
    std::string kLine = "k: " + (source.kBesideN ? std::string("from the same rows")
                                                 : "tabulated k, " + std::to_string(k.wavelength.size()) +
                                                       " rows, linear between rows");
    if (!source.kBesideN) {
        if (k.wavelength.back() < first || k.wavelength.front() > last)
            throw ConversionError(source.fileName + ": its k (" + rangeText(k.wavelength.front(), k.wavelength.back()) +
                                  ") does not overlap its n (" + rangeText(first, last) + ")");
        if (k.wavelength.front() > first || k.wavelength.back() < last)
            kLine += ", held at its end values outside " + rangeText(k.wavelength.front(), k.wavelength.back());
    }
    size_t negative = 0;
    for (NkRow& row : table.rows) {
        row.k = valueAt(k, row.wavelength);
        if (row.k < 0) {
            row.k = 0;  // gain has no place in a coating material; such values are fit noise
            ++negative;
        }
    }
    if (negative > 0) kLine += "; negative k set to 0 at " + std::to_string(negative) + " rows";
    table.howMade.push_back(kLine);
}

// A heading line and continuation lines indented beneath it; an indented line can never read
// as the "EOF" that ends the comment.
void appendSection(std::vector<std::string>& comment, const std::string& heading, const std::vector<std::string>& lines,
                   const std::string& whenEmpty)
{
    comment.push_back(heading + ": " + (lines.empty() ? whenEmpty : lines.front()));
    for (size_t i = 1; i < lines.size(); ++i) comment.push_back("  " + lines[i]);
}

}  // namespace

MaterialTable BuildMaterialTable(const MaterialSource& source)
{
    MaterialTable table;
    const std::vector<std::string> trimming = fillN(source, table);
    fillK(source, table);
    table.howMade.insert(table.howMade.end(), trimming.begin(), trimming.end());
    return table;
}

std::string MaterialFileText(const std::string& name, const MaterialSource& source, const MaterialTable& table)
{
    std::vector<std::string> comment{name + ": optical constants converted by lamivex-material"};
    std::string sourceLine = source.fileName;
    if (!source.fileNotes.empty()) {
        sourceLine += " (";
        for (size_t i = 0; i < source.fileNotes.size(); ++i) sourceLine += (i ? "; " : "") + source.fileNotes[i];
        sourceLine += ")";
    }
    comment.push_back("Source: " + sourceLine);
    appendSection(comment, "Reference", source.references, "none given");
    std::string dois;
    for (const std::string& doi : source.dois) dois += (dois.empty() ? "" : ", ") + doi;
    comment.push_back("DOI: " + (dois.empty() ? std::string("none given") : dois));
    appendSection(comment, "Note", source.comments, "none");
    appendSection(comment, "Data", table.howMade, "");
    comment.push_back("Valid range: " + rangeText(table.rows.front().wavelength, table.rows.back().wavelength));
    return lamivex::MaterialFileText(name, table.rows, comment);
}

}  // namespace lamivex::material
