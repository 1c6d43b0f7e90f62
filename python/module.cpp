// The lamivex module: the application's model, files and analyses for Python scripts.

#include <pybind11/pybind11.h>

#include "engine/version.h"
#include "python/analyses.h"
#include "python/design.h"
#include "python/dispersion.h"
#include "python/insidestack.h"
#include "python/materials.h"
#include "python/messages.h"

// Defines the module's init function. Python runs it once, on import lamivex.
PYBIND11_MODULE(lamivex, module)
{
    module.doc() = R"(Lamivex's optical thin-film model, files and analyses for Python.

The numbers are those of the application and its batch tools: the same model, the same
interpolation of the optical constants, the same readers and writers of files.

    import numpy as np, lamivex
    materials = lamivex.Materials()                 # or lamivex.Materials("path/to/Materials")
    design = lamivex.read_layer_file("design.layer", materials)
    design.specular_back = True                     # also .angle, .polarisation, .layers
    spectrum = lamivex.simulate(design, np.linspace(400, 800, 401))
    print(spectrum.T, spectrum.R)                   # numpy arrays

Materials and Material: the catalogue and its optical-constant files, and materials made of
numbers or of a DispersionModel. Design: a stack on a substrate; read_layer_file and
Design.save read and write layer files. simulate and derivatives: the model.
read_measurement and Measurement: measured spectra. fit, colour and tolerance: the analyses,
with the options of lamivex-fit and lamivex-sim. amplitudes, field, admittance and
index_profile: inside the stack; simulate(..., angles=...) over angles.

Every object pickles, and a pickled design carries its optical-constant files, so process
pools and clusters compute what this process would.

Wrong arguments raise ValueError. What the program itself refuses raises lamivex.Error with
the program's own message; what it says while going on is a lamivex.MessageWarning.)";
    // The version string comes from the same constant the application uses.
    module.attr("__version__") = std::string(lamivex::kVersion);
    // Messages are registered first, so lamivex.Error and MessageWarning exist before anything
    // else is bound. Each later binding can name, in its signatures, the classes registered before
    // it; Materials, for example, comes before Design.
    lamivex::python::BindMessages(module);
    lamivex::python::BindDispersion(module);
    lamivex::python::BindMaterials(module);
    lamivex::python::BindDesign(module);
    lamivex::python::BindAnalyses(module);
    // Inside-stack views come last, after the designs and analyses they work on.
    lamivex::python::BindInsideStack(module);
}
