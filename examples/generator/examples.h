#pragma once
// The example designs shipped with the program. Each comes with a measured-looking spectrum: the
// spectrum of the same stack as made, every layer a little off its design thickness, with the
// noise of a spectrophotometer added, so that a fit of the design to it finds the made thicknesses.

#include <filesystem>
#include <string>
#include <vector>

#include "engine/incidence.h"

namespace lamivex::examples {

struct ExampleLayer {
    std::string material;
    double designed;  // nm, as the design file holds it
    double made;      // nm, as the measured spectrum was made
};

struct Example {
    std::string name;  // the files NAME.layer and NAME-measured.dat
    std::vector<ExampleLayer> layers;  // from the air side
    std::string substrate;
    double substrateMm;
    bool polishedBack;
    double angle;  // degrees from the normal
    Polarisation polarisation;
    double start, end, step;  // nm: the design's range, and the measured points
    bool measuredT, measuredR;
    double noise;  // the standard deviation of the measured values, as a fraction
    bool percent;  // the measured values are written in percent
    bool perMaterial;  // the fit takes one thickness factor per material
};

const std::vector<Example>& Examples();

// lamivex-fit's options for the example, beside the two files.
std::vector<std::string> FitOptions(const Example& example);

// Writes NAME.layer and NAME-measured.dat of every example into folder, with the optical constants
// of the Materials folder materials alone; false, after a message on standard error, when one could
// not be made.
bool WriteExamples(const std::filesystem::path& materials, const std::filesystem::path& folder);

}  // namespace lamivex::examples
