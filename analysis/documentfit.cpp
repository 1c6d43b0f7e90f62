/*
 * Builds the starting point of a thickness fit from the document's workspace, whose columns are
 * indexed from 1: default settings from the reference spectrum and layer thicknesses, a note
 * naming layers held at 0 nm, and the fit input cut to the chosen band. SettleMeasuredUnit then
 * rescales that input's measured values in place once their unit is decided against the starting
 * design.
 */
#include "analysis/documentfit.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "engine/measurement.h"
#include "engine/simulation.h"

namespace lamivex {

FitSettings DefaultFitSettings(const Workspace& ws)
{
    FitSettings settings;
    const Integer rows = ws.CountMaxData;
    const double* T = &ws.Transmittance(1);
    const double* R = &ws.Reflectance(1);
    // A column counts as measured when any finite value in it is nonzero; a negative row count is
    // read as no rows.
    const auto anyNonZero = [rows](const double* column) {
        return std::any_of(column, column + std::max<Integer>(rows, 0), [](double v) { return std::isfinite(v) && v != 0; });
    };
    settings.fitT = anyNonZero(T);
    settings.fitR = anyNonZero(R);
    settings.percent = ws.MeasuredInPercent;
    if (rows > 0) {
        // Guarded by rows > 0 because minmax_element over an empty range returns the end, which
        // must not be dereferenced.
        const auto [low, high] = std::minmax_element(&ws.WavelengthData(1), &ws.WavelengthData(1) + rows);
        settings.bandFrom = *low;
        settings.bandTo = *high;
    }
    for (Integer j = 1; j <= ws.LayerNumber; ++j) {
        // A layer of 0 nm gets bounds [0, 0] and is not varied.
        settings.vary.push_back(ws.LayerThickness(j) > 0);
        settings.lower.push_back(0);
        settings.upper.push_back(2 * ws.LayerThickness(j));
    }
    return settings;
}

std::string HeldZeroLayersNote(const Workspace& ws)
{
    std::string layers;
    for (Integer j = 1; j <= ws.LayerNumber; ++j) {
        if (ws.LayerThickness(j) <= 0) layers += (layers.empty() ? "層 " : "、層 ") + std::to_string(j);
    }
    return layers.empty() ? std::string() : "膜厚 0 nm の" + layers + " は固定しています。";
}

DocumentFitInput FitInputOfDocument(const Workspace& ws, const FitSettings& settings, const DesignFiles& files)
{
    if (ws.CountMaxData <= 0) return {std::nullopt, "参照スペクトルが読み込まれていません。先に参照データを開いてください。"};
    if (const auto problem = MeasuredRowProblem(ws, settings.fitT, settings.fitR)) return {std::nullopt, *problem};
    // With percent set, a measured 85 becomes 0.85.
    const double scale = settings.percent ? 100 : 1;
    std::vector<double> wavelength, T, R;
    for (Integer i = 1; i <= ws.CountMaxData; ++i) {
        // MeasuredRowProblem has already checked every row; only rows inside [bandFrom, bandTo]
        // are kept.
        if (ws.WavelengthData(i) < settings.bandFrom || ws.WavelengthData(i) > settings.bandTo) continue;
        wavelength.push_back(ws.WavelengthData(i));
        T.push_back(ws.Transmittance(i) / scale);
        R.push_back(ws.Reflectance(i) / scale);
    }
    DocumentDesign document = files ? DesignOfDocument(ws, wavelength, files) : DesignOfDocument(ws, wavelength);
    if (!document.design) {
        return {std::nullopt, UnreadableFileMessage(document.unreadableFile)};
    }
    if (const auto problem = FitSettingsProblem(*document.design, wavelength.size(), settings)) {
        return {std::nullopt, *problem};
    }
    FitInput input{std::move(*document.design), std::move(T), std::move(R), {}};
    input.materialNames.resize(input.design.materials.size());
    for (std::size_t j = 0; j < input.design.layers.size(); ++j) {
        // Names are indexed by material, and workspace layers are 1-based, hence j + 1; a material
        // shared by several layers keeps the name of the last such layer.
        input.materialNames[input.design.layers[j].material] = ws.LayerNameOfMaterials(static_cast<Integer>(j) + 1);
    }
    return {std::move(input), {}};
}

MeasuredUnitDecision SettleMeasuredUnit(FitInput& input, bool fitT, bool fitR)
{
    const Spectrum start = Simulate(input.design);
    std::vector<double> measured, design;
    // Pools the T values and then the R values, only for the quantities being fitted, so the
    // decision compares only the columns that take part.
    for (const auto& [used, values, simulated] : {std::tuple{fitT, &input.measuredT, &start.T},
                                                  std::tuple{fitR, &input.measuredR, &start.R}}) {
        if (!used) continue;
        measured.insert(measured.end(), values->begin(), values->end());
        design.insert(design.end(), simulated->begin(), simulated->end());
    }
    const MeasuredUnitDecision decision = DecideMeasuredUnit(measured, design);
    if (decision.percent) {
        // Both columns are divided, even one that is not fitted, so they stay in one unit.
        for (std::vector<double>* values : {&input.measuredT, &input.measuredR}) {
            for (double& v : *values) v /= 100;
        }
    }
    return decision;
}

}  // namespace lamivex
