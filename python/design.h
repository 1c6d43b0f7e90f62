#pragma once
// lamivex.Design: a design as a layer file holds it (the stack, the substrate, the light, the range
// it saves), read and written by the program's own layer-file reader and writer.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <pybind11/pybind11.h>

#include "engine/incidence.h"
#include "engine/model.h"
#include "engine/simulation.h"
#include "engine/workspace.h"
#include "python/initialised.h"
#include "python/materials.h"

namespace lamivex::python {

// The values alone, so that making or copying a design costs no more than its few strings; the
// program's readers, writers and analyses see them in the thread's document.
struct ScriptDesign {
    // A new document's design: no substrate, no layers.
    ScriptDesign() = default;
    explicit ScriptDesign(std::shared_ptr<Materials> catalogue) : materials(std::move(catalogue)) {}

    std::shared_ptr<Materials> materials;
    std::string substrate;
    double substrateThickness = 1.0;  // mm
    bool specularBack = false;
    double angle = 0;  // degrees
    Polarisation polarisation = Polarisation::Mean;
    std::vector<std::pair<std::string, double>> layers;  // from the air side, nm
    // What a layer file saves beside the stack: the range and the curves shown.
    double waveMin = 200, waveMax = 1200, waveStep = 1;
    bool showT = true, showR = true;

    // The file as the program opens it; ProgramError with its message when it refuses the file.
    static ScriptDesign Read(const std::filesystem::path& file, std::shared_ptr<Materials> materials);
    // The file as the program saves it; ProgramError with its message when it cannot be written.
    void save(const std::filesystem::path& file) const;
};

// The thread's document holding the design and its materials' folders, and nothing measured.
Workspace& DocumentOf(const ScriptDesign& design);

// The design the document holds, naming materials of the catalogue given.
ScriptDesign ScriptDesignOf(const Workspace& ws, std::shared_ptr<Materials> materials);

// What each of the design's files is as the analyses take it, from its materials.
DesignFiles FilesOf(const ScriptDesign& design, UserIO& io);

// The design on the given points, ready for the model: its files from the materials (each layer
// of a material sharing its n and k), in the order the layers first name them.
struct ModelDesign {
    Design design;
    std::vector<std::string> materialNames;  // each of design.materials
    std::vector<std::shared_ptr<const NKFileContents>> files;  // the substrate's, then each material's
};

// ProgramError with the run's messages when the design names no substrate or a file that cannot
// be used; unreadableLayer is the message of that run for a layer's file.
ModelDesign ModelDesignOf(const ScriptDesign& design, std::vector<double> wavelength,
                          const std::function<std::string(const std::string&)>& unreadableLayer);

// The design's saved range (start, end, step) as lamivex-sim builds its grid from it.
std::vector<double> SavedGrid(const ScriptDesign& design);

void BindDesign(pybind11::module_& module);

}  // namespace lamivex::python

LAMIVEX_REFUSE_UNINITIALISED(lamivex::python::ScriptDesign)
