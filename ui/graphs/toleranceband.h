#pragma once
// The tolerance band laid behind the simulated curves, and what tells when it no longer belongs
// to the document.

#include <optional>
#include <string>
#include <vector>

#include "analysis/tolerance.h"
#include "engine/workspace.h"
#include "ui/graphs/plotgeometry.h"

namespace lamivex {

class Graphics;

// Everything of the document that the simulated spectrum depends on.
struct SpectrumInputs {
    std::vector<std::string> materials;
    std::vector<double> thicknesses;
    std::string substrate;
    double substrateThickness = 0;
    bool specularBack = false;
    double angle = 0;
    Polarisation polarisation = Polarisation::Mean;
    std::vector<double> grid;

    static SpectrumInputs Of(const Workspace& ws);
    bool operator==(const SpectrumInputs&) const = default;
};

class ToleranceBand {
public:
    void set(ToleranceResult result, SpectrumInputs origin);

    // The band while the document still has the design and grid it was computed for; once they
    // have changed, the band is forgotten.
    const ToleranceResult* current(const Workspace& ws);

private:
    std::optional<ToleranceResult> result_;
    SpectrumInputs origin_;
};

// For T and for R as asked, a light band from the 5th to the 95th percentile and a thin dashed
// line at the median, over the points within the X range and the segment that leads into it, as
// the simulated curves are drawn.
void DrawToleranceBand(Graphics& g, const ToleranceResult& band, bool showT, bool showR, const PlotRanges& r);

}  // namespace lamivex
