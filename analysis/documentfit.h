#pragma once
// The thickness fit of the document's own design against its reference spectrum: what the fit
// window and the batch fitter both start from.

#include <optional>
#include <string>

#include "analysis/thicknessfit.h"
#include "engine/simulation.h"
#include "engine/measurement.h"
#include "engine/workspace.h"

namespace lamivex {

// Every layer of some thickness varied between 0 and twice it (a layer of 0 nm held, since its
// bounds leave it no room), the whole measured range, each quantity whose measured column is not
// all zero, the measured values in the unit decided for the reference spectrum.
FitSettings DefaultFitSettings(const Workspace& ws);

// "膜厚 0 nm の層 2、層 5 は固定しています。" for the layers that the defaults hold; empty when none.
std::string HeldZeroLayersNote(const Workspace& ws);

struct DocumentFitInput {
    std::optional<FitInput> input;
    std::string message;  // without an input: why there is none
};

// The design on the measured points inside the band (the substrate's and the layers' files read
// afresh, or taken from files when given; the document left alone) and the measured values there
// as fractions. A message instead when a measured row is unusable, whether inside the band or not.
DocumentFitInput FitInputOfDocument(const Workspace& ws, const FitSettings& settings, const DesignFiles& files = {});

// The unit of the input's measured values, read as they stand (an input made for fractions),
// decided from the columns that take part against the design's spectrum at the start; the values
// are brought to fractions when they are percent.
MeasuredUnitDecision SettleMeasuredUnit(FitInput& input, bool fitT, bool fitR);

}  // namespace lamivex
