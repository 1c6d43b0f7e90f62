#include "python/materials.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "engine/simulation.h"
#include "files/catalogue.h"
#include "files/materialsfolder.h"
#include "python/arrays.h"
#include "python/messages.h"

namespace lamivex::python {

namespace py = pybind11;

namespace {

// Installed, the module is a link on Python's path to the file beside the programs, and in a build
// tree it sits beside them: either way the Materials folder is beside the file itself.
std::filesystem::path MaterialsBesideModule()
{
    Dl_info info{};
    dladdr(reinterpret_cast<const void*>(&MaterialsBesideModule), &info);
    std::error_code ec;
    const std::filesystem::path module = info.dli_fname ? info.dli_fname : "";
    const std::filesystem::path file = std::filesystem::canonical(module, ec);
    return (ec ? module : file).parent_path() / "Materials";
}

}  // namespace

Materials::Materials(const std::optional<std::filesystem::path>& folder)
    : ws_(std::make_unique<Workspace>(StartWorkspace(folder ? *folder : MaterialsBesideModule(), "")))
{
    if (!folder) ws_->UserMaterialsFolder = UserMaterialsFolder();
    ScriptIO io;
    if (!OpenMaterials(*ws_, io)) io.fail();
    io.warn();
}

std::vector<std::string> Materials::names() const
{
    const Workspace& ws = *ws_;
    return {ws.MaterialsName.data() + 1, ws.MaterialsName.data() + 1 + ws.MaterialsNumberOfFile};
}

bool Materials::listed(const std::string& name) const
{
    const std::vector<std::string> all = names();
    return std::find(all.begin(), all.end(), name) != all.end();
}

std::shared_ptr<const NKFileContents> Materials::contents(const std::string& name, Reader reader, UserIO& io)
{
    const auto key = std::pair{name, reader};
    const std::optional<std::filesystem::path> path = MaterialFilePath(*ws_, name);
    struct stat status {};
    if (!path || ::stat(path->c_str(), &status) != 0) {
        cache_.erase(key);
        return nullptr;
    }
    const Stamp stamp{status.st_dev,         status.st_ino,          status.st_size, status.st_mtim.tv_sec,
                      status.st_mtim.tv_nsec, *path};
    if (const auto known = cache_.find(key); known != cache_.end() && known->second.stamp == stamp)
        return known->second.contents;

    const auto read = reader == Reader::Material ? ReadMaterialFile(*ws_, name) : ReadSubstrateFile(*ws_, name);
    if (!Usable(read, io)) {
        cache_.erase(key);
        return nullptr;
    }
    auto contents = std::make_shared<const NKFileContents>(*read);
    cache_[key] = {stamp, contents};
    return contents;
}

Material MaterialOf(Materials& materials, const std::string& name)
{
    if (!materials.listed(name)) throw py::key_error("no material " + name + " in the catalogue");
    ScriptIO io;
    auto contents = materials.contents(name, Reader::Material, io);
    if (!contents) {
        io.message(UnreadableFileMessage(name));
        io.fail();
    }
    return {name, std::move(contents)};
}

void BindMaterials(py::module_& module)
{
    py::class_<Materials, std::shared_ptr<Materials>>(module, "Materials", R"(The catalogue of optical-constant files.

Materials() reads the Materials folder beside the program and then the user's own
(~/.local/share/lamivex/Materials, or under $XDG_DATA_HOME), as the application does: a name in
both comes from the user's folder. Materials(folder) reads that folder alone.

materials["TiO2"] gives a Material; "TiO2" in materials, len(materials) and iteration go over
the names the application lists. Each file is read when first used and again only after it
has changed, so every simulation sees the files as they are.)")
        .def(py::init<const std::optional<std::filesystem::path>&>(), py::arg("folder") = py::none(),
             "Reads the catalogue; lamivex.Error with the program's message when the folder is missing.")
        .def_property_readonly("names", &Materials::names, "The listed names, sorted by file name.")
        .def_property_readonly(
            "folders",
            [](const Materials& m) {
                std::vector<std::filesystem::path> folders{m.workspace().MaterialsFolder};
                if (!m.workspace().UserMaterialsFolder.empty()) folders.push_back(m.workspace().UserMaterialsFolder);
                return folders;
            },
            "The folders read, the program's first.")
        .def("__getitem__", &MaterialOf, py::arg("name"),
             "The material's file as the program reads it; KeyError for a name not listed, lamivex.Error\n"
             "with the program's message for a file it refuses.")
        .def("__contains__", &Materials::listed, py::arg("name"))
        .def("__len__", [](const Materials& m) { return m.names().size(); })
        .def("__iter__", [](const Materials& m) { return py::iter(py::cast(m.names())); })
        .def("__repr__", [](const Materials& m) {
            return "<lamivex.Materials of " + std::to_string(m.names().size()) + " names from " +
                   m.workspace().MaterialsFolder.string() + ">";
        });

    py::class_<Material> material(module, "Material", R"(One optical-constant file: its rows and comment.

.wavelength (nm), .n and .k are read-only arrays of the rows as the file holds them; .nk(w)
interpolates them at any wavelengths exactly as the simulation does.)");
    for (const auto& [name, column, doc] :
         {std::tuple{"wavelength", &NKFileContents::wavelength, "The rows' wavelengths, nm."},
          std::tuple{"n", &NKFileContents::n, "The rows' refractive indices."},
          std::tuple{"k", &NKFileContents::k, "The rows' extinction coefficients."}}) {
        material.def_property_readonly(
            name,
            [column = column](py::object self) {
                const NKFileContents& c = *self.cast<const Material&>().contents;
                return ReadOnlyView((c.*column).data() + 1, static_cast<std::size_t>(c.count), self);
            },
            doc);
    }
    material.def_readonly("name", &Material::name)
        .def_property_readonly(
            "comment", [](const Material& m) { return m.contents->comment.value_or(""); }, "The file's comment.")
        .def(
            "nk",
            [](const Material& m, py::handle wavelengths) {
                IndexOnPoints index = IndexOnPointsOf(*m.contents, Wavelengths(wavelengths));
                return py::make_tuple(ArrayOf(std::move(index.n)), ArrayOf(std::move(index.k)));
            },
            py::arg("wavelengths"),
            "(n, k) at the wavelengths (nm), each an array: linear between the two neighbouring rows,\n"
            "held constant beyond the ends of the table, as the simulation looks them up.")
        .def("__repr__", [](const Material& m) {
            return "<lamivex.Material " + m.name + " of " + std::to_string(m.contents->count) + " rows>";
        });
}

}  // namespace lamivex::python
