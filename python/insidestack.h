#pragma once
// Inside the stack for scripts: amplitudes with their phase, group delay and dispersion, the field,
// the admittance and the index profile against depth, and T and R over angles and wavelengths.

#include <pybind11/pybind11.h>

namespace lamivex::python {

void BindInsideStack(pybind11::module_& module);

}  // namespace lamivex::python
