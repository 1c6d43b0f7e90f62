#pragma once
// numpy arrays in and out: results handed over without copying, arguments checked before any use.

#include <cstddef>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

namespace lamivex::python {

// The values themselves, moved into the array's keeping; with two dimensions, rows × columns in
// row order.
pybind11::array_t<double> ArrayOf(std::vector<double>&& values);
pybind11::array_t<double> ArrayOf(std::vector<double>&& values, std::size_t rows, std::size_t columns);

// A read-only view of count values that owner keeps alive.
pybind11::array_t<double> ReadOnlyView(const double* values, std::size_t count, pybind11::handle owner);

// A one-dimensional sequence of finite numbers (any numeric array or Python sequence) as doubles;
// ValueError naming the argument otherwise.
std::vector<double> FiniteValues(pybind11::handle values, const std::string& argument);

// Wavelengths in nm: finite and above 0.
std::vector<double> Wavelengths(pybind11::handle values);

// The ValueError of an argument, as "argument: problem".
[[noreturn]] void BadArgument(const std::string& argument, const std::string& problem);

}  // namespace lamivex::python
