#pragma once
// Dispersion models: n and k of a material as a formula of wavelength with a few parameters in the
// units coating engineers quote, with the exact derivatives of n and k with respect to each
// parameter, so that a fit of the parameters to a measured spectrum has an exact Jacobian.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lamivex {

enum class DispersionKind {
    Constant,      // n, k
    Cauchy,        // n = A + B/λ² + C/λ⁴ (λ in µm), k = Ak·exp(β·(E − Eb)) (E the photon energy in eV)
    Sellmeier,     // n² = 1 + Σ Bi·λ²/(λ² − Ci) (λ in µm), k = 0
    TaucLorentz,   // ε of Eg, A, E0, C and ε∞ (all in eV but ε∞), amorphous dielectrics and semiconductors
    DrudeLorentz,  // ε = ε∞ − Ep²/(E² + iΓE) + Σ fj·Ej²/(Ej² − E² − iγj·E), metals and conductive oxides
};

// h·c in eV·nm: the photon energy in eV of light of a wavelength in nm is this over the wavelength.
inline constexpr double kEvNm = 1239.841984;

// The largest number of parameters of any model: Drude–Lorentz with three oscillators.
inline constexpr int kMaxDispersionParameters = 12;

// The keywords of the batch tools: "constant", "cauchy", "sellmeier", "tauc-lorentz", "drude-lorentz".
std::string_view DispersionKeyword(DispersionKind kind);
std::optional<DispersionKind> DispersionKindOfKeyword(std::string_view keyword);
// "Tauc-Lorentz" and the like, for reports and material files.
std::string_view DispersionName(DispersionKind kind);

// Sellmeier terms or Lorentz oscillators a model may have; a model without them takes only 0.
int MinTerms(DispersionKind kind);
int MaxTerms(DispersionKind kind);
int DefaultTerms(DispersionKind kind);

struct DispersionParameter {
    std::string name;  // as typed on a command line: "Eg", "B2", "einf"
    std::string unit;  // "eV", "µm²"; empty for a plain number
    double start;      // a start that suits a typical film
    // The widest bounds: the lower one keeps the model physical (k ≥ 0, Tauc–Lorentz parameters
    // positive); a fit may narrow them, never widen the lower one.
    double lower;
    double upper;
    bool heldByDefault = false;  // a parameter the data rarely tell apart from the others
};

struct DispersionModel {
    DispersionKind kind = DispersionKind::Constant;
    int terms = 0;
    std::vector<double> values;  // in the order of DispersionParameters(kind, terms)
};

std::vector<DispersionParameter> DispersionParameters(DispersionKind kind, int terms);

// The model with every parameter at its start value.
DispersionModel DefaultDispersionModel(DispersionKind kind, int terms);

struct OpticalIndex {
    double n;
    double k;
};

// n and k at a wavelength in nm. With dn and dk, also ∂n/∂p and ∂k/∂p of every parameter into
// dn[p] and dk[p]. Not numbers where the model has no physical index (n ≤ 0 there).
OpticalIndex IndexOfModel(const DispersionModel& model, double wavelength, double* dn = nullptr,
                          double* dk = nullptr);

// What keeps the values from being a physical model, as a message: a value that is not a number,
// the relations between parameters that a model requires (Tauc–Lorentz: E0 > Eg/2 and C < 2·E0),
// or n ≤ 0 or k < 0 at any of the wavelengths.
std::optional<std::string> DispersionProblem(const DispersionModel& model, const std::vector<double>& wavelengths);

// Command-line text: "Eg=4.1,A=180" sets those values of the model, "Eg,A" marks those parameters
// in `marked` (sized to the model's parameters). A message for a name the model has not or a value
// that is not a number, with nothing changed; no value when all went in.
std::optional<std::string> AssignDispersionValues(DispersionModel& model, std::string_view text);
std::optional<std::string> MarkDispersionParameters(const DispersionModel& model, std::string_view text,
                                                    std::vector<bool>& marked);

// One line with the model and every parameter: "Tauc-Lorentz: Eg = 4.1 eV, A = 180 eV, ...".
std::string DispersionDescription(const DispersionModel& model);

}  // namespace lamivex
