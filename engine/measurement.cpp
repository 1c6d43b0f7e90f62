/*
 * Works out whether the measured T and R columns are fractions or percent, checks the measured
 * rows, and forms simulated-minus-measured differences. DecideMeasuredUnit(ws) writes
 * MeasuredInPercent, MeasuredUnitWhy and MeasuredLargest into the workspace. MeasuredUnit,
 * MeasuredUnitName and SimulatedMinusMeasured then read those fields, so that call has to come
 * first for them to agree. Both interpolations reuse LookupNK, with the simulated T and R placed
 * where a table's n and k would go.
 */
#include "engine/measurement.h"

#include <algorithm>
#include <cmath>

#include "engine/interpolation.h"
#include "engine/text.h"

namespace lamivex {

MeasuredUnitDecision DecideMeasuredUnit(const std::vector<double>& measured, const std::vector<double>& design)
{
    MeasuredUnitDecision decision;
    for (const double v : measured) {
        // largest starts at 0, so empty or all-negative input leaves it 0, and NaN or infinite
        // values never raise it.
        if (std::isfinite(v)) decision.largest = std::max(decision.largest, v);
    }
    // One value such as 37.2 settles it as percent, and the design is then never consulted.
    if (decision.largest > kLargestFraction) {
        decision.percent = true;
        decision.basis = MeasuredUnitBasis::LargeValues;
        return decision;
    }
    double asFractions = 0, asPercent = 0;
    bool compared = false;
    // Pairs by index over the shorter vector, so a NaN design entry (no simulated value there)
    // drops that pair.
    for (std::size_t i = 0; i < design.size() && i < measured.size(); ++i) {
        if (!std::isfinite(measured[i]) || !std::isfinite(design[i])) continue;
        asFractions += std::pow(measured[i] - design[i], 2);
        // Example: measured 0.8 against design 0.008 gives asFractions ≈ 0.63 and asPercent = 0,
        // so percent wins.
        asPercent += std::pow(measured[i] / 100 - design[i], 2);
        compared = true;
    }
    // Nothing comparable keeps percent false and basis NoDesign, with largest as found.
    if (!compared) return decision;
    decision.basis = MeasuredUnitBasis::NearerDesign;
    // A tie falls to fractions.
    decision.percent = asPercent < asFractions;
    return decision;
}

std::string MeasuredUnitLine(const MeasuredUnitDecision& decision)
{
    const std::string unit = decision.percent ? "percent" : "fraction";
    const std::string values = "values up to " + NumberText(decision.largest);
    switch (decision.basis) {
    case MeasuredUnitBasis::Given: return unit + " (as given)";
    case MeasuredUnitBasis::LargeValues: return unit + " (" + values + ", above " + NumberText(kLargestFraction) + ")";
    case MeasuredUnitBasis::NearerDesign: return unit + " (" + values + ", nearer the design)";
    case MeasuredUnitBasis::NoDesign: break;
    }
    return unit + " (" + values + ", no design to compare)";
}

void DecideMeasuredUnit(Workspace& ws)
{
    std::vector<double> measured, design;
    // A negative row count is read as no rows.
    const Integer rows = std::max<Integer>(ws.CountMaxData, 0);
    const bool simulated = ws.CountMax > 0;
    // Design entries interleave T then R per row, in the same order as measured, so the two
    // vectors pair up index by index.
    const NKTable spectrum{ws.Wavelength.data(), ws.SimuT.data(), ws.SimuR.data(), ws.CountMax};
    const double first = simulated ? ws.Wavelength(1) : 0;
    const double last = simulated ? ws.Wavelength(static_cast<std::size_t>(ws.CountMax)) : 0;
    for (Integer k = 1; k <= rows; ++k) {
        const double wavelength = ws.WavelengthData(k);
        measured.push_back(ws.Transmittance(k));
        measured.push_back(ws.Reflectance(k));
        // Outside the simulated range LookupNK would return the end value held constant, so those
        // points become NaN and are left out instead.
        const bool inside = simulated && std::min(first, last) <= wavelength && wavelength <= std::max(first, last);
        const NK at = inside ? LookupNK(spectrum, wavelength) : NK{NAN, NAN};
        design.push_back(at.n);
        design.push_back(at.k);
    }
    // With no simulation, only the large-value rule can choose percent.
    const MeasuredUnitDecision decision = DecideMeasuredUnit(measured, simulated ? design : std::vector<double>{});
    ws.MeasuredInPercent = decision.percent;
    ws.MeasuredUnitWhy = decision.basis;
    ws.MeasuredLargest = decision.largest;
}

// Measured values are divided by this to become fractions.
double MeasuredUnit(const Workspace& ws) { return ws.MeasuredInPercent ? 100 : 1; }

std::string MeasuredUnitName(const Workspace& ws)
{
    const std::string unit = ws.MeasuredInPercent ? "パーセント" : "割合";
    const std::string values = "最大値 " + NumberText(ws.MeasuredLargest);
    switch (ws.MeasuredUnitWhy) {
    case MeasuredUnitBasis::Given: return unit + "(指定による)";
    case MeasuredUnitBasis::LargeValues: return unit + "(" + values + "、" + NumberText(kLargestFraction) + " を超える)";
    case MeasuredUnitBasis::NearerDesign: return unit + "(" + values + "、設計のスペクトルに近い方)";
    case MeasuredUnitBasis::NoDesign: break;
    }
    return unit + "(" + values + "、比べる設計なし)";
}

namespace {

// A measured cell as the file wrote it, "nan" and "inf" too.
std::string CellText(double v)
{
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    return NumberText(v);
}

}  // namespace

std::optional<std::string> MeasuredRowProblem(const Workspace& ws, bool usesT, bool usesR)
{
    for (Integer k = 1; k <= ws.CountMaxData; ++k) {
        const double wavelength = ws.WavelengthData(k), T = ws.Transmittance(k), R = ws.Reflectance(k);
        // wavelength > 0 is false for NaN, and isfinite rules out infinities. A column that is not
        // used may hold anything.
        if (wavelength > 0 && std::isfinite(wavelength) && (!usesT || std::isfinite(T)) && (!usesR || std::isfinite(R)))
            continue;
        return "参照データの " + std::to_string(k) + " 行目(波長 " + CellText(wavelength) + "、T " + CellText(T) +
               "、R " + CellText(R) + ")は使えません。波長は正の数、T と R は数値でなければなりません。";
    }
    return std::nullopt;
}

namespace {

void finish(SpectrumDifference& d)
{
    // With no differences rms stays 0.
    if (d.difference.empty()) return;
    double sum = 0;
    for (const double v : d.difference) sum += v * v;
    d.rms = std::sqrt(sum / static_cast<double>(d.difference.size()));
}

}  // namespace

SpectrumDifferences SimulatedMinusMeasured(const Workspace& ws)
{
    SpectrumDifferences result;
    // The defaults check both columns, so one bad T or R anywhere empties both results.
    if (ws.CountMax < 1 || ws.CountMaxData < 1 || MeasuredRowProblem(ws)) return result;
    // The simulated table read like an optical-constant table: T in the place of n, R of k.
    const NKTable simulated{ws.Wavelength.data(), ws.SimuT.data(), ws.SimuR.data(), ws.CountMax};
    const double first = ws.Wavelength(1);
    const double last = ws.Wavelength(static_cast<std::size_t>(ws.CountMax));
    const double shortest = std::min(first, last);
    const double longest = std::max(first, last);
    const double unit = MeasuredUnit(ws);
    for (std::size_t k = 1; k <= static_cast<std::size_t>(ws.CountMaxData); ++k) {
        const double wavelength = ws.WavelengthData(k);
        // Measured points outside the simulated range are skipped, which keeps LookupNK from
        // extrapolating flat values.
        if (!(shortest <= wavelength && wavelength <= longest)) continue;
        const NK at = LookupNK(simulated, wavelength);
        result.T.wavelength.push_back(wavelength);
        // Example: simulated T 0.92 against measured 91.5 in percent gives 0.92 − 0.915 = 0.005.
        result.T.difference.push_back(at.n - ws.Transmittance(k) / unit);
        result.R.wavelength.push_back(wavelength);
        result.R.difference.push_back(at.k - ws.Reflectance(k) / unit);
    }
    finish(result.T);
    finish(result.R);
    return result;
}

}  // namespace lamivex
