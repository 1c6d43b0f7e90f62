#include "engine/measurement.h"

#include <algorithm>
#include <cmath>

#include "engine/interpolation.h"
#include "engine/text.h"

namespace lamivex {

bool IsPercentColumn(const double* values, Integer count)
{
    return std::any_of(values, values + std::max<Integer>(count, 0), [](double v) { return v > 1; });
}

bool IsPercentMeasurement(const Workspace& ws)
{
    return IsPercentColumn(&ws.Transmittance(1), ws.CountMaxData) || IsPercentColumn(&ws.Reflectance(1), ws.CountMaxData);
}

double MeasuredUnit(const Workspace& ws) { return ws.MeasuredInPercent ? 100 : 1; }

std::string MeasuredUnitName(const Workspace& ws) { return ws.MeasuredInPercent ? "パーセント" : "割合"; }

std::optional<std::string> MeasuredRowProblem(const Workspace& ws)
{
    for (Integer k = 1; k <= ws.CountMaxData; ++k) {
        const double wavelength = ws.WavelengthData(k), T = ws.Transmittance(k), R = ws.Reflectance(k);
        if (wavelength > 0 && std::isfinite(wavelength) && std::isfinite(T) && std::isfinite(R)) continue;
        return "参照データの " + std::to_string(k) + " 行目(波長 " + NumberText(wavelength) + "、T " + NumberText(T) +
               "、R " + NumberText(R) + ")は使えません。波長は正の数、T と R は数値でなければなりません。";
    }
    return std::nullopt;
}

namespace {

void finish(SpectrumDifference& d)
{
    if (d.difference.empty()) return;
    double sum = 0;
    for (const double v : d.difference) sum += v * v;
    d.rms = std::sqrt(sum / static_cast<double>(d.difference.size()));
}

}  // namespace

SpectrumDifferences SimulatedMinusMeasured(const Workspace& ws)
{
    SpectrumDifferences result;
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
        if (!(shortest <= wavelength && wavelength <= longest)) continue;
        const NK at = LookupNK(simulated, wavelength);
        result.T.wavelength.push_back(wavelength);
        result.T.difference.push_back(at.n - ws.Transmittance(k) / unit);
        result.R.wavelength.push_back(wavelength);
        result.R.difference.push_back(at.k - ws.Reflectance(k) / unit);
    }
    finish(result.T);
    finish(result.R);
    return result;
}

}  // namespace lamivex
