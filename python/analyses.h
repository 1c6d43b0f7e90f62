#pragma once
// The model and the analyses over a lamivex.Design: simulate, derivatives, fit, colour, tolerance,
// and the measured spectra the fit and the colour compare with.

#include <pybind11/pybind11.h>

namespace lamivex::python {

void BindAnalyses(pybind11::module_& module);

}  // namespace lamivex::python
