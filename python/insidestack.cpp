/*
 * Python functions for what happens inside a coating: complex amplitudes with phase and delays,
 * the field, the admittance and the index against depth, and T and R over several angles. Each
 * begins with StackOf, which turns the script's design into the model's Design on the wavelengths
 * along with each file's dispersion on the same points. The numeric work runs with the GIL
 * released, so Python values are converted before it and results are packed after it. Every result
 * is a types.SimpleNamespace of numpy arrays.
 */
#include "python/insidestack.h"

#include <cmath>
#include <complex>
#include <string>
#include <utility>
#include <vector>

#include <pybind11/complex.h>
#include <pybind11/numpy.h>

#include "engine/insidestack.h"
#include "engine/model.h"
#include "engine/simulation.h"
#include "python/arrays.h"
#include "python/design.h"
#include "python/interrupt.h"

namespace lamivex::python {

namespace py = pybind11;

namespace {

// The design on the points with its materials' dispersion from the same files.
struct StackOfScript {
    Design design;
    DesignDispersion dispersion;
};

// model.files holds the substrate's file first and then each material's in the design's order, so
// index 0 fills the substrate and the rest fill materials in step with design.materials.
StackOfScript StackOf(const ScriptDesign& script, std::vector<double> wavelength)
{
    // wavelength is passed as a copy, not moved, because the slopes below are taken on the same
    // points.
    ModelDesign model = ModelDesignOf(script, wavelength, UnreadableLayerMessage);
    StackOfScript out{std::move(model.design), {}};
    out.dispersion.substrate = SlopesOnPointsOf(*model.files.front(), wavelength);
    for (std::size_t k = 1; k < model.files.size(); ++k) {
        out.dispersion.materials.push_back(SlopesOnPointsOf(*model.files[k], wavelength));
    }
    return out;
}

double OneWavelength(double wavelength)
{
    // The negated comparison also refuses NaN, since NaN > 0 is false; infinities fail isfinite.
    if (!(wavelength > 0) || !std::isfinite(wavelength)) BadArgument("wavelength", "needs a finite number above 0");
    return wavelength;
}

py::array_t<std::complex<double>> ComplexArray(const std::vector<std::complex<double>>& values)
{
    // A one-dimensional array of the vector's length, filled by copying.
    py::array_t<std::complex<double>> array(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), array.mutable_data());
    return array;
}

py::object Namespace(py::dict attributes)
{
    // Each dict key becomes an attribute of the namespace, so keys must be strings that Python
    // accepts as names.
    return py::module_::import("types").attr("SimpleNamespace")(**attributes);
}

// r or t of one light: the complex values with their phase, group delay and dispersion.
py::object AmplitudeOf(const std::vector<std::complex<double>>& value, std::vector<double> phase,
                       std::vector<double> gd, std::vector<double> gdd)
{
    py::dict a;
    a["value"] = ComplexArray(value);
    a["phase"] = ArrayOf(std::move(phase));
    a["gd"] = ArrayOf(std::move(gd));
    a["gdd"] = ArrayOf(std::move(gdd));
    return Namespace(a);
}

// The suffix of a light's names: none for the design's one light, _s and _p for unpolarised light.
std::string SuffixOf(const std::vector<LightAmplitudes>& lights, const LightAmplitudes& light)
{
    // One light means the design's own polarisation was used alone; with two, S is named _s and
    // the other _p.
    if (lights.size() == 1) return "";
    return light.polarisation == Polarisation::S ? "_s" : "_p";
}

py::object Amplitudes(const ScriptDesign& script, const py::object& wavelengths)
{
    // No wavelengths takes the design's saved range and step.
    const StackOfScript stack =
        StackOf(script, wavelengths.is_none() ? SavedGrid(script) : Wavelengths(wavelengths));
    StackQuantities q;
    {
        py::gil_scoped_release unlocked;
        q = QuantitiesOf(stack.design, stack.dispersion);
    }
    py::dict out;
    // The wavelengths are copied because the stack is const.
    out["wavelength"] = ArrayOf(std::vector<double>(stack.design.wavelength));
    out["T"] = ArrayOf(std::move(q.T));
    out["R"] = ArrayOf(std::move(q.R));
    out["A"] = ArrayOf(std::move(q.A));
    // Only phase, gd and gdd are moved out of each light; r, t and polarisation stay intact for
    // AmplitudeOf and SuffixOf.
    for (LightAmplitudes& light : q.lights) {
        const std::string suffix = SuffixOf(q.lights, light);
        out[("r" + suffix).c_str()] = AmplitudeOf(light.r, std::move(light.phaseR), std::move(light.gdR), std::move(light.gddR));
        out[("t" + suffix).c_str()] = AmplitudeOf(light.t, std::move(light.phaseT), std::move(light.gdT), std::move(light.gddT));
    }
    return Namespace(out);
}

std::vector<double> DepthsOf(const std::vector<DepthSample>& samples)
{
    std::vector<double> depth;
    for (const DepthSample& sample : samples) depth.push_back(sample.depth);
    return depth;
}

// The design at one wavelength, and the depths asked for or every nanometre.
struct AtOneWavelength {
    StackOfScript stack;
    std::vector<DepthSample> samples;
};

AtOneWavelength AtWavelength(const ScriptDesign& script, double wavelength, const py::object& depths, bool layersOnly)
{
    // The stack is built on a single wavelength. Depths given are checked as finite and placed by
    // DepthsIn; otherwise samples are every 1 nm, through the layers only for admittance and over
    // the whole span for field and index_profile.
    AtOneWavelength at{StackOf(script, {OneWavelength(wavelength)}), {}};
    at.samples = !depths.is_none() ? DepthsIn(at.stack.design, FiniteValues(depths, "depths"))
                 : layersOnly     ? SampledLayerDepths(at.stack.design, 1)
                                  : SampledDepths(at.stack.design, 1);
    return at;
}

py::object Field(const ScriptDesign& script, double wavelength, const py::object& depths)
{
    const AtOneWavelength at = AtWavelength(script, wavelength, depths, false);
    StackField field;
    {
        py::gil_scoped_release unlocked;
        field = FieldOf(at.stack.design, at.samples);
    }
    py::dict out;
    out["depth"] = ArrayOf(DepthsOf(at.samples));
    out["E2"] = ArrayOf(std::move(field.E2));
    // E2s stays empty for a polarised design, so E2_s and E2_p appear only for unpolarised light.
    if (!field.E2s.empty()) {
        out["E2_s"] = ArrayOf(std::move(field.E2s));
        out["E2_p"] = ArrayOf(std::move(field.E2p));
    }
    return Namespace(out);
}

py::object Admittance(const ScriptDesign& script, double wavelength, const py::object& depths)
{
    const AtOneWavelength at = AtWavelength(script, wavelength, depths, true);
    std::vector<std::vector<std::complex<double>>> Y;
    {
        py::gil_scoped_release unlocked;
        Y = AdmittanceOf(at.stack.design, at.samples);
    }
    py::dict out;
    out["depth"] = ArrayOf(DepthsOf(at.samples));
    // Y holds one row per light: one for a polarised design, otherwise s first, then p.
    if (Y.size() == 1) {
        out["Y"] = ComplexArray(Y[0]);
    } else {
        out["Y_s"] = ComplexArray(Y[0]);
        out["Y_p"] = ComplexArray(Y[1]);
    }
    return Namespace(out);
}

py::object IndexProfile(const ScriptDesign& script, double wavelength, const py::object& depths)
{
    const AtOneWavelength at = AtWavelength(script, wavelength, depths, false);
    // The profile is computed with the GIL held.
    IndexOnPoints profile = IndexProfileOf(at.stack.design, at.samples);
    py::dict out;
    out["depth"] = ArrayOf(DepthsOf(at.samples));
    out["n"] = ArrayOf(std::move(profile.n));
    out["k"] = ArrayOf(std::move(profile.k));
    return Namespace(out);
}

py::object SimulateOverAngles(const ScriptDesign& script, const py::object& wavelengths, const py::object& angles)
{
    // Angles are checked before StackOf, so a bad angle is refused before any material file is
    // read.
    const std::vector<double> angle = FiniteValues(angles, "angles");
    for (const double a : angle) {
        if (!IsIncidentAngle(a)) BadArgument("angles", "needs angles in degrees from 0 to below 90");
    }
    // The design is copied out of the stack so that its incidentAngle can change for each row.
    Design design = StackOf(script, wavelengths.is_none() ? SavedGrid(script) : Wavelengths(wavelengths)).design;
    const std::size_t points = design.wavelength.size();
    // T and R are row-major [angle, wavelength]: with 3 angles over 101 points each holds 303
    // values, and angle 2's row starts at 2 × 101 = 202.
    std::vector<double> T(angle.size() * points), R(angle.size() * points);
    {
        py::gil_scoped_release unlocked;
        // One scratch is shared by every angle's run.
        ModelScratch scratch;
        for (std::size_t a = 0; a < angle.size(); ++a) {
            // RaiseOnSignal is called between angles, not before the first.
            if (a > 0) RaiseOnSignal();
            design.incidentAngle = angle[a];
            // Each run covers every point, from 0 to design.points(), writing straight into that
            // angle's row.
            SimulateOnWorkers(design, {0, design.points()}, T.data() + a * points, R.data() + a * points, scratch);
        }
    }
    py::dict out;
    out["wavelength"] = ArrayOf(std::vector<double>(design.wavelength));
    out["angle"] = ArrayOf(std::vector<double>(angle));
    // The flat vector is shaped as angle.size() rows of points values.
    out["T"] = ArrayOf(std::move(T), angle.size(), points);
    out["R"] = ArrayOf(std::move(R), angle.size(), points);
    return Namespace(out);
}

}  // namespace

void BindInsideStack(py::module_& module)
{
    module.def("amplitudes", &Amplitudes, py::arg("design"), py::arg("wavelengths") = py::none(),
               R"(The complex amplitudes of the coating at the wavelengths (nm; default the design's range).

A namespace of wavelength, T, R and A = 1 - T - R (of the whole part, as simulate gives T and R),
and r and t at the design's angle and polarisation (r_s, t_s, r_p, t_p for unpolarised light),
each with .value (complex: the ratio of the reflected or transmitted electric-field amplitude to
the incident one), .phase (degrees, in (-180, 180]), .gd (group delay, fs) and .gdd (group-delay
dispersion, fs^2). r is taken at the front face, t into the substrate just behind the coating, the
substrate semi-infinite; time goes as exp(+i omega t) with N = n - ik, so a delay is positive.
GD and GDD are exact derivatives, the materials dispersing as their tables say.)");

    module.def("field", &Field, py::arg("design"), py::arg("wavelength"), py::arg("depths") = py::none(),
               R"(|E|^2 in the stack at one wavelength over the incident wave's, against depth (nm).

A namespace of depth and E2 (with E2_s and E2_p for unpolarised light, E2 their mean). Depth is
counted from the front face of the coating, negative in front of it; by default every nm from
half a wavelength in front to half a wavelength into the substrate, every interface once on each
side. In p light E2 is the whole field, along and across the layers.)");

    module.def("admittance", &Admittance, py::arg("design"), py::arg("wavelength"), py::arg("depths") = py::none(),
               R"(The optical admittance Y = H/E of the stack below each depth, in units of free space's.

A namespace of depth and Y (complex; Y_s and Y_p for unpolarised light); by default every nm
through the layers: the admittance locus, from the coating's admittance at depth 0 to the
substrate's at the bottom.)");

    module.def("index_profile", &IndexProfile, py::arg("design"), py::arg("wavelength"), py::arg("depths") = py::none(),
               "n and k against depth at one wavelength: a namespace of depth, n and k, at the depths of field.");

    // angles is keyword-only and has no default, so it must always be named; wavelengths defaults
    // to the saved range.
    module.def("simulate", &SimulateOverAngles, py::arg("design"), py::arg("wavelengths") = py::none(), py::kw_only(),
               py::arg("angles"),
               R"(With angles (degrees, 0 to below 90): T and R at every angle and wavelength.

A namespace of wavelength, angle, and T and R as 2-D arrays [angle, wavelength], each row the
spectrum simulate gives at that angle, in the design's polarisation.)");
}

}  // namespace lamivex::python
