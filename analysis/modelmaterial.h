#pragma once
// A dispersion model as a material file: rows dense enough that the program's linear interpolation
// between them gives back the model's n and k, and a comment that says which model made them.

#include <optional>
#include <string>
#include <vector>

#include "analysis/dispersion.h"
#include "files/nkfile.h"

namespace lamivex {

// How closely the rows of a written model reproduce it between them, in n and in k.
inline constexpr double kModelMaterialTolerance = 1e-4;

// No material comes near this n or k from the extreme ultraviolet to 1 mm (a metal at 1 mm has
// about 1000); larger values are errors, on which the optical model would overflow.
inline constexpr double kLargestOpticalConstant = 1e6;

struct ModelTable {
    std::vector<NKFileRow> rows;   // ascending wavelength
    double largestDifference = 0;  // of linear interpolation from the model, found between the rows
};

// What keeps the model from a material file over the range, as DispersionProblem says it or as n or
// k beyond kLargestOpticalConstant, at wavelengths spread over it more densely than any file's rows;
// no value for a model that holds.
std::optional<std::string> ModelRangeProblem(const DispersionModel& model, double from, double to);

// The fewest rows from `from` to `to` nm between which interpolation follows the model within
// kModelMaterialTolerance, or, where the material reader's row limit cannot hold that many, the rows
// of that limit that follow it most closely; largestDifference then says how closely. For a model
// that ModelRangeProblem accepts on the range.
ModelTable SampleModel(const DispersionModel& model, double from, double to);

// The material file: the rows, then a comment naming the model, its parameters, the range and how
// closely the rows follow the model, then the further lines given (how the parameters were found).
std::string ModelMaterialFileText(const std::string& name, const DispersionModel& model, const ModelTable& table,
                                  const std::vector<std::string>& further = {});

// Why a name cannot be the name of a new material file, as a message; no value for a good name.
// The material reader must find the file again by that name, and a layer file must hold it.
std::optional<std::string> MaterialNameProblem(const std::string& name);

}  // namespace lamivex
