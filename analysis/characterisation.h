#pragma once
// The optical constants of one film from a measured spectrum: a bounded least-squares fit of the
// parameters of a dispersion model (and optionally the film's thickness) to the measured T and/or
// R of a design in which that film is the unknown layer.

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/dispersion.h"
#include "analysis/thicknessfit.h"
#include "engine/workspace.h"

namespace lamivex {

struct CharacterisationSettings {
    std::size_t layer = 0;  // the film, from the air side
    DispersionModel start;
    std::vector<double> lower;  // each parameter's bounds, within DispersionParameters' own
    std::vector<double> upper;
    std::vector<bool> held;     // parameters kept at their start value
    // The start is the model's own: the free parameters are first fitted to the n and k the film's
    // layer has now, so that the fit starts where the film is. False once a start was typed.
    bool startFromMaterial = false;
    bool fitThickness = true;
    double thicknessLower = 0;  // nm
    double thicknessUpper = 0;
    // Fits from the best thicknesses of a scan over the fringe orders around the design's; without
    // it, one fit from the design's thickness, for a film whose fringe order is known.
    bool scanFringeOrders = true;
    bool fitT = true;
    bool fitR = true;
    bool percent = false;  // the measured values are in percent, not fractions
    double bandFrom = 0;   // nm; measured points from bandFrom to bandTo take part
    double bandTo = 0;
    int maxIterations = 200;
};

// The model with its own start values (fitted to the layer's material before the fit) and bounds,
// what the reference spectrum holds (as the thickness fit reads it), the film's thickness fitted
// between half and one and a half times its present one.
CharacterisationSettings DefaultCharacterisationSettings(const Workspace& ws, std::size_t layer, DispersionKind kind,
                                                         int terms);

// The model's start, bounds and held parameters set back to the model's own for another model,
// the start to be fitted to the layer's material.
void ChooseModel(CharacterisationSettings& settings, DispersionKind kind, int terms);

// The first thing that keeps the settings from a fit of the design on the given wavelengths in the
// band, as a message.
std::optional<std::string> CharacterisationProblem(const Design& design, const std::vector<double>& wavelengths,
                                                   const CharacterisationSettings& settings);

// The design on the measured points inside the band, with the film's own material in the design's
// last material (so no other layer changes with it), and the measured values there as fractions.
struct DocumentCharacterisationInput {
    std::optional<FitInput> input;
    std::string message;  // without an input: why there is none
};
DocumentCharacterisationInput CharacterisationInputOfDocument(const Workspace& ws,
                                                             const CharacterisationSettings& settings);

// One fitted quantity: a model parameter or the film's thickness.
struct FittedValue {
    std::string name;  // "Eg", "膜厚"
    std::string unit;  // "eV", "nm"
    double start = 0;
    double value = 0;
    double sigma = 0;  // ±1σ; 0 for a held value, not a number on a bound or when the data do not determine it
    bool held = false;
    bool atBound = false;  // the fit holds it on a bound, where the optimum lies beyond
};

struct CharacterisationResult {
    DispersionModel model;  // the fitted model
    double thickness = 0;   // the film's, after the fit
    std::vector<FittedValue> values;         // each parameter of the model, then the thickness
    std::vector<CorrelatedPair> correlated;  // indices into values; beyond 0.95 in magnitude
    // Groups of values (indices into values) the data cannot tell apart at all; they have no σ.
    std::vector<std::vector<std::size_t>> inseparable;
    double rmsBefore = 0;  // in the unit of the measured values, at the start the user gave
    double rmsAfter = 0;
    double noise = 0;  // of the measurement, as NoiseOfResiduals estimates it after the fit; in the same unit
    std::string startMaterial;     // the material whose n and k the start was fitted to; empty for a typed start
    double thicknessStart = 0;     // where the fit that won started: another fringe order than the design's when they differ
    int starts = 1;                // the fits made, from the thicknesses of the fringe-order scan
    int iterations = 0;
    double seconds = 0;
    FitEnd end = FitEnd::Converged;
};

struct CharacterisationProgress {
    int iteration;
    double rms;  // in the unit of the measured values
    const DispersionModel& model;
    double thickness;
};

struct CharacterisationControl {
    const std::atomic<bool>* cancel = nullptr;
    std::function<void(const CharacterisationProgress&)> progress;
};

// The fit, on settings that CharacterisationProblem accepted for the input's design and wavelengths.
// With the thickness fitted, the thickness is first scanned over the fringe orders around the
// design's with the model held, and the fit made from the few best thicknesses, each after the
// first with no more iterations than the first took; the best fit wins. The iteration limit holds
// for all of them together.
CharacterisationResult Characterise(const FitInput& input, const CharacterisationSettings& settings,
                                    const CharacterisationControl& control = {});

// The design with the film's material set to the model and its thickness.
void SetFilm(Design& design, std::size_t layer, const DispersionModel& model, double thickness);

// One line naming the pairs that the data cannot tell apart; empty when there are none.
std::string CharacterisationCorrelationWarning(const CharacterisationResult& result);

// Every line that qualifies a result, in the order shown: how the fit ended, where it started,
// values held on a bound, values the data cannot separate, correlated pairs, and the verdict when
// the fit is far from the measurement's noise, with what to try.
std::vector<std::string> CharacterisationNotes(const CharacterisationResult& result);

// The lines a material file of the fitted film adds to its comment: how it was fitted, and to what
// ("the measured spectrum film.dat").
std::vector<std::string> CharacterisationComment(const CharacterisationResult& result, const std::string& measured);

}  // namespace lamivex
