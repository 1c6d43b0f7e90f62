/*
 * Briefly takes the GIL to raise any pending signal's exception.
 */
#include "python/interrupt.h"

namespace lamivex::python {

void RaiseOnSignal()
{
    pybind11::gil_scoped_acquire locked;
    if (PyErr_CheckSignals() != 0) throw pybind11::error_already_set();
}

}  // namespace lamivex::python
