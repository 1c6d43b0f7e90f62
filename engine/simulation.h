#pragma once

#include "engine/userio.h"
#include "engine/workspace.h"

namespace lamivex {

// Computes SimuT and SimuR at Wavelength(1) to Wavelength(CountMax) for the current layer stack on
// the current substrate, reading the substrate's and every layer's optical-constant file afresh.
// A file that cannot be opened is reported and ends the run with the previous results in place.
void NewCalcMultiRT(Workspace& ws, UserIO& io);

}  // namespace lamivex
