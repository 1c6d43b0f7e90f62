#include "python/design.h"

#include <cmath>
#include <utility>

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "cli/batchio.h"
#include "engine/grid.h"
#include "engine/incidence.h"
#include "engine/simulation.h"
#include "files/layerfile.h"
#include "python/arrays.h"
#include "python/messages.h"

namespace lamivex::python {

namespace py = pybind11;

ScriptDesign::ScriptDesign(std::shared_ptr<Materials> materials)
    : materials_(std::move(materials)),
      ws_(std::make_unique<Workspace>(StartWorkspace(materials_->workspace().MaterialsFolder, "")))
{
    ws_->UserMaterialsFolder = materials_->workspace().UserMaterialsFolder;
    // Saved, it shows both curves when the application opens it, as a new document there does.
    ws_->VisiSimuT = true;
    ws_->VisiSimuR = true;
}

ScriptDesign::ScriptDesign(const ScriptDesign& other)
    : materials_(other.materials_), ws_(std::make_unique<Workspace>(*other.ws_))
{
}

ScriptDesign ScriptDesign::Read(const std::filesystem::path& file, std::shared_ptr<Materials> materials)
{
    ScriptDesign design(std::move(materials));
    ScriptIO io({file});
    if (!OpenLayerFile(*design.ws_, io, true)) io.fail();
    io.warn();
    return design;
}

void ScriptDesign::save(const std::filesystem::path& file)
{
    ScriptIO io({}, file);
    if (!DataSave(*ws_, io, true)) io.fail();
    io.warn();
}

ModelDesign ModelDesignOf(const ScriptDesign& script, std::vector<double> wavelength,
                          const std::function<std::string(const std::string&)>& unreadableLayer)
{
    const Workspace& ws = script.workspace();
    Materials& materials = *script.materials();
    ScriptIO io;
    if (!DesignHasSubstrate(ws, io)) io.fail();
    ModelDesign model;
    bool substrateRead = false;
    // A file is used as the analyses use it, whatever its header says; a disagreement is shown.
    DocumentDesign document = DesignOfDocument(ws, std::move(wavelength), [&](const std::string& name, bool substrate) {
        auto contents = materials.contents(name, substrate ? Reader::Substrate : Reader::Material, io);
        if (contents && !contents->mismatchMessage.empty()) io.message(contents->mismatchMessage);
        if (contents && !substrate) model.materialNames.push_back(name);
        if (contents) model.files.push_back(contents);
        substrateRead = substrateRead || (contents && substrate);
        return contents;
    });
    if (!document.design) {
        io.message(substrateRead ? unreadableLayer(document.unreadableFile)
                                 : UnreadableFileMessage(document.unreadableFile));
        io.fail();
    }
    io.warn();
    model.design = std::move(*document.design);
    return model;
}

std::vector<double> SavedGrid(const ScriptDesign& design)
{
    const Workspace& saved = design.workspace();
    Workspace grid;
    ScriptIO io;
    if (!BuildGridByAddition(grid, io, saved.waveMin, saved.waveMax, saved.waveStep,
                             static_cast<double>(kMaxGridPoints)))
        io.fail();
    return {grid.Wavelength.data() + 1, grid.Wavelength.data() + 1 + grid.CountMax};
}

namespace {

// A name the design may use: one the catalogue lists, as the layer editor offers them.
std::string ListedName(const ScriptDesign& design, const py::handle& value, const std::string& argument)
{
    if (!py::isinstance<py::str>(value)) BadArgument(argument, "needs a material name (str)");
    std::string name = value.cast<std::string>();
    if (!design.materials()->listed(name)) BadArgument(argument, "unknown material '" + name + "'");
    return name;
}

double Number(const py::handle& value, const std::string& argument)
{
    double number = 0;
    try {
        number = value.cast<double>();
    } catch (const py::cast_error&) {
        BadArgument(argument, "needs a number");
    }
    if (!std::isfinite(number)) BadArgument(argument, "needs a finite number");
    return number;
}

double Thickness(const py::handle& value, const std::string& argument)
{
    const double thickness = Number(value, argument);
    if (thickness < 0) BadArgument(argument, "needs a thickness of 0 or more");
    return thickness;
}

constexpr std::size_t kMaxLayers = decltype(Workspace::LayerNameOfMaterials)::capacity;

void SetSubstrate(ScriptDesign& d, const py::handle& value)
{
    d.workspace().SubstrateFileName = ListedName(d, value, "substrate");
}

void SetSubstrateThickness(ScriptDesign& d, const py::handle& value)
{
    d.workspace().SubstrateThickness = Thickness(value, "substrate_thickness");
}

void SetAngle(ScriptDesign& d, const py::handle& value)
{
    const double angle = Number(value, "angle");
    if (!IsIncidentAngle(angle)) BadArgument("angle", "needs degrees from 0 to below 90");
    d.workspace().IncidentAngle = angle;
}

void SetPolarisation(ScriptDesign& d, const py::handle& value)
{
    const auto polarisation =
        py::isinstance<py::str>(value) ? PolarisationOfKeyword(value.cast<std::string>()) : std::nullopt;
    if (!polarisation) BadArgument("polarisation", "needs 's', 'p' or 'mean'");
    d.workspace().IncidentPolarisation = *polarisation;
}

void SetLayers(ScriptDesign& d, const py::handle& value)
{
    if (!py::isinstance<py::sequence>(value) || py::isinstance<py::str>(value))
        BadArgument("layers", "needs a sequence of (material, thickness) pairs");
    const auto sequence = py::reinterpret_borrow<py::sequence>(value);
    if (sequence.size() > kMaxLayers) BadArgument("layers", "holds more than 999 layers");
    std::vector<std::pair<std::string, double>> layers;
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        const std::string argument = "layers[" + std::to_string(i) + "]";
        const py::object layer = sequence[i];
        if (!py::isinstance<py::sequence>(layer) || py::isinstance<py::str>(layer) || py::len(layer) != 2)
            BadArgument(argument, "needs a (material, thickness) pair");
        layers.emplace_back(ListedName(d, layer[py::int_(0)], argument), Thickness(layer[py::int_(1)], argument));
    }
    Workspace& ws = d.workspace();
    for (std::size_t j = 1; j <= layers.size(); ++j) {
        ws.LayerNameOfMaterials(j) = layers[j - 1].first;
        ws.LayerThickness(j) = layers[j - 1].second;
    }
    ws.LayerNumber = static_cast<Integer>(layers.size());
}

void SetThicknesses(ScriptDesign& d, const py::handle& value)
{
    Workspace& ws = d.workspace();
    const std::vector<double> thicknesses = FiniteValues(value, "thicknesses");
    if (thicknesses.size() != static_cast<std::size_t>(ws.LayerNumber))
        BadArgument("thicknesses", "needs one thickness for each of the " + std::to_string(ws.LayerNumber) +
                                       " layers, not " + std::to_string(thicknesses.size()));
    for (const double t : thicknesses) {
        if (t < 0) BadArgument("thicknesses", "holds a thickness below 0");
    }
    for (std::size_t j = 1; j <= thicknesses.size(); ++j) ws.LayerThickness(j) = thicknesses[j - 1];
}

void SetRange(ScriptDesign& d, const py::handle& value)
{
    const std::vector<double> range = FiniteValues(value, "range");
    if (range.size() != 3) BadArgument("range", "needs (start, end, step) in nm");
    Workspace& ws = d.workspace();
    ws.waveMin = range[0];
    ws.waveMax = range[1];
    ws.waveStep = range[2];
}

std::shared_ptr<Materials> MaterialsOrDefault(std::shared_ptr<Materials> materials)
{
    return materials ? std::move(materials) : std::make_shared<Materials>(std::nullopt);
}

}  // namespace

void BindDesign(py::module_& module)
{
    py::class_<ScriptDesign>(module, "Design", R"(A design: the layer stack on a substrate, and the light that meets it.

Design(substrate, layers=(), materials=None, substrate_thickness=1.0, specular_back=False,
       angle=0.0, polarisation="mean")

layers is a sequence of (material, thickness in nm) pairs from the air side down to the
substrate; the materials and the substrate are names of the catalogue (materials, or
lamivex.Materials() when None). The other values are those of a new document in the
application: a rough back surface, light along the normal, unpolarised, the range 200 to
1200 nm every 1 nm. Every value can be read and set as an attribute; a bad value raises
ValueError and leaves the design as it was.)")
        .def(py::init([](const py::handle& substrate, const py::handle& layers, std::shared_ptr<Materials> materials,
                         const py::handle& substrateThickness, bool specularBack, const py::handle& angle,
                         const py::handle& polarisation) {
                 ScriptDesign design(MaterialsOrDefault(std::move(materials)));
                 SetSubstrate(design, substrate);
                 SetLayers(design, layers);
                 SetSubstrateThickness(design, substrateThickness);
                 design.workspace().UramenKyomen = specularBack;
                 SetAngle(design, angle);
                 SetPolarisation(design, polarisation);
                 return design;
             }),
             py::arg("substrate"), py::arg("layers") = py::tuple(), py::arg("materials") = py::none(),
             py::arg("substrate_thickness") = 1.0, py::arg("specular_back") = false, py::arg("angle") = 0.0,
             py::arg("polarisation") = "mean")
        .def_property(
            "substrate", [](const ScriptDesign& d) { return d.workspace().SubstrateFileName; }, &SetSubstrate,
            "The substrate's material name; \"\" when a layer file named none.")
        .def_property(
            "substrate_thickness", [](const ScriptDesign& d) { return d.workspace().SubstrateThickness; },
            &SetSubstrateThickness, "The substrate's thickness, mm.")
        .def_property(
            "specular_back", [](const ScriptDesign& d) { return d.workspace().UramenKyomen; },
            [](ScriptDesign& d, bool specular) { d.workspace().UramenKyomen = specular; },
            "True for a polished back surface, which returns and transmits light; False (the default)\n"
            "for a rough one, which does neither.")
        .def_property(
            "angle", [](const ScriptDesign& d) { return d.workspace().IncidentAngle; }, &SetAngle,
            "The angle of incidence in degrees from the normal, 0 to below 90.")
        .def_property(
            "polarisation",
            [](const ScriptDesign& d) { return std::string(PolarisationKeyword(d.workspace().IncidentPolarisation)); },
            &SetPolarisation, "'s', 'p', or 'mean' for unpolarised light (the mean of the two).")
        .def_property(
            "layers",
            [](const ScriptDesign& d) {
                const Workspace& ws = d.workspace();
                py::list layers;
                for (Integer j = 1; j <= ws.LayerNumber; ++j)
                    layers.append(py::make_tuple(ws.LayerNameOfMaterials(j), ws.LayerThickness(j)));
                return layers;
            },
            &SetLayers,
            "The stack from the air side as a list of (material, thickness in nm) pairs, at most 999.\n"
            "The list is a copy: assign a new one to change the stack.")
        .def_property(
            "thicknesses",
            [](const ScriptDesign& d) {
                const Workspace& ws = d.workspace();
                return ArrayOf({ws.LayerThickness.data() + 1, ws.LayerThickness.data() + 1 + ws.LayerNumber});
            },
            &SetThicknesses, "Every layer's thickness in nm from the air side, as an array (a copy).")
        .def_property(
            "range",
            [](const ScriptDesign& d) {
                const Workspace& ws = d.workspace();
                return py::make_tuple(ws.waveMin, ws.waveMax, ws.waveStep);
            },
            &SetRange, "The range a layer file saves: (start, end, step) in nm.")
        .def_property_readonly("materials", &ScriptDesign::materials, "The Materials the names refer to.")
        .def("wavelengths", &SavedGrid,
             "The points of the saved range as lamivex-sim takes them: start, start + step, ... up to\n"
             "end, at most 3000; lamivex.Error with the program's message for a range it refuses.")
        .def("save", &ScriptDesign::save, py::arg("path"),
             "Writes the design as the program saves a layer file (replacing a file only once the new\n"
             "one is complete); lamivex.Error with the program's message when it cannot.")
        .def("copy", [](const ScriptDesign& d) { return ScriptDesign(d); }, "An independent copy.")
        .def("__copy__", [](const ScriptDesign& d) { return ScriptDesign(d); })
        .def("__deepcopy__", [](const ScriptDesign& d, py::dict) { return ScriptDesign(d); }, py::arg("memo"))
        .def("__repr__", [](const ScriptDesign& d) {
            const Workspace& ws = d.workspace();
            return "<lamivex.Design of " + std::to_string(ws.LayerNumber) + " layers on " + ws.SubstrateFileName + ">";
        });

    module.def(
        "read_layer_file",
        [](const std::filesystem::path& path, std::shared_ptr<Materials> materials) {
            return ScriptDesign::Read(path, MaterialsOrDefault(std::move(materials)));
        },
        py::arg("path"), py::arg("materials") = py::none(),
        "The design of a layer file, read by the program's own reader; its materials are names of\n"
        "materials (lamivex.Materials() when None). lamivex.Error with the program's message when\n"
        "it refuses the file.");
}

}  // namespace lamivex::python
