/*
 * Binds the Design class and read_layer_file to Python. A ScriptDesign holds the design's values
 * and a shared Materials; DocumentOf writes those values into the Workspace that the Materials
 * owns, so the program's reader, writer and model builder can work on it, and ScriptDesignOf reads
 * a Workspace back into a ScriptDesign. Each setter checks its Python value and throws ValueError
 * before it assigns, so a failed set leaves the design unchanged. Pickling carries the substrate
 * and layer files, and unpickling checks thickness, angle, polarisation and range again through
 * their setters.
 */
#include "python/design.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "cli/batchio.h"
#include "engine/grid.h"
#include "engine/incidence.h"
#include "engine/simulation.h"
#include "engine/text.h"
#include "files/layerfile.h"
#include "python/arrays.h"
#include "python/messages.h"

namespace lamivex::python {

namespace py = pybind11;

ScriptDesign ScriptDesign::Read(const std::filesystem::path& file, std::shared_ptr<Materials> materials)
{
    // A file without some section reads as it would into a new document of the application.
    Workspace& ws = DocumentOf(ScriptDesign(materials));
    // DocumentOf on a fresh ScriptDesign first resets the shared Workspace, so the reader starts
    // from that design's values and not from whatever was last written there.
    ScriptIO io({file});
    // When OpenLayerFile refuses the file, io.fail ends the call with the program's message.
    if (!OpenLayerFile(ws, io, true)) io.fail();
    io.warn();
    return ScriptDesignOf(ws, materials);
}

void ScriptDesign::save(const std::filesystem::path& file) const
{
    ScriptIO io({}, file);
    // The design is written out through the shared Workspace, so saving replaces whatever that
    // document held before.
    if (!DataSave(DocumentOf(*this), io, true)) io.fail();
    io.warn();
}

Workspace& DocumentOf(const ScriptDesign& design)
{
    // Every ScriptDesign writes into the one Workspace its Materials owns, so designs that share a
    // Materials share it too. The returned reference holds only the design written last, and
    // callers must use it before another design is written.
    Workspace& ws = design.materials->document();
    ws.SubstrateFileName = design.substrate;
    ws.SubstrateThickness = design.substrateThickness;
    ws.UramenKyomen = design.specularBack;
    ws.IncidentAngle = design.angle;
    ws.IncidentPolarisation = design.polarisation;
    // The Workspace counts layers from 1: design.layers[0] goes to layer 1, the one nearest the
    // air.
    for (std::size_t j = 1; j <= design.layers.size(); ++j) {
        ws.LayerNameOfMaterials(j) = design.layers[j - 1].first;
        ws.LayerThickness(j) = design.layers[j - 1].second;
    }
    // Entries above the new LayerNumber are not cleared.
    ws.LayerNumber = static_cast<Integer>(design.layers.size());
    ws.waveMin = design.waveMin;
    ws.waveMax = design.waveMax;
    ws.waveStep = design.waveStep;
    ws.VisiSimuT = design.showT;
    ws.VisiSimuR = design.showR;
    // The data count and the file names are reset so that nothing from an earlier document travels
    // with this design.
    ws.CountMaxData = 0;
    ws.FileName.clear();
    ws.LayerFileName.clear();
    return ws;
}

ScriptDesign ScriptDesignOf(const Workspace& ws, std::shared_ptr<Materials> materials)
{
    ScriptDesign design(std::move(materials));
    design.substrate = ws.SubstrateFileName;
    design.substrateThickness = ws.SubstrateThickness;
    design.specularBack = ws.UramenKyomen;
    design.angle = ws.IncidentAngle;
    design.polarisation = ws.IncidentPolarisation;
    // Workspace layer j becomes layers[j - 1], keeping the air-side-first order.
    for (Integer j = 1; j <= ws.LayerNumber; ++j) design.layers.emplace_back(ws.LayerNameOfMaterials(j), ws.LayerThickness(j));
    design.waveMin = ws.waveMin;
    design.waveMax = ws.waveMax;
    design.waveStep = ws.waveStep;
    design.showT = ws.VisiSimuT;
    design.showR = ws.VisiSimuR;
    return design;
}

DesignFiles FilesOf(const ScriptDesign& design, UserIO& io)
{
    // The lambda copies the shared_ptr, keeping the Materials alive as long as the function, but
    // it holds io by reference, so the function must not outlive io.
    return [materials = design.materials, &io](const std::string& name, bool substrate) {
        return materials->contents(name, substrate ? Reader::Substrate : Reader::Material, io);
    };
}

ModelDesign ModelDesignOf(const ScriptDesign& script, std::vector<double> wavelength,
                          const std::function<std::string(const std::string&)>& unreadableLayer)
{
    const Workspace& ws = DocumentOf(script);
    ScriptIO io;
    // Without a substrate, fail ends the call before any file is read.
    if (!DesignHasSubstrate(ws, io)) io.fail();
    ModelDesign model;
    bool substrateRead = false;
    // Reading a file sets the document's folders again, to the same values, as it goes.
    const DesignFiles files = FilesOf(script, io);
    DocumentDesign document =
        DesignOfDocument(ws, std::move(wavelength), [&](const std::string& name, bool substrate) {
            auto contents = files(name, substrate);
            // A substrate's name stays out of materialNames, but its contents still go into files.
            if (contents && !substrate) model.materialNames.push_back(name);
            if (contents) model.files.push_back(contents);
            substrateRead = substrateRead || (contents && substrate);
            return contents;
        });
    if (!document.design) {
        // Once the substrate has been read, a file that fails must belong to a layer, so
        // unreadableLayer words the message; before that, the general unreadable-file message is
        // used.
        io.message(substrateRead ? unreadableLayer(document.unreadableFile)
                                 : UnreadableFileMessage(document.unreadableFile));
        io.fail();
    }
    model.design = std::move(*document.design);
    return model;
}

std::vector<double> SavedGrid(const ScriptDesign& design)
{
    // The grid is built in this thread's own document, not in the design's Workspace, so the
    // shared document is left untouched.
    Workspace& grid = ThreadDocument();
    ScriptIO io;
    // The points run start, start + step, and so on up to end, at most kMaxGridPoints of them; a
    // range the builder refuses ends in fail.
    if (!BuildGridByAddition(grid, io, design.waveMin, design.waveMax, design.waveStep,
                             static_cast<double>(kMaxGridPoints)))
        io.fail();
    // Wavelength counts from 1: elements 1 to CountMax hold the points, so with CountMax 3 the
    // copy takes elements 1, 2 and 3.
    return {grid.Wavelength.data() + 1, grid.Wavelength.data() + 1 + grid.CountMax};
}

namespace {

// A name the design may use: one the catalogue lists, as the layer editor offers them.
std::string ListedName(const ScriptDesign& design, const py::handle& value, const std::string& argument)
{
    if (!py::isinstance<py::str>(value)) BadArgument(argument, "needs a material name (str)");
    std::string name = value.cast<std::string>();
    // Only names the catalogue lists pass, so a mistyped name fails here and not later, when a
    // file would be read.
    if (!design.materials->listed(name)) BadArgument(argument, "unknown material '" + name + "'");
    return name;
}

double Number(const py::handle& value, const std::string& argument)
{
    double number = 0;
    try {
        // A value that pybind11 cannot convert to double throws cast_error, which becomes the
        // argument's ValueError. NaN and infinities do convert, so they are checked after the
        // cast.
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

// The layer limit follows the capacity of the Workspace array, so a design can never hold more
// layers than the document can.
constexpr std::size_t kMaxLayers = decltype(Workspace::LayerNameOfMaterials)::capacity;

void SetSubstrate(ScriptDesign& d, const py::handle& value) { d.substrate = ListedName(d, value, "substrate"); }

void SetSubstrateThickness(ScriptDesign& d, const py::handle& value)
{
    d.substrateThickness = Thickness(value, "substrate_thickness");
}

void SetAngle(ScriptDesign& d, const py::handle& value)
{
    const double angle = Number(value, "angle");
    if (!IsIncidentAngle(angle)) BadArgument("angle", "needs degrees from 0 to below 90");
    d.angle = angle;
}

void SetPolarisation(ScriptDesign& d, const py::handle& value)
{
    const auto polarisation =
        py::isinstance<py::str>(value) ? PolarisationOfKeyword(value.cast<std::string>()) : std::nullopt;
    if (!polarisation) BadArgument("polarisation", "needs 's', 'p' or 'mean'");
    d.polarisation = *polarisation;
}

void SetLayers(ScriptDesign& d, const py::handle& value)
{
    // A str is itself a sequence, so it is refused explicitly; otherwise a material name would be
    // read character by character.
    if (!py::isinstance<py::sequence>(value) || py::isinstance<py::str>(value))
        BadArgument("layers", "needs a sequence of (material, thickness) pairs");
    const auto sequence = py::reinterpret_borrow<py::sequence>(value);
    if (sequence.size() > kMaxLayers) BadArgument("layers", "holds more than 999 layers");
    // The layers are built in a local vector that replaces d.layers only after every pair passes,
    // so one bad pair leaves the stack unchanged.
    std::vector<std::pair<std::string, double>> layers;
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        const std::string argument = "layers[" + std::to_string(i) + "]";
        const py::object layer = sequence[i];
        if (!py::isinstance<py::sequence>(layer) || py::isinstance<py::str>(layer) || py::len(layer) != 2)
            BadArgument(argument, "needs a (material, thickness) pair");
        // Indexing goes through Python item access, so any two-item sequence works, lists as well
        // as tuples.
        layers.emplace_back(ListedName(d, layer[py::int_(0)], argument), Thickness(layer[py::int_(1)], argument));
    }
    d.layers = std::move(layers);
}

void SetThicknesses(ScriptDesign& d, const py::handle& value)
{
    const std::vector<double> thicknesses = FiniteValues(value, "thicknesses");
    // Every value is checked before any is assigned, and the count must match the stack: two
    // layers given three thicknesses raise and change nothing.
    if (thicknesses.size() != d.layers.size())
        BadArgument("thicknesses", "needs one thickness for each of the " + std::to_string(d.layers.size()) +
                                       " layers, not " + std::to_string(thicknesses.size()));
    for (const double t : thicknesses) {
        if (t < 0) BadArgument("thicknesses", "holds a thickness below 0");
    }
    for (std::size_t j = 0; j < thicknesses.size(); ++j) d.layers[j].second = thicknesses[j];
}

void SetRange(ScriptDesign& d, const py::handle& value)
{
    const std::vector<double> range = FiniteValues(value, "range");
    // Start, end and step are not checked against one another here; BuildGridByAddition in
    // SavedGrid refuses a range it cannot use.
    if (range.size() != 3) BadArgument("range", "needs (start, end, step) in nm");
    d.waveMin = range[0];
    d.waveMax = range[1];
    d.waveStep = range[2];
}

std::shared_ptr<Materials> MaterialsOrDefault(std::shared_ptr<Materials> materials)
{
    // None from Python arrives as a null shared_ptr, which is replaced by Materials built from
    // nullopt.
    return materials ? std::move(materials) : std::make_shared<Materials>(std::nullopt);
}

py::tuple LayersOf(const ScriptDesign& d)
{
    py::tuple layers(d.layers.size());
    for (std::size_t j = 0; j < d.layers.size(); ++j) layers[j] = py::make_tuple(d.layers[j].first, d.layers[j].second);
    return layers;
}

bool operator==(const ScriptDesign& a, const ScriptDesign& b)
{
    // materials is left out of the comparison, so designs with equal values compare equal even
    // when their catalogues differ.
    return a.substrate == b.substrate && a.substrateThickness == b.substrateThickness &&
           a.specularBack == b.specularBack && a.angle == b.angle && a.polarisation == b.polarisation &&
           a.layers == b.layers && a.waveMin == b.waveMin && a.waveMax == b.waveMax && a.waveStep == b.waveStep &&
           a.showT == b.showT && a.showR == b.showR;
}

// A design travels with the files of its substrate and layers as they are now, so that another
// process, without the folders, computes what this one would. A file that cannot be read stays
// behind, and the design there says so when it is used, as here.
py::tuple DesignState(const ScriptDesign& d)
{
    // The substrate comes first, then each layer material once: a stack of A, B, A carries
    // substrate, A, B.
    std::vector<std::string> names{d.substrate};
    for (const auto& layer : d.layers) {
        if (std::find(names.begin(), names.end(), layer.first) == names.end()) names.push_back(layer.first);
    }
    std::vector<Material> carried;
    for (const std::string& name : names) {
        // Unlisted names are skipped, and the catch drops files that fail to read, so pickling
        // itself never raises for them.
        if (!d.materials->listed(name)) continue;
        try {
            carried.push_back(d.materials->material(name));
        } catch (const ProgramError&) {
        }
    }
    // The state has ten entries in a fixed order that DesignOfState reads back by the same
    // indices, so the two must change together.
    return py::make_tuple(d.substrate, d.substrateThickness, d.specularBack, d.angle,
                          std::string(PolarisationKeyword(d.polarisation)), d.layers,
                          py::make_tuple(d.waveMin, d.waveMax, d.waveStep), d.showT, d.showR, carried);
}

ScriptDesign DesignOfState(const py::tuple& state)
{
    if (state.size() != 10) throw py::value_error("not the state of a lamivex.Design");
    // The carried files become the new design's Materials, so the unpickled design reads no
    // folders.
    ScriptDesign d(std::make_shared<Materials>(state[9].cast<std::vector<Material>>()));
    d.substrate = state[0].cast<std::string>();
    // Thickness, angle, polarisation and range are checked again by their setters; substrate,
    // layers and the two flags are taken as stored.
    SetSubstrateThickness(d, state[1]);
    d.specularBack = state[2].cast<bool>();
    SetAngle(d, state[3]);
    SetPolarisation(d, state[4]);
    d.layers = state[5].cast<std::vector<std::pair<std::string, double>>>();
    SetRange(d, state[6]);
    d.showT = state[7].cast<bool>();
    d.showR = state[8].cast<bool>();
    return d;
}

}  // namespace

void BindDesign(py::module_& module)
{
    py::class_<ScriptDesign>(module, "Design", R"(A design: the layer stack on a substrate, and the light that meets it.

Design(substrate, layers=(), materials=None, substrate_thickness=1.0, specular_back=False,
       angle=0.0, polarisation="mean")

layers is a sequence of (material, thickness in nm) pairs from the air side down to the
substrate: the first layer is the one the light meets first. The materials and the substrate
are names of the catalogue (materials, or lamivex.Materials() when None). The other values are
those of a new document in the application: a rough back surface, light along the normal,
unpolarised, the range 200 to 1200 nm every 1 nm. Every value can be read and set as an
attribute; a bad value raises ValueError and leaves the design as it was.

A design is small: making or copying one costs microseconds. Pickled, it carries the files of
its substrate and layers, so another process (multiprocessing, concurrent.futures, a cluster)
computes with the same optical constants without the Materials folders.)")
        .def(py::init([](const py::handle& substrate, const py::handle& layers, std::shared_ptr<Materials> materials,
                         const py::handle& substrateThickness, bool specularBack, const py::handle& angle,
                         const py::handle& polarisation) {
                 ScriptDesign design(MaterialsOrDefault(std::move(materials)));
                 // The design is a local object, so any setter that throws discards it whole. With
                 // several bad arguments, the substrate's error is raised first.
                 SetSubstrate(design, substrate);
                 SetLayers(design, layers);
                 SetSubstrateThickness(design, substrateThickness);
                 design.specularBack = specularBack;
                 SetAngle(design, angle);
                 SetPolarisation(design, polarisation);
                 return design;
             }),
             py::arg("substrate"), py::arg("layers") = py::tuple(), py::arg("materials") = py::none(),
             py::arg("substrate_thickness") = 1.0, py::arg("specular_back") = false, py::arg("angle") = 0.0,
             py::arg("polarisation") = "mean")
        .def_property(
            "substrate", [](const ScriptDesign& d) { return d.substrate; }, &SetSubstrate,
            "The substrate's material name; \"\" when a layer file named none.")
        .def_property(
            "substrate_thickness", [](const ScriptDesign& d) { return d.substrateThickness; }, &SetSubstrateThickness,
            "The substrate's thickness, mm.")
        .def_property(
            "specular_back", [](const ScriptDesign& d) { return d.specularBack; },
            [](ScriptDesign& d, bool specular) { d.specularBack = specular; },
            "True for a polished back surface, which returns and transmits light; False (the default)\n"
            "for a rough one, which does neither.")
        .def_property(
            "angle", [](const ScriptDesign& d) { return d.angle; }, &SetAngle,
            "The angle of incidence in degrees from the normal, 0 to below 90.")
        .def_property(
            "polarisation", [](const ScriptDesign& d) { return std::string(PolarisationKeyword(d.polarisation)); },
            &SetPolarisation, "'s', 'p', or 'mean' for unpolarised light (the mean of the two).")
        .def_property("layers", &LayersOf, &SetLayers,
                      "The stack from the air side as a tuple of (material, thickness in nm) pairs, at most 999.\n"
                      "Tuples cannot be changed in place: assign a new sequence to change the stack.")
        .def_property(
            "thicknesses",
            [](const ScriptDesign& d) {
                // A fresh vector is built on each read, so writing into the array leaves the
                // layers unchanged; assign thicknesses to change them.
                std::vector<double> thicknesses;
                for (const auto& layer : d.layers) thicknesses.push_back(layer.second);
                return ArrayOf(std::move(thicknesses));
            },
            &SetThicknesses, "Every layer's thickness in nm from the air side, as an array (a copy).")
        .def_property(
            "range", [](const ScriptDesign& d) { return py::make_tuple(d.waveMin, d.waveMax, d.waveStep); }, &SetRange,
            "The range a layer file saves: (start, end, step) in nm.")
        .def_property_readonly(
            "materials", [](const ScriptDesign& d) { return d.materials; },
            "The Materials the names refer to; after unpickling, the materials the design carried.")
        .def("wavelengths", &SavedGrid,
             "The points of the saved range as lamivex-sim takes them: start, start + step, ... up to\n"
             "end, at most 3000; lamivex.Error with the program's message for a range it refuses.")
        .def("save", &ScriptDesign::save, py::arg("path"),
             "Writes the design as the program saves a layer file (replacing a file only once the new\n"
             "one is complete); lamivex.Error with the program's message when it cannot.")
        .def("copy", [](const ScriptDesign& d) { return d; }, "An independent copy, sharing the Materials.")
        .def("__copy__", [](const ScriptDesign& d) { return d; })
        .def("__deepcopy__", [](const ScriptDesign& d, py::dict) { return d; }, py::arg("memo"))
        .def("__eq__", [](const ScriptDesign& a, const ScriptDesign& b) { return a == b; })
        .def(py::pickle(&DesignState, &DesignOfState))
        .def("__repr__", [](const ScriptDesign& d) {
            std::string layers;
            for (const auto& [material, thickness] : d.layers) {
                if (!layers.empty()) layers += ", ";
                // The length check comes after the separator, so once the text passes 60
                // characters the next layer is replaced by "..." and the list ends in ", ...".
                if (layers.size() > 60) {
                    layers += "...";
                    break;
                }
                layers += material + " " + NumberText(thickness);
            }
            // An empty substrate name, which a layer file naming no substrate leaves, is shown as
            // "no substrate".
            return "<lamivex.Design of " + std::to_string(d.layers.size()) + " layers [" + layers + "] on " +
                   (d.substrate.empty() ? std::string("no substrate") : d.substrate) + ">";
        });

    module.def(
        "read_layer_file",
        [](const std::filesystem::path& path, std::shared_ptr<Materials> materials) {
            // A None materials argument becomes the default Materials before the file is read.
            return ScriptDesign::Read(path, MaterialsOrDefault(std::move(materials)));
        },
        py::arg("path"), py::arg("materials") = py::none(),
        "The design of a layer file, read by the program's own reader; its materials are names of\n"
        "materials (lamivex.Materials() when None). lamivex.Error with the program's message when\n"
        "it refuses the file.");
}

}  // namespace lamivex::python
