/*
 * Converts between numpy and the vectors the bindings compute with. Results move into a heap
 * vector that a capsule frees once numpy releases the array, so numpy reads the vector's buffer
 * with no copy. Arguments pass through checkers that throw ValueError as "argument: problem"
 * through BadArgument before any value is used.
 */
#include "python/arrays.h"

#include <cmath>
#include <utility>

namespace lamivex::python {

namespace py = pybind11;

namespace {

py::capsule Keeper(std::vector<double>* values)
{
    // The capsule owns the vector: its destructor runs when numpy drops the last reference to the
    // array, and only then is the buffer freed.
    return py::capsule(values, [](void* kept) { delete static_cast<std::vector<double>*>(kept); });
}

}  // namespace

py::array_t<double> ArrayOf(std::vector<double>&& values)
{
    // Moving into a heap vector keeps the data pointer stable; a vector on the stack would be
    // freed while the array still pointed at it.
    auto* kept = new std::vector<double>(std::move(values));
    return py::array_t<double>(static_cast<py::ssize_t>(kept->size()), kept->data(), Keeper(kept));
}

py::array_t<double> ArrayOf(std::vector<double>&& values, std::size_t rows, std::size_t columns)
{
    auto* kept = new std::vector<double>(std::move(values));
    const auto r = static_cast<py::ssize_t>(rows);
    const auto c = static_cast<py::ssize_t>(columns);
    // Strides are in bytes: one row steps over columns doubles and one column over a single
    // double, so 2 rows × 3 columns give strides 24 and 8.
    return py::array_t<double>({r, c}, {c * py::ssize_t{sizeof(double)}, py::ssize_t{sizeof(double)}}, kept->data(),
                               Keeper(kept));
}

py::array_t<double> ReadOnlyView(const double* values, std::size_t count, py::handle owner)
{
    py::array_t<double> view(static_cast<py::ssize_t>(count), values, owner);
    // Clearing the writeable flag makes an assignment into the view raise in Python instead of
    // writing into memory that owner holds.
    py::detail::array_proxy(view.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return view;
}

void BadArgument(const std::string& argument, const std::string& problem)
{
    throw py::value_error(argument + ": " + problem);
}

py::int_ WholeNumber(py::handle value, const std::string& argument)
{
    // bool is refused first because Python's bool passes the index check, and True would otherwise
    // count as 1.
    if (!value || PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr())) BadArgument(argument, "needs a whole number");
    // PyNumber_Index returns a new reference, which reinterpret_steal takes over.
    return py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
}

long long WholeNumberIn(py::handle value, long long low, long long high, const std::string& argument)
{
    const std::string range = "needs a whole number from " + std::to_string(low) + " to " + std::to_string(high);
    const py::int_ number = WholeNumber(value, argument);
    int overflow = 0;
    // A value beyond long long sets overflow instead of raising, so 10**30 gets the same range
    // message as any other number out of range.
    const long long whole = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    if (overflow != 0 || whole < low || whole > high) BadArgument(argument, range);
    return whole;
}

bool Flag(py::handle value, const std::string& argument)
{
    const py::module_ numpy = py::module_::import("numpy");
    // numpy.bool_ is not a Python bool, so it needs its own check; integers such as 1 are refused.
    if (!PyBool_Check(value.ptr()) && !py::isinstance(value, numpy.attr("bool_")))
        BadArgument(argument, "needs True or False");
    return value.cast<bool>();
}

std::vector<double> FiniteValues(py::handle values, const std::string& argument)
{
    // ensure with forcecast turns lists and integer arrays into a contiguous double array, and
    // gives a null array when it cannot convert.
    const auto array = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(values);
    if (!array) BadArgument(argument, "needs a sequence of numbers");
    if (array.ndim() != 1) BadArgument(argument, "needs one dimension, not " + std::to_string(array.ndim()));
    const double* first = array.data();
    std::vector<double> result(first, first + array.size());
    for (const double v : result) {
        if (!std::isfinite(v)) BadArgument(argument, "holds a value that is not a finite number");
    }
    return result;
}

std::vector<double> Wavelengths(py::handle values)
{
    std::vector<double> wavelengths = FiniteValues(values, "wavelengths");
    for (const double w : wavelengths) {
        if (w <= 0) BadArgument("wavelengths", "holds a wavelength of 0 nm or less");
    }
    return wavelengths;
}

}  // namespace lamivex::python
