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

// A whole number: a Python int or anything that stands for one (a numpy integer), not a bool;
// ValueError naming the argument otherwise.
pybind11::int_ WholeNumber(pybind11::handle value, const std::string& argument);

// A whole number from low to high, as ValueError names it otherwise: "needs a whole number from
// low to high".
long long WholeNumberIn(pybind11::handle value, long long low, long long high, const std::string& argument);

// True or False (a Python or numpy bool); ValueError naming the argument otherwise.
bool Flag(pybind11::handle value, const std::string& argument);

// The ValueError of an argument, as "argument: problem".
[[noreturn]] void BadArgument(const std::string& argument, const std::string& problem);

}  // namespace lamivex::python
