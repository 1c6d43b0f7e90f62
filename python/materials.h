#pragma once
// lamivex.Materials and lamivex.Material: the catalogue of optical-constant files and the files
// themselves, as the program's readers take them.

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

namespace lamivex::python {

// The two readers of optical-constant files: a layer's material and the substrate (whose table
// holds more rows).
enum class Reader { Material, Substrate };

class Materials {
public:
    // The folder alone, or without one the Materials folder beside the module and then the user's
    // own, as the application reads them. Raises ProgramError when the (first) folder is missing;
    // the catalogue's other messages become warnings.
    explicit Materials(const std::optional<std::filesystem::path>& folder);

    // The folders and the catalogue, for the core's readers.
    const Workspace& workspace() const { return *ws_; }
    std::vector<std::string> names() const;
    bool listed(const std::string& name) const;

    // What the reader takes from the file as it is now: a file is read again only after it has
    // changed, so a script that runs a design many times reads each of its files once, and still
    // sees every edit, as the application does. Null when the file cannot be used, after the
    // refusal's message if it was refused.
    std::shared_ptr<const NKFileContents> contents(const std::string& name, Reader reader, UserIO& io);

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

    std::unique_ptr<Workspace> ws_;
    std::map<std::pair<std::string, Reader>, Cached> cache_;
};

// One material file as read: its rows and comment.
struct Material {
    std::string name;
    std::shared_ptr<const NKFileContents> contents;
};

// The file of a listed name read by the material reader; ProgramError when it cannot be used.
Material MaterialOf(Materials& materials, const std::string& name);

void BindMaterials(pybind11::module_& module);

}  // namespace lamivex::python
