#pragma once
// lamivex.DispersionModel: n and k as a formula of wavelength, as lamivex-material --model and
// lamivex-characterise take it.

#include <pybind11/pybind11.h>

#include "analysis/dispersion.h"
#include "python/initialised.h"

namespace lamivex::python {

void BindDispersion(pybind11::module_& module);

}  // namespace lamivex::python

LAMIVEX_REFUSE_UNINITIALISED(lamivex::DispersionModel)
