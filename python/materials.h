#pragma once
// lamivex.Materials and lamivex.Material: the catalogue of optical-constant files and the files
// themselves, as the program's readers take them, and materials given as numbers.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <pybind11/pybind11.h>
#include <sys/types.h>

#include "engine/userio.h"
#include "engine/workspace.h"
#include "files/nkfile.h"
#include "python/dispersion.h"
#include "python/initialised.h"

namespace lamivex::python {

// The program's readers, writers and analyses work on a document, whose tables are large enough
// that mapping them costs far more than a small simulation. Each thread keeps one for its whole
// life, and every use fills in the values it reads before reading them.
Workspace& ThreadDocument();

// The two readers of optical-constant files: a layer's material and the substrate (whose table
// holds more rows).
enum class Reader { Material, Substrate };

// One material file: its name, its whole text, and what the material reader takes from it. The
// text is what a design carries to another process and what Material.save writes.
struct Material {
    std::string name;
    std::string text;
    std::shared_ptr<const NKFileContents> contents;
};

class Materials {
public:
    // The folder alone, or without one the Materials folder beside the module and then the user's
    // own, as the application reads them. Raises ProgramError when the (first) folder is missing;
    // the catalogue's other messages become warnings.
    explicit Materials(const std::optional<std::filesystem::path>& folder);

    // The given materials alone, with no folder: what a design carries to another process.
    explicit Materials(const std::vector<Material>& given);

    // The thread's document with this catalogue's folders, for the program's readers.
    Workspace& document() const;

    // The folders read, the program's first; none for a catalogue of given materials alone.
    std::vector<std::filesystem::path> folders() const;
    // The names listed in the folders, then the names of the given materials not among them.
    std::vector<std::string> names() const;
    bool listed(const std::string& name) const;

    // A material from numbers, in place of any file of its name from then on.
    void add(const Material& material);

    // What the reader takes from the file as it is now: a file is read again only after it has
    // changed, so a script that runs a design many times reads each of its files once, and still
    // sees every edit, as the application does. Null when the file cannot be used, after the
    // refusal's message if it was refused.
    std::shared_ptr<const NKFileContents> contents(const std::string& name, Reader reader, UserIO& io);

    // The material of a listed name as the material reader takes it now, with its file's text;
    // ProgramError when it cannot be used.
    Material material(const std::string& name);

    // The given materials, and the folders for pickling.
    const std::map<std::string, Material>& given() const { return given_; }

private:
    // Which file a name stood for, and its state when read.
    struct Stamp {
        dev_t device;
        ino_t inode;
        off_t size;
        long long modifiedSeconds;
        long long modifiedNanoseconds;
        std::filesystem::path path;
        bool operator==(const Stamp&) const = default;
    };
    struct Cached {
        Stamp stamp;
        std::shared_ptr<const NKFileContents> contents;
    };

    std::optional<std::filesystem::path> folder_;  // none for given materials alone
    std::filesystem::path userFolder_;
    std::vector<std::string> listed_;
    std::map<std::string, Material> given_;
    std::map<std::pair<std::string, Reader>, Cached> cache_;
};

// A material of its file's text; ProgramError with the reader's messages when it cannot be used.
Material MaterialOfText(const std::string& name, std::string text);

// The material file of rows and comment lines as the program writes it, read back by the material
// reader; ValueError for rows it could not use.
Material MaterialOfRows(const std::string& name, const std::vector<NKFileRow>& rows,
                        const std::vector<std::string>& comment);

void BindMaterials(pybind11::module_& module);

}  // namespace lamivex::python

LAMIVEX_REFUSE_UNINITIALISED(lamivex::python::Material)
LAMIVEX_REFUSE_UNINITIALISED(lamivex::python::Materials)
