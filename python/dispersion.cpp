/*
 * Binds DispersionModel for Python: the constructor starts from the defaults of a kind and term
 * count, then overwrites each parameter named in its keyword arguments. The parameters property,
 * pickling and the constructor all meet in the same parameter list from DispersionParameters, so a
 * pickled state rebuilds through ModelOf with every check a new model gets. nk checks the model
 * against all the points first, then evaluates it point by point.
 */
#include "python/dispersion.h"

#include <string>
#include <utility>
#include <vector>

#include <pybind11/stl.h>

#include "python/arrays.h"
#include "python/messages.h"

namespace lamivex::python {

namespace py = pybind11;

namespace {

// The model with the given values, the others at their start, as the tools' --parameters set them.
DispersionModel ModelOf(const std::string& keyword, const py::object& terms, const py::kwargs& values)
{
    // An empty result marks a keyword that names no kind; the message lists the five keywords
    // accepted.
    const auto kind = DispersionKindOfKeyword(keyword);
    if (!kind) BadArgument("kind", "needs 'constant', 'cauchy', 'sellmeier', 'tauc-lorentz' or 'drude-lorentz'");
    // None takes the kind's default count; any other value must be a whole number from the kind's
    // minimum to its maximum terms. The count fixes how many parameters there are, so it is
    // settled before the defaults are made.
    const int count = terms.is_none() ? DefaultTerms(*kind)
                                      : static_cast<int>(WholeNumberIn(terms, MinTerms(*kind), MaxTerms(*kind), "terms"));
    DispersionModel model = DefaultDispersionModel(*kind, count);
    const std::vector<DispersionParameter> parameters = DispersionParameters(*kind, count);
    // Each keyword is found by a linear search of the names for this kind and count; its position
    // p is also its index in model.values, so the two must share one order.
    for (const auto [name, value] : values) {
        const std::string parameter = py::str(name);
        std::size_t p = 0;
        while (p < parameters.size() && parameters[p].name != parameter) ++p;
        // An unknown name is refused with every known name joined by ", ", for example "n, k" for
        // a model of those two.
        if (p == parameters.size()) {
            std::string names;
            for (const DispersionParameter& known : parameters) names += (names.empty() ? "" : ", ") + known.name;
            BadArgument(parameter, "the " + keyword + " model has no such parameter; it has " + names);
        }
        // The one value is wrapped in a tuple so FiniteValues checks it as a finite number under
        // the parameter's own name.
        model.values[p] = FiniteValues(py::make_tuple(value), parameter)[0];
    }
    return model;
}

// Each value is read from model.values at its parameter's position, so the dict's keys come in the
// model's order.
py::dict ParametersOf(const DispersionModel& model)
{
    py::dict values;
    const std::vector<DispersionParameter> parameters = DispersionParameters(model.kind, model.terms);
    for (std::size_t p = 0; p < parameters.size(); ++p) values[py::str(parameters[p].name)] = model.values[p];
    return values;
}

// DispersionProblem looks at every point before any is evaluated, so one unphysical point refuses
// the whole call with its message and no arrays.
py::tuple IndexOf(const DispersionModel& model, const py::handle& wavelengths)
{
    const std::vector<double> points = Wavelengths(wavelengths);
    if (const auto problem = DispersionProblem(model, points)) throw ProgramError(*problem);
    std::vector<double> n, k;
    for (const double w : points) {
        const OpticalIndex index = IndexOfModel(model, w);
        n.push_back(index.n);
        k.push_back(index.k);
    }
    return py::make_tuple(ArrayOf(std::move(n)), ArrayOf(std::move(k)));
}

}  // namespace

void BindDispersion(py::module_& module)
{
    py::class_<DispersionModel>(module, "DispersionModel", R"(n and k of a material as a formula of wavelength.

DispersionModel(kind, terms=None, **parameters): kind is 'constant', 'cauchy', 'sellmeier',
'tauc-lorentz' or 'drude-lorentz'; terms the Sellmeier terms or Lorentz oscillators (the
model's default when None); parameters by the names lamivex-characterise --parameters uses
(n, k; A, B, C, Ak, beta, Eb; B1, C1, ...; Eg, A, E0, C, einf; einf, Ep, Gamma, f1, E1, g1, ...),
the others at the start values the tools use. Material.from_model makes a material file of it.)")
        .def(py::init(&ModelOf), py::arg("kind"), py::arg("terms") = py::none())
        .def_property_readonly(
            "kind", [](const DispersionModel& m) { return std::string(DispersionKeyword(m.kind)); }, "The model's keyword.")
        .def_readonly("terms", &DispersionModel::terms, "Sellmeier terms or Lorentz oscillators.")
        .def_property_readonly("parameters", &ParametersOf, "Every parameter's value by name, in the model's order.")
        .def("nk", &IndexOf, py::arg("wavelengths"),
             "(n, k) at the wavelengths (nm), each an array; lamivex.Error with the program's message\n"
             "where the model has no physical index.")
        .def(py::pickle(
            [](const DispersionModel& m) {
                // Keyword, term count and the parameter dict: exactly what the constructor takes.
                return py::make_tuple(std::string(DispersionKeyword(m.kind)), m.terms, ParametersOf(m));
            },
            [](const py::tuple& state) {
                // Any state not of three items is a ValueError; three items go back through
                // ModelOf, so keyword, count and every parameter are checked again.
                if (state.size() != 3) throw py::value_error("not the state of a lamivex.DispersionModel");
                return ModelOf(state[0].cast<std::string>(), state[1], state[2].cast<py::kwargs>());
            }))
        .def("__eq__",
             [](const DispersionModel& a, const DispersionModel& b) {
                 // Values are compared exactly, with no tolerance.
                 return a.kind == b.kind && a.terms == b.terms && a.values == b.values;
             })
        .def("__repr__", [](const DispersionModel& m) { return "<lamivex.DispersionModel " + DispersionDescription(m) + ">"; });
}

}  // namespace lamivex::python
