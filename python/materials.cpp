/*
 * Binds the optical-constant catalogue and its files for Python. A Materials holds folders, the
 * names listed in them and materials given from memory. contents() looks a name up in the given
 * text first and then in a file, and keeps each parse per name and reader until the file's stamp
 * changes or add() replaces it. Every reader runs on the thread's one Workspace, so each use goes
 * through document(), which writes this catalogue's folders into it first. A Material carries its
 * whole text, and pickling sends only that text, which MaterialOfText parses again where it lands.
 */
#include "python/materials.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <system_error>

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "analysis/modelmaterial.h"
#include "engine/simulation.h"
#include "files/catalogue.h"
#include "files/materialsfolder.h"
#include "files/textfile.h"
#include "files/writefailure.h"
#include "python/arrays.h"
#include "python/messages.h"

namespace lamivex::python {

namespace py = pybind11;

namespace {

// Installed, the module is a link on Python's path to the file beside the programs, and in a build
// tree it sits beside them: either way the Materials folder is beside the file itself.
std::filesystem::path MaterialsBesideModule()
{
    // dladdr finds the shared object that holds this function's own address. The info struct is
    // zero-initialised, so dli_fname stays null unless dladdr fills it in.
    Dl_info info{};
    dladdr(reinterpret_cast<const void*>(&MaterialsBesideModule), &info);
    std::error_code ec;
    // An empty path leaves canonical failing below, and "" has an empty parent, so the result is
    // then the relative path "Materials".
    const std::filesystem::path module = info.dli_fname ? info.dli_fname : "";
    // canonical resolves the installed link to the real file beside the programs; on any error the
    // path as reported is used instead.
    const std::filesystem::path file = std::filesystem::canonical(module, ec);
    return (ec ? module : file).parent_path() / "Materials";
}

// What a reader takes from a material's text, as from a file of that content.
std::shared_ptr<const NKFileContents> ContentsOfText(const Material& material, Reader reader, UserIO& io)
{
    // Parses the text held in memory with the thread's document. It uses the same reader a file of
    // that content would get.
    auto read = ReadNKText(ThreadDocument(), material.text, material.name,
                           reader == Reader::Material ? NKReader::Material : NKReader::Substrate);
    // When Usable rejects the read, its messages have gone to io, and the caller sees null.
    if (!Usable(read, io)) return nullptr;
    // The parse is moved into one shared const object, so the cache and every copy of the Material
    // share it without parsing again.
    return std::make_shared<const NKFileContents>(std::move(*read));
}

}  // namespace

Material MaterialOfText(const std::string& name, std::string text)
{
    // Contents stay null until the read below, and they are filled only if the reader accepts the
    // text.
    Material material{name, std::move(text), nullptr};
    ScriptIO io;
    material.contents = ContentsOfText(material, Reader::Material, io);
    // fail() is noreturn: the unreadable-file message joins whatever the reader said, and
    // everything is raised as one ProgramError.
    if (!material.contents) {
        io.message(UnreadableFileMessage(name));
        io.fail();
    }
    return material;
}

Workspace& ThreadDocument()
{
    // A thread_local static with an immediately called lambda: the setup runs once per thread, on
    // the first call, and later calls reuse the same Workspace.
    static thread_local Workspace document = [] {
        Workspace ws;
        ws.CRcord = std::string(1, '\r');
        return ws;
    }();
    return document;
}

// With a folder, that folder alone is read and userFolder_ stays empty. Without one, the folder
// beside the module is read first and then the user's own.
Materials::Materials(const std::optional<std::filesystem::path>& folder)
    : folder_(folder ? *folder : MaterialsBesideModule()), userFolder_(folder ? "" : UserMaterialsFolder())
{
    // document() must write this catalogue's folders into the shared workspace before
    // OpenMaterials reads them.
    Workspace& ws = document();
    ScriptIO io;
    // A failure raises every message gathered so far. Otherwise the messages, if any, come out as
    // MessageWarnings.
    if (!OpenMaterials(ws, io)) io.fail();
    io.warn();
    // MaterialsName is read from index 1. With MaterialsNumberOfFile = 3, entries 1, 2 and 3 are
    // copied and entry 0 is skipped.
    listed_.assign(ws.MaterialsName.data() + 1, ws.MaterialsName.data() + 1 + ws.MaterialsNumberOfFile);
}

// folder_ stays empty and listed_ stays empty here, so folders() returns nothing and names() lists
// only the given materials.
Materials::Materials(const std::vector<Material>& given)
{
    for (const Material& material : given) add(material);
}

// This is const yet changes the thread's workspace. It must be called again before each read,
// because another catalogue on the same thread may have written its own folders in between.
Workspace& Materials::document() const
{
    Workspace& ws = ThreadDocument();
    // A given-only catalogue writes an empty folder path.
    ws.MaterialsFolder = folder_.value_or("");
    ws.UserMaterialsFolder = userFolder_;
    return ws;
}

std::vector<std::filesystem::path> Materials::folders() const
{
    std::vector<std::filesystem::path> folders;
    if (folder_) folders.push_back(*folder_);
    // An empty user folder means none was chosen, so it is not listed.
    if (!userFolder_.empty()) folders.push_back(userFolder_);
    return folders;
}

// A given material that replaces a listed file keeps its listed position and appears once. The
// other given names follow, in std::map order, which sorts them by name.
std::vector<std::string> Materials::names() const
{
    std::vector<std::string> names = listed_;
    for (const auto& [name, material] : given_) {
        if (std::find(listed_.begin(), listed_.end(), name) == listed_.end()) names.push_back(name);
    }
    return names;
}

bool Materials::listed(const std::string& name) const
{
    return given_.count(name) > 0 || std::find(listed_.begin(), listed_.end(), name) != listed_.end();
}

void Materials::add(const Material& material)
{
    // A later add of the same name replaces the earlier one. Both readers' cached parses are
    // dropped, so the next contents() call parses the new text.
    given_.insert_or_assign(material.name, material);
    cache_.erase({material.name, Reader::Material});
    cache_.erase({material.name, Reader::Substrate});
}

std::shared_ptr<const NKFileContents> Materials::contents(const std::string& name, Reader reader, UserIO& io)
{
    const auto key = std::pair{name, reader};
    if (const auto given = given_.find(name); given != given_.end()) {
        // Given text never changes, so what the reader takes from it is kept for good.
        if (const auto known = cache_.find(key); known != cache_.end()) return known->second.contents;
        // A given text that is refused is not cached. It is parsed again on every call, and its
        // messages are said again each time.
        auto contents = ContentsOfText(given->second, reader, io);
        // The stamp is left default: lookups by given name return before any stamp comparison.
        if (contents) cache_[key] = {{}, contents};
        return contents;
    }
    // The file's path comes from the document once this catalogue's folders have been written into
    // it.
    const std::optional<std::filesystem::path> path = MaterialFilePath(document(), name);
    struct stat status {};
    // A name that no longer resolves, or a file that stat cannot reach, drops any old entry. A
    // deleted file therefore never serves stale contents.
    if (!path || ::stat(path->c_str(), &status) != 0) {
        cache_.erase(key);
        return nullptr;
    }
    // The stamp holds the device, the inode, the size, the modification time to the nanosecond,
    // and the path. A file replaced by rename gets a new inode, and a name that now resolves to
    // another folder gets another path. Either counts as a change, even when the size and the time
    // match.
    const Stamp stamp{status.st_dev,         status.st_ino,          status.st_size, status.st_mtim.tv_sec,
                      status.st_mtim.tv_nsec, *path};
    if (const auto known = cache_.find(key); known != cache_.end() && known->second.stamp == stamp)
        return known->second.contents;

    // The reader is chosen by kind. The substrate reader fills a larger table than the material
    // reader.
    const auto read = reader == Reader::Material ? ReadMaterialFile(document(), name) : ReadSubstrateFile(document(), name);
    // A file that is refused is dropped from the cache as well. Once edited, it is read afresh
    // rather than compared with an old stamp.
    if (!Usable(read, io)) {
        cache_.erase(key);
        return nullptr;
    }
    // read is const here, so the parse is copied into the shared object rather than moved.
    auto contents = std::make_shared<const NKFileContents>(*read);
    cache_[key] = {stamp, contents};
    return contents;
}

Material Materials::material(const std::string& name)
{
    // Given materials win over files of the same name, as they do in contents().
    if (const auto given = given_.find(name); given != given_.end()) return given->second;
    const std::optional<std::filesystem::path> path = MaterialFilePath(document(), name);
    // A file larger than kMaxNKFileBytes, or one that cannot be read, gives no text.
    std::optional<std::string> text = path ? ReadRegularFile(*path, kMaxNKFileBytes) : std::nullopt;
    if (!text) {
        ScriptIO io;
        io.message(UnreadableFileMessage(name));
        // fail() is noreturn, so the dereference below only happens when text holds a value.
        io.fail();
    }
    // The text is parsed again, so a file the reader refuses still raises ProgramError here.
    return MaterialOfText(name, std::move(*text));
}

Material MaterialOfRows(const std::string& name, const std::vector<NKFileRow>& rows,
                        const std::vector<std::string>& comment)
{
    // The checks run in order: name, row count, capacity, then each row. The first problem found
    // raises, naming the argument it belongs to.
    if (const auto problem = MaterialNameProblem(name)) BadArgument("name", *problem);
    if (rows.empty()) BadArgument("wavelength", "needs at least one row");
    // The capacity of the workspace's wavelength table type is the most rows the material reader
    // can hold.
    constexpr std::size_t capacity = decltype(Workspace::MaterialWavelength)::capacity;
    if (rows.size() > capacity)
        BadArgument("wavelength", "holds " + std::to_string(rows.size()) + " rows, more than the program reads (" +
                                      std::to_string(capacity) + ")");
    // Each row is checked as wavelength, then n, then k. Row order is not checked here.
    for (const NKFileRow& row : rows) {
        if (row.wavelength <= 0) BadArgument("wavelength", "holds a wavelength of 0 nm or less");
        if (row.n <= 0) BadArgument("n", "holds a refractive index of 0 or less");
        if (row.k < 0) BadArgument("k", "holds an extinction coefficient below 0");
    }
    // The rows are written as file text and then read back. contents is therefore exactly what a
    // saved copy of the file would give.
    return MaterialOfText(name, MaterialFileText(name, rows, comment));
}

namespace {

Material MaterialOfArrays(const std::string& name, const py::handle& wavelength, const py::handle& n,
                          const py::handle& k, const std::string& comment)
{
    const std::vector<double> w = FiniteValues(wavelength, "wavelength");
    const std::vector<double> nValues = FiniteValues(n, "n");
    const std::vector<double> kValues = FiniteValues(k, "k");
    // All three lengths must equal the wavelengths' length; any mismatch is reported against n.
    if (nValues.size() != w.size() || kValues.size() != w.size())
        BadArgument("n", "wavelength, n and k need the same number of rows");
    std::vector<NKFileRow> rows;
    for (std::size_t i = 0; i < w.size(); ++i) rows.push_back({w[i], nValues[i], kValues[i]});
    std::vector<std::string> lines;
    // Splits the comment on newlines, and a final piece without a newline still counts as a line.
    // "a\nb" gives ["a", "b"], "a\n" gives ["a"], "\n" gives [""], and "" gives no lines.
    for (std::size_t start = 0; start < comment.size();) {
        // find returns npos for the last piece, and min turns that into the end of the string.
        const std::size_t end = std::min(comment.find('\n', start), comment.size());
        lines.push_back(comment.substr(start, end - start));
        start = end + 1;
    }
    return MaterialOfRows(name, rows, lines);
}

Material MaterialOfModel(const std::string& name, const DispersionModel& model, double from, double to)
{
    if (const auto problem = MaterialNameProblem(name)) BadArgument("name", *problem);
    // The comparisons are negated so that NaN bounds fail as well. A start of 0, an end at or
    // below the start, or an infinite end are all refused.
    if (!(from > 0) || !(to > from) || !std::isfinite(to)) BadArgument("end", "needs 0 < start < end, in nm");
    // A range the model refuses raises the program's own error rather than ValueError.
    if (const auto problem = ModelRangeProblem(model, from, to)) throw ProgramError(*problem);
    // The model is sampled over the range, written as a material file with its comment, and read
    // back like any other text.
    return MaterialOfText(name, ModelMaterialFileText(name, model, SampleModel(model, from, to)));
}

void SaveMaterial(const Material& material, const std::filesystem::path& path)
{
    // WriteFileReplacing returns true on success; anything else becomes a ProgramError carrying
    // the file's name.
    if (WriteFileReplacing(path, material.text)) return;
    ScriptIO io;
    io.message(CannotWriteMessage(path.filename().string()));
    io.fail();
}

// A Materials travels as where it reads its files (None for beside the module, "" for none) and the
// materials given to it.
py::tuple MaterialsState(const Materials& m)
{
    // The state is encoded as: no folders gives "" for given-only, one folder gives that path for
    // an explicit folder, and two folders give None for the default pair.
    py::object folder = py::none();
    if (m.folders().empty()) {
        folder = py::str("");
    } else if (m.folders().size() == 1) {
        folder = py::cast(m.folders().front());
    }
    std::vector<Material> given;
    // Only the given materials travel. Listed files are found again from the folders where the
    // state is unpickled.
    for (const auto& [name, material] : m.given()) given.push_back(material);
    return py::make_tuple(folder, py::cast(given));
}

std::shared_ptr<Materials> MaterialsOfState(const py::tuple& state)
{
    // A tuple of any other length is refused as a ValueError.
    if (state.size() != 2) throw py::value_error("not the state of a lamivex.Materials");
    const auto given = state[1].cast<std::vector<Material>>();
    const py::object folder = state[0];
    // The empty string rebuilds a given-only catalogue with no folder.
    if (py::isinstance<py::str>(folder) && folder.cast<std::string>().empty())
        return std::make_shared<Materials>(given);
    auto materials =
        std::make_shared<Materials>(folder.is_none() ? std::nullopt : std::optional(folder.cast<std::filesystem::path>()));
    for (const Material& material : given) materials->add(material);
    return materials;
}

}  // namespace

void BindMaterials(py::module_& module)
{
    py::class_<Material> material(module, "Material", R"(One optical-constant file: its rows and comment.

.wavelength (nm), .n and .k are read-only arrays of the rows as the material reader takes them;
.nk(w) interpolates them at any wavelengths exactly as the simulation does. A Material also
comes from numbers (Material.from_arrays), and Materials.add puts it beside the catalogue's
for designs to use. It keeps its file's whole text, so it pickles to an equal Material and
.save writes the file the program would.)");
    // The three columns share one binding, each picked by a pointer to a member of NKFileContents.
    for (const auto& [name, column, doc] :
         {std::tuple{"wavelength", &NKFileContents::wavelength, "The rows' wavelengths, nm."},
          std::tuple{"n", &NKFileContents::n, "The rows' refractive indices."},
          std::tuple{"k", &NKFileContents::k, "The rows' extinction coefficients."}}) {
        material.def_property_readonly(
            name,
            [column = column](py::object self) {
                const NKFileContents& c = *self.cast<const Material&>().contents;
                // The tables hold count rows starting at index 1. The view therefore begins one
                // element in, and self, the Python object that owns contents, is passed along with
                // it.
                return ReadOnlyView((c.*column).data() + 1, static_cast<std::size_t>(c.count), self);
            },
            doc);
    }
    // comment falls back to "" when the file has none.
    material.def_readonly("name", &Material::name, "The material's name, as designs name it.")
        .def_property_readonly(
            "comment", [](const Material& m) { return m.contents->comment.value_or(""); }, "The file's comment.")
        .def_readonly("text", &Material::text, "The whole text of its file.")
        .def_static("from_arrays", &MaterialOfArrays, py::arg("name"), py::arg("wavelength"), py::arg("n"),
                    py::arg("k"), py::arg("comment") = "",
                    R"(A material of the given rows: wavelength (nm, above 0), n (above 0) and k (0 or more),
equally long sequences of finite numbers in any order of wavelength, and comment lines. It is
the file the program writes of those rows, read back by its reader: interpolated as the
catalogue's files are. ValueError for rows or a name the program could not use.)")
        .def_static("from_model", &MaterialOfModel, py::arg("name"), py::arg("model"), py::arg("start"),
                    py::arg("end"),
                    R"(The material file lamivex-material --model writes of a DispersionModel from start to end
(nm): rows dense enough that the program's interpolation follows the model, and a comment
naming it. lamivex.Error with the program's message for a model it refuses on the range.)")
        .def(
            "nk",
            [](const Material& m, py::handle wavelengths) {
                IndexOnPoints index = IndexOnPointsOf(*m.contents, Wavelengths(wavelengths));
                return py::make_tuple(ArrayOf(std::move(index.n)), ArrayOf(std::move(index.k)));
            },
            py::arg("wavelengths"),
            "(n, k) at the wavelengths (nm), each an array: linear between the two neighbouring rows,\n"
            "held constant beyond the ends of the table, as the simulation looks them up.")
        .def("save", &SaveMaterial, py::arg("path"),
             "Writes the material's file (replacing a file only once the new one is complete), to be put\n"
             "in a Materials folder as name + \".nk\"; lamivex.Error with the program's message when it\n"
             "cannot.")
        .def("__eq__", [](const Material& a, const Material& b) { return a.name == b.name && a.text == b.text; })
        .def(py::pickle([](const Material& m) { return py::make_tuple(m.name, m.text); },
                        [](const py::tuple& state) {
                            if (state.size() != 2) throw py::value_error("not the state of a lamivex.Material");
                            return MaterialOfText(state[0].cast<std::string>(), state[1].cast<std::string>());
                        }))
        .def("__copy__", [](const Material& m) { return m; })
        .def("__deepcopy__", [](const Material& m, py::dict) { return m; }, py::arg("memo"))
        .def("__repr__", [](const Material& m) {
            return "<lamivex.Material " + m.name + " of " + std::to_string(m.contents->count) + " rows>";
        });

    // Materials is held by shared_ptr, which lets MaterialsOfState hand back a shared pointer.
    py::class_<Materials, std::shared_ptr<Materials>>(module, "Materials", R"(The catalogue of optical-constant files.

Materials() reads the Materials folder beside the program and then the user's own
(~/.local/share/lamivex/Materials, or under $XDG_DATA_HOME), as the application does: a name in
both comes from the user's folder. Materials(folder) reads that folder alone.

materials["TiO2"] gives a Material; "TiO2" in materials, len(materials) and iteration go over
the names the application lists and the materials added. Each file is read when first used and
again only after it has changed, so every simulation sees the files as they are. Pickled, a
catalogue keeps its folders (read again where it is unpickled) and its added materials.)")
        .def(py::init<const std::optional<std::filesystem::path>&>(), py::arg("folder") = py::none(),
             "Reads the catalogue; lamivex.Error with the program's message when the folder is missing.")
        .def_property_readonly("names", &Materials::names,
                               "The listed names, sorted by file name, then the added materials' names.")
        .def_property_readonly("folders", &Materials::folders, "The folders read, the program's first.")
        .def("add", &Materials::add, py::arg("material"),
             "Puts a Material beside the catalogue's files, in place of any file of its name.")
        .def(
            "__getitem__",
            [](Materials& m, const std::string& name) {
                // A name that is not listed raises KeyError first. material() then raises
                // ProgramError for a file that is listed but refused.
                if (!m.listed(name)) throw py::key_error("no material " + name + " in the catalogue");
                return m.material(name);
            },
            py::arg("name"),
            "The material's file as the program reads it; KeyError for a name not listed, lamivex.Error\n"
            "with the program's message for a file it refuses.")
        .def("__contains__", &Materials::listed, py::arg("name"))
        .def("__len__", [](const Materials& m) { return m.names().size(); })
        .def("__iter__", [](const Materials& m) { return py::iter(py::cast(m.names())); })
        .def(py::pickle(&MaterialsState, &MaterialsOfState))
        .def("__repr__", [](const Materials& m) {
            const auto folders = m.folders();
            // Only the first folder is shown: the given folder, or the one beside the module.
            return "<lamivex.Materials of " + std::to_string(m.names().size()) + " names" +
                   (folders.empty() ? std::string(" given in memory") : " from " + folders.front().string()) + ">";
        });
}

}  // namespace lamivex::python
