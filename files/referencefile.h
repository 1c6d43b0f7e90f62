#pragma once

#include "engine/userio.h"
#include "engine/workspace.h"

namespace lamivex {

// Asks for any file and reads it as a measured spectrum (wavelength, transmittance, reflectance
// per line) into WavelengthData, Transmittance, Reflectance and CountMaxData. The separator comes
// from the first line (comma over tab over space); one "//" comment line and one heading line may
// precede the rows. At most 4999 rows are kept; a longer file is cut off with a message and still
// counts as read. On false, shown with a message, no table and no count has changed.
bool OpenDataFile(Workspace& ws, UserIO& io);

}  // namespace lamivex
