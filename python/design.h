#pragma once
// lamivex.Design: a design as the document holds it (the stack, the substrate, the light, the range
// a layer file saves), read and written by the program's own layer-file reader and writer.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "engine/model.h"
#include "engine/workspace.h"
#include "python/materials.h"

namespace lamivex::python {

class ScriptDesign {
public:
    // The start values of the application with this stack.
    ScriptDesign(std::shared_ptr<Materials> materials);
    ScriptDesign(const ScriptDesign& other);

    // The file as the program opens it; ProgramError with its message when it refuses the file.
    static ScriptDesign Read(const std::filesystem::path& file, std::shared_ptr<Materials> materials);
    // The file as the program saves it; ProgramError with its message when it cannot be written.
    void save(const std::filesystem::path& file);

    const std::shared_ptr<Materials>& materials() const { return materials_; }
    // The document, with the materials' folders; setters check their values before they get here.
    const Workspace& workspace() const { return *ws_; }
    Workspace& workspace() { return *ws_; }

private:
    std::shared_ptr<Materials> materials_;
    std::unique_ptr<Workspace> ws_;
};

// The design on the given points, ready for the model: its files from the materials (each layer
// of a material sharing its n and k), in the order the layers first name them.
struct ModelDesign {
    Design design;
    std::vector<std::string> materialNames;  // each of design.materials
    std::vector<std::shared_ptr<const NKFileContents>> files;  // the substrate's, then each material's
};

// ProgramError with the run's messages when the design names no substrate or a file that cannot
// be used; unreadableLayer is the message of that run for a layer's file. A file whose rows
// disagree with its header gives a warning.
ModelDesign ModelDesignOf(const ScriptDesign& design, std::vector<double> wavelength,
                          const std::function<std::string(const std::string&)>& unreadableLayer);

// The design's saved range (start, end, step) as lamivex-sim builds its grid from it.
std::vector<double> SavedGrid(const ScriptDesign& design);

void BindDesign(pybind11::module_& module);

}  // namespace lamivex::python
