#pragma once

#include "engine/stackkernel.h"
#include "engine/userio.h"
#include "engine/workspace.h"

namespace lamivex {

// Computes SimuT and SimuR at Wavelength(1) to Wavelength(CountMax) for the current layer stack on
// the current substrate, reading the substrate's and the layers' optical-constant files afresh.
// A file that cannot be opened is reported and ends the run with the previous results in place.
void NewCalcMultiRT(Workspace& ws, UserIO& io);

// The same run with a chosen kernel; NewCalcMultiRT takes the best one.
void NewCalcMultiRT(Workspace& ws, UserIO& io, StackKernel kernel);

}  // namespace lamivex
