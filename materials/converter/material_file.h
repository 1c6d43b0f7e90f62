#pragma once
// Turns a database entry into the rows and the text of a material file of the "NK File ver 1.0"
// layout: one ascending table in nm that the material reader can hold, and a comment that says
// where every number came from.

#include <cstddef>
#include <string>
#include <vector>

#include "engine/workspace.h"
#include "files/nkfile.h"
#include "materials/converter/material_source.h"

namespace lamivex::material {

// The wavelengths a material file covers at most, from the extreme ultraviolet to the far
// infrared; data outside are of no use to a thin-film design.
inline constexpr double kShortestWavelength = 10;       // nm
inline constexpr double kLongestWavelength = 1000000;   // nm
// As many rows as the material reader holds.
inline constexpr std::size_t kMaxRows = decltype(Workspace::MaterialWavelength)::capacity;

using NkRow = NKFileRow;

struct MaterialTable {
    std::vector<NkRow> rows;           // ascending wavelength, at most kMaxRows, k >= 0
    std::vector<std::string> howMade;  // one line for n, one for k, then any trimming
};

// Formulas are sampled inside their stated range only; tables keep their own rows, dropping rows
// outside the covered wavelengths and thinning evenly past kMaxRows. k given on other wavelengths
// than n is interpolated linearly and held at its end values. Throws ConversionError when nothing
// is left or a formula fails inside its range.
MaterialTable BuildMaterialTable(const MaterialSource& source);

// The whole file, from its first line to "EOF".
std::string MaterialFileText(const std::string& name, const MaterialSource& source, const MaterialTable& table);

}  // namespace lamivex::material
