/*
 * Evaluates optical dispersion models, n and k as functions of wavelength in nm, and manages their
 * parameter lists, defaults, validation and editing from text. Each formula is a template, so
 * Evaluate runs it either on plain doubles or on ceres::Jet dual numbers that carry exact
 * derivatives by every parameter, and IndexOfModel chooses between the two. The kKinds table holds
 * each kind's keyword, display name and term limits. DispersionParameters fixes the order of
 * values that the model's values, the derivative arrays, the text parsers and the description all
 * share. Edits parsed from text are applied to copies and committed only when every item is valid.
 */
#include "analysis/dispersion.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <numbers>

#include <ceres/jet.h>

#include "engine/text.h"

namespace lamivex {

namespace {

constexpr double kPi = std::numbers::pi;

// Real and imaginary parts of a permittivity, kept in T so that dual numbers pass through
// unchanged.
template <typename T>
struct ComplexOf {
    T re;
    T im;
};

template <typename T>
struct IndexOf {
    T n;
    T k;
};

// n − i·k = √ε with k ≥ 0 for ε2 ≥ 0; the larger of n and k comes from the square root, the other
// from ε2 = 2·n·k, so neither loses its digits to cancellation.
template <typename T>
IndexOf<T> IndexOfPermittivity(const ComplexOf<T>& epsilon)
{
    using std::sqrt;
    const T modulus = sqrt(epsilon.re * epsilon.re + epsilon.im * epsilon.im);
    // For a non-negative real part, n ≥ k, so n comes from the root. For example, ε = 4 gives
    // modulus 4, n = 2 and k = 0, while ε = −4 takes the other branch and gives k = 2 and n = 0.
    if (epsilon.re >= 0.0) {
        const T n = sqrt((modulus + epsilon.re) / 2.0);
        return {n, epsilon.im / (2.0 * n)};
    }
    const T k = sqrt((modulus - epsilon.re) / 2.0);
    return {epsilon.im / (2.0 * k), k};
}

template <typename T>
IndexOf<T> Cauchy(const T* p, double wavelength)
{
    using std::exp;
    // Wavelength in µm squared, matching the units µm² and µm⁴ of B and C.
    const double squared = (wavelength / 1000) * (wavelength / 1000);
    const T& A = p[0];
    const T& B = p[1];
    const T& C = p[2];
    const T& amplitude = p[3];
    const T& exponent = p[4];
    const T& edge = p[5];
    // The second part is the Urbach absorption tail: k = Ak·exp(beta·(E − Eb)), where E is the
    // photon energy from the wavelength.
    return {A + B / squared + C / (squared * squared), amplitude * exp(exponent * (kEvNm / wavelength - edge))};
}

template <typename T>
IndexOf<T> Sellmeier(const T* p, int terms, double wavelength)
{
    using std::sqrt;
    const double squared = (wavelength / 1000) * (wavelength / 1000);
    T nSquared = T(1.0);
    // n² = 1 + Σ B·λ²/(λ² − C) with λ in µm. For example, B1 = 1 and C1 = 0.01 at 500 nm give 1 +
    // 0.25/0.24, so n ≈ 1.429. Sellmeier materials have k = 0.
    for (int j = 0; j < terms; ++j) nSquared += p[2 * j] * squared / (squared - p[2 * j + 1]);
    return {sqrt(nSquared), T(0.0)};
}

// After Jellison and Modine: ε2 is a Lorentz oscillator times the Tauc gap, zero below Eg; ε1 is
// its Kramers–Kronig transform in closed form. The two logarithms of |E − Eg| are joined, so the
// formula holds at E = Eg too.
template <typename T>
ComplexOf<T> TaucLorentz(const T* p, double wavelength)
{
    using std::atan;
    using std::abs;
    using std::log;
    using std::sqrt;
    const double E = kEvNm / wavelength;
    const T& Eg = p[0];
    const T& A = p[1];
    const T& E0 = p[2];
    const T& C = p[3];
    const T& epsilonInfinity = p[4];
    const T E0s = E0 * E0, Egs = Eg * Eg, Cs = C * C;
    const double Es = E * E;
    // alpha is real only while C < 2·E0, which DispersionProblem requires before a model is
    // accepted.
    const T alpha = sqrt(4.0 * E0s - Cs);
    const T gammaSquared = E0s - Cs / 2.0;
    const T zeta4 = (Es - gammaSquared) * (Es - gammaSquared) + alpha * alpha * Cs / 4.0;
    const T aLn = (Egs - E0s) * Es + Egs * Cs - E0s * (E0s + 3.0 * Egs);
    const T aAtan = (Es - E0s) * (E0s + Egs) + Egs * Cs;
    const T below = E - Eg;
    // (E − Eg)²·ln|E − Eg| tends to 0 as E nears Eg, so the term is set to 0 exactly there instead
    // of evaluating log(0).
    const T belowTerm = below == 0.0 ? T(0.0) : below * below / E * log(abs(below));
    const T epsilon1 =
        epsilonInfinity +
        A * C * aLn / (2.0 * kPi * zeta4 * alpha * E0) * log((E0s + Egs + alpha * Eg) / (E0s + Egs - alpha * Eg)) -
        A * aAtan / (kPi * zeta4 * E0) * (kPi - atan((2.0 * Eg + alpha) / C) + atan((alpha - 2.0 * Eg) / C)) +
        2.0 * A * E0 * Eg * (Es - gammaSquared) / (kPi * zeta4 * alpha) *
            (kPi + 2.0 * atan(2.0 * (gammaSquared - Egs) / (alpha * C))) +
        A * E0 * C / (kPi * zeta4) *
            (-belowTerm + (E + Eg) * (E + Eg) / E * log(E + Eg) - Eg * log((E0s - Egs) * (E0s - Egs) + Egs * Cs));
    // Absorption only above the gap: ε2 is zero at and below Eg.
    const T epsilon2 = E > Eg ? A * E0 * C * below * below / (((Es - E0s) * (Es - E0s) + Cs * Es) * E) : T(0.0);
    return {epsilon1, epsilon2};
}

template <typename T>
ComplexOf<T> DrudeLorentz(const T* p, int oscillators, double wavelength)
{
    // Photon energy for this wavelength, in the same units as the parameters that are given in eV.
    const double E = kEvNm / wavelength;
    const T& epsilonInfinity = p[0];
    const T& plasma = p[1];
    const T& damping = p[2];
    // Free-electron (Drude) term, then one Lorentz term per oscillator. Parameters come three per
    // oscillator after the first three.
    const T free = plasma * plasma / (E * E + damping * damping);
    ComplexOf<T> epsilon{epsilonInfinity - free, free * damping / E};
    for (int j = 0; j < oscillators; ++j) {
        const T& strength = p[3 + 3 * j];
        const T& centre = p[4 + 3 * j];
        const T& width = p[5 + 3 * j];
        const T detuning = centre * centre - E * E;
        const T scale = strength * centre * centre / (detuning * detuning + width * width * E * E);
        epsilon.re += scale * detuning;
        epsilon.im += scale * width * E;
    }
    return epsilon;
}

template <typename T>
IndexOf<T> Evaluate(DispersionKind kind, int terms, const T* p, double wavelength)
{
    switch (kind) {
    case DispersionKind::Constant:
        // A constant model's parameters are n and k themselves.
        return {p[0], p[1]};
    case DispersionKind::Cauchy:
        return Cauchy(p, wavelength);
    case DispersionKind::Sellmeier:
        return Sellmeier(p, terms, wavelength);
    case DispersionKind::TaucLorentz:
        // The two permittivity models go through the complex square root, while the index models
        // give n and k directly.
        return IndexOfPermittivity(TaucLorentz(p, wavelength));
    case DispersionKind::DrudeLorentz:
        return IndexOfPermittivity(DrudeLorentz(p, terms, wavelength));
    }
    return {T(0.0), T(0.0)};
}

// Per-kind facts: the keyword used in text, the name shown to the user and the allowed and default
// number of terms. Kinds without terms have all three at 0.
struct KindInfo {
    DispersionKind kind;
    std::string_view keyword;
    std::string_view name;
    int minTerms;
    int maxTerms;
    int defaultTerms;
};

constexpr KindInfo kKinds[] = {
    {DispersionKind::Constant, "constant", "Constant", 0, 0, 0},
    {DispersionKind::Cauchy, "cauchy", "Cauchy-Urbach", 0, 0, 0},
    {DispersionKind::Sellmeier, "sellmeier", "Sellmeier", 1, 3, 1},
    {DispersionKind::TaucLorentz, "tauc-lorentz", "Tauc-Lorentz", 0, 0, 0},
    {DispersionKind::DrudeLorentz, "drude-lorentz", "Drude-Lorentz", 0, 3, 1},
};

const KindInfo& InfoOf(DispersionKind kind)
{
    for (const KindInfo& info : kKinds) {
        if (info.kind == kind) return info;
    }
    // Falls back to the first entry for a value not in the table.
    return kKinds[0];
}

// One-based names: j = 0 gives "B1".
std::string Numbered(const char* name, int j) { return name + std::to_string(j + 1); }

std::vector<std::string_view> CommaItems(std::string_view text)
{
    std::vector<std::string_view> items;
    // Splits on every comma without trimming. Empty text gives one empty item, and "a,,b" gives an
    // empty item in the middle; no parameter matches an empty name, so both are reported as
    // unknown.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        items.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

std::optional<std::size_t> ParameterIndex(const DispersionModel& model, std::string_view name)
{
    // The parameter list is rebuilt on every lookup; the position found is the index into
    // model.values.
    const std::vector<DispersionParameter> parameters = DispersionParameters(model.kind, model.terms);
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (parameters[i].name == name) return i;
    }
    return std::nullopt;
}

std::string UnknownParameter(const DispersionModel& model, std::string_view name)
{
    std::string known;
    for (const DispersionParameter& p : DispersionParameters(model.kind, model.terms)) {
        known += (known.empty() ? "" : ", ") + p.name;
    }
    // For example: the Constant model has no parameter "x"; its parameters are n, k.
    return "the " + std::string(DispersionName(model.kind)) + " model has no parameter \"" + std::string(name) +
           "\"; its parameters are " + known;
}

}  // namespace

std::string_view DispersionKeyword(DispersionKind kind) { return InfoOf(kind).keyword; }
std::string_view DispersionName(DispersionKind kind) { return InfoOf(kind).name; }
int MinTerms(DispersionKind kind) { return InfoOf(kind).minTerms; }
int MaxTerms(DispersionKind kind) { return InfoOf(kind).maxTerms; }
int DefaultTerms(DispersionKind kind) { return InfoOf(kind).defaultTerms; }

std::optional<DispersionKind> DispersionKindOfKeyword(std::string_view keyword)
{
    for (const KindInfo& info : kKinds) {
        if (info.keyword == keyword) return info.kind;
    }
    return std::nullopt;
}

std::vector<DispersionParameter> DispersionParameters(DispersionKind kind, int terms)
{
    switch (kind) {
    case DispersionKind::Constant:
        // Each entry holds name, unit, starting value, lower and upper bound. The optional last
        // flag, set only on Eb, marks a parameter that is held unless the user asks to fit it.
        return {{"n", "", 1.5, 0.01, 10}, {"k", "", 0, 0, 10}};
    case DispersionKind::Cauchy:
        // Amplitude and band edge of the tail only scale each other: the edge is held unless asked.
        return {{"A", "", 1.5, 0.01, 10},   {"B", "µm²", 0.005, -1, 1},   {"C", "µm⁴", 0, -1, 1},
                {"Ak", "", 0.001, 0, 10}, {"beta", "1/eV", 1.5, 0, 50}, {"Eb", "eV", 3.5, 0.01, 20, true}};
    case DispersionKind::Sellmeier: {
        // A resonance in the ultraviolet, a weaker one beside it, one in the infrared.
        const double startB[] = {1, 0.2, 1};
        const double startC[] = {0.01, 0.05, 100};
        std::vector<DispersionParameter> parameters;
        for (int j = 0; j < terms; ++j) {
            parameters.push_back({Numbered("B", j), "", startB[j], 0, 100});
            parameters.push_back({Numbered("C", j), "µm²", startC[j], 0, 1e6});
        }
        return parameters;
    }
    case DispersionKind::TaucLorentz:
        return {{"Eg", "eV", 3.5, 0.01, 20}, {"A", "eV", 150, 0.01, 2000}, {"E0", "eV", 6, 0.01, 50},
                {"C", "eV", 2, 0.01, 50},    {"einf", "", 1.8, 0.01, 50}};
    case DispersionKind::DrudeLorentz: {
        std::vector<DispersionParameter> parameters{
            {"einf", "", 3.5, 0.01, 100}, {"Ep", "eV", 2, 0, 50}, {"Gamma", "eV", 0.1, 0, 20}};
        for (int j = 0; j < terms; ++j) {
            parameters.push_back({Numbered("f", j), "", 1, 0, 1000});
            // Oscillator centres start 2 eV apart, at 4, 6 and 8 eV, so they do not coincide.
            parameters.push_back({Numbered("E", j), "eV", 4.0 + 2 * j, 0.01, 50});
            parameters.push_back({Numbered("g", j), "eV", 0.5, 0, 20});
        }
        return parameters;
    }
    }
    return {};
}

// The values are the parameters' starting values, in parameter order.
DispersionModel DefaultDispersionModel(DispersionKind kind, int terms)
{
    DispersionModel model{kind, terms, {}};
    for (const DispersionParameter& p : DispersionParameters(kind, terms)) model.values.push_back(p.start);
    return model;
}

namespace {

// n, k and their exact derivatives by every parameter at once, on forward-mode dual numbers of as
// many parts as the model has parameters, so that models with few parameters pay for no more.
template <int Parameters>
OpticalIndex IndexWithDerivatives(const DispersionModel& model, double wavelength, double* dn, double* dk)
{
    using Dual = ceres::Jet<double, Parameters>;
    // Precondition: count is at most Parameters, because each value seeds its own derivative slot.
    const std::size_t count = model.values.size();
    // As many as any model reads: a model's formula is compiled for every size of dual number, and
    // must not read past the array even where it is never called with it.
    Dual p[kMaxDispersionParameters];
    // Value i gets derivative 1 in slot i and 0 elsewhere, so slot i of the result is ∂/∂
    // parameter i. Entries beyond count stay default-constructed and are never read by the
    // formula.
    for (std::size_t i = 0; i < count; ++i) p[i] = Dual(model.values[i], static_cast<int>(i));
    const IndexOf<Dual> index = Evaluate(model.kind, model.terms, p, wavelength);
    for (std::size_t i = 0; i < count; ++i) {
        // dn and dk, when given, must have room for one entry per parameter.
        if (dn != nullptr) dn[i] = index.n.v[static_cast<int>(i)];
        if (dk != nullptr) dk[i] = index.k.v[static_cast<int>(i)];
    }
    return {index.n.a, index.k.a};
}

}  // namespace

OpticalIndex IndexOfModel(const DispersionModel& model, double wavelength, double* dn, double* dk)
{
    // Without derivative outputs the formula runs on plain doubles and costs no dual arithmetic.
    if (dn == nullptr && dk == nullptr) {
        const IndexOf<double> index = Evaluate(model.kind, model.terms, model.values.data(), wavelength);
        return {index.n, index.k};
    }
    // Sizes that occur often get their own dual width: 2 for Constant, 5 for Tauc-Lorentz, 6 for
    // Cauchy. Every other count uses the widest width.
    switch (model.values.size()) {
    case 2:
        return IndexWithDerivatives<2>(model, wavelength, dn, dk);
    case 5:
        return IndexWithDerivatives<5>(model, wavelength, dn, dk);
    case 6:
        return IndexWithDerivatives<6>(model, wavelength, dn, dk);
    default:
        return IndexWithDerivatives<kMaxDispersionParameters>(model, wavelength, dn, dk);
    }
}

std::optional<std::string> DispersionProblem(const DispersionModel& model, const std::vector<double>& wavelengths)
{
    const std::vector<DispersionParameter> parameters = DispersionParameters(model.kind, model.terms);
    // Checks run in order, and only the first problem found is returned as a message.
    if (model.values.size() != parameters.size()) return "モデルのパラメータの数が正しくありません。";
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (!std::isfinite(model.values[i])) return "パラメータ " + parameters[i].name + " の値が数値ではありません。";
    }
    if (model.kind == DispersionKind::TaucLorentz) {
        const double Eg = model.values[0], E0 = model.values[2], C = model.values[3];
        // The negated comparisons also reject NaN.
        if (!(E0 > Eg / 2)) return "Tauc-Lorentz モデルでは E0 が Eg/2 より大きくなければなりません。";
        if (!(C < 2 * E0)) return "Tauc-Lorentz モデルでは C が 2×E0 より小さくなければなりません。";
    }
    // The model must give a finite n > 0 and a finite k ≥ 0 at every wavelength; the message names
    // the first wavelength that fails.
    for (const double wavelength : wavelengths) {
        const OpticalIndex index = IndexOfModel(model, wavelength);
        if (!(index.n > 0) || !std::isfinite(index.n)) {
            return "このパラメータでは " + NumberText(wavelength) + " nm で屈折率 n が正の数になりません。";
        }
        if (!(index.k >= 0) || !std::isfinite(index.k)) {
            return "このパラメータでは " + NumberText(wavelength) + " nm で消衰係数 k が0以上の数になりません。";
        }
    }
    return std::nullopt;
}

std::optional<std::string> AssignDispersionValues(DispersionModel& model, std::string_view text)
{
    std::vector<double> values = model.values;
    // Items have the form name=value. A name without "=" gets an empty number and fails, and when
    // a name appears twice, its later value wins.
    for (const std::string_view item : CommaItems(text)) {
        const std::size_t equals = item.find('=');
        const std::string_view name = item.substr(0, equals);
        const auto index = ParameterIndex(model, name);
        if (!index) return UnknownParameter(model, name);
        const std::string_view number = equals == std::string_view::npos ? "" : item.substr(equals + 1);
        double value = 0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
        // The whole text after "=" must be a finite number, so "1.5x" is rejected. std::from_chars
        // also does not accept a leading "+".
        if (number.empty() || error != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) {
            return "the value of " + std::string(name) + " is not a number: \"" + std::string(number) + "\"";
        }
        values[*index] = value;
    }
    // Assigned only after every item has parsed, so an error leaves the model's values as they
    // were.
    model.values = std::move(values);
    return std::nullopt;
}

std::optional<std::string> MarkDispersionParameters(const DispersionModel& model, std::string_view text,
                                                    std::vector<bool>& marked)
{
    // marked must have one entry per parameter. Names are set in a copy, so an unknown name leaves
    // marked unchanged.
    std::vector<bool> result = marked;
    for (const std::string_view name : CommaItems(text)) {
        const auto index = ParameterIndex(model, name);
        if (!index) return UnknownParameter(model, name);
        result[*index] = true;
    }
    marked = std::move(result);
    return std::nullopt;
}

std::string DispersionDescription(const DispersionModel& model)
{
    const std::vector<DispersionParameter> parameters = DispersionParameters(model.kind, model.terms);
    std::string text = std::string(DispersionName(model.kind)) + ":";
    for (std::size_t i = 0; i < parameters.size() && i < model.values.size(); ++i) {
        // Stops at the shorter of the two lists, giving for example "Sellmeier: B1 = 1, C1 = 0.01
        // µm²".
        text += (i == 0 ? " " : ", ") + parameters[i].name + " = " + NumberText(model.values[i]);
        if (!parameters[i].unit.empty()) text += " " + parameters[i].unit;
    }
    return text;
}

}  // namespace lamivex
