#pragma once
// Inside the stack and in the phase of the light: the complex amplitudes r and t of the coating, their
// phase, group delay and group-delay dispersion, the field and the admittance at any depth, the
// index profile, and T and R against the angle of incidence. All of it from the layer matrices the
// simulation multiplies, with thick opaque layers carried apart in powers of two as it does.
//
// Conventions: N = n − i·k and the time dependence exp(+iωt), so a thicker layer delays the light
// and GD = −dφ/dω is positive for a delay. r is taken at the front face of the coating, t from the
// front face into the substrate just behind the coating, the substrate taken as semi-infinite: its
// thickness and back surface enter T and R but never a phase.

#include <complex>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/model.h"

namespace lamivex {

struct NKFileContents;
struct Workspace;

// dn/dλ and dk/dλ (per nm) at every point of a design, for its materials and its substrate; a
// medium left empty does not disperse.
struct DesignDispersion {
    std::vector<IndexOnPoints> materials;  // as Design::materials
    IndexOnPoints substrate;
};

// dn/dλ and dk/dλ of the table's interpolation at each wavelength: the slope between the two rows
// around it; at a row itself, the mean of the slopes on its two sides, beyond the ends (where the
// table holds its values) nothing.
IndexOnPoints SlopesOnPointsOf(const NKFileContents& contents, const std::vector<double>& wavelength);

// The document's design at the given wavelengths, as DesignOfDocument reads it, with its
// materials' dispersion from the same files.
struct DocumentStack {
    std::optional<Design> design;
    DesignDispersion dispersion;
    std::string unreadableFile;  // without a design: the first file that could not be read
};
DocumentStack StackOfDocument(const Workspace& ws, std::vector<double> wavelength);

// The amplitudes of one light (s, or p; along the normal the two are one) at every point: r and t
// as ratios of the electric-field amplitudes of the reflected and the transmitted wave to the
// incident one (for p light r takes the sign that makes it r of s light along the normal); their
// phase in degrees in (−180, 180], the group delay in fs and the group-delay dispersion in fs².
struct LightAmplitudes {
    Polarisation polarisation;
    std::vector<std::complex<double>> r, t;
    std::vector<double> phaseR, phaseT;
    std::vector<double> gdR, gdT;
    std::vector<double> gddR, gddT;
};

struct StackQuantities {
    std::vector<double> T, R, A;  // of the whole part, as the simulation gives T and R; A = 1 − T − R
    // The design's light; unpolarised light, s then p.
    std::vector<LightAmplitudes> lights;
};

// The quantities at every point of the design, on the worker pool's threads. GD and GDD are the
// derivatives of the layer matrices by ω, the materials dispersing as dispersion says.
StackQuantities QuantitiesOf(const Design& design, const DesignDispersion& dispersion);

// A place in the stack at the design's first wavelength: depth nm from the front face (negative in
// the ambient), in medium 0 (the ambient), 1 to m (the layers from the front) or m + 1 (the substrate).
struct DepthSample {
    double depth;
    std::size_t medium;
};

// Every step nm from the front face, in the ambient and the substrate over half a wavelength each,
// and at every interface once on each side of it: each medium's samples run from its top to its
// bottom, so a depth where one medium meets the next comes twice.
std::vector<DepthSample> SampledDepths(const Design& design, double step);

// Those of SampledDepths in the layers alone, where the admittance traces its locus; with no layer,
// the substrate's top.
std::vector<DepthSample> SampledLayerDepths(const Design& design, double step);

// The given depths, each in the medium it lies in; at an interface, the medium below.
std::vector<DepthSample> DepthsIn(const Design& design, const std::vector<double>& depth);

// |E|² at each sample over |E|² of the incident wave, at the design's first wavelength; for p light
// the whole field, along and across the layers. Unpolarised light: the mean, with s and p apart.
struct StackField {
    std::vector<double> E2;
    std::vector<double> E2s, E2p;  // unpolarised light only
};
StackField FieldOf(const Design& design, const std::vector<DepthSample>& samples);

// The admittance Y = H ÷ E of the stack below each sample in units of free space's, of the tilted
// fields (E and H along the layers) at an angle; unpolarised light: of s light, then of p light.
std::vector<std::vector<std::complex<double>>> AdmittanceOf(const Design& design,
                                                            const std::vector<DepthSample>& samples);

// n and k of the medium of each sample at the design's first wavelength (the ambient is 1 and 0).
IndexOnPoints IndexProfileOf(const Design& design, const std::vector<DepthSample>& samples);

// T and R at the design's first wavelength against the angle of incidence, in s and p light and
// their mean, each as the simulation gives it at that angle.
struct AngleScan {
    std::vector<double> angle;  // degrees
    std::vector<double> Ts, Rs, Tp, Rp, T, R;
};
AngleScan AngleScanOf(const Design& design, const std::vector<double>& angle);

// The angles from start to stop every step, as the grid of wavelengths is formed: nothing when the
// step is not positive, the range is empty or an angle is not one of incidence.
std::vector<double> AnglesOf(double start, double stop, double step);

}  // namespace lamivex
