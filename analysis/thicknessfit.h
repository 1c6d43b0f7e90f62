#pragma once
// Layer thicknesses from a measured spectrum: a bounded least-squares fit of the model to the
// measured T and/or R, with error bars from the covariance of the fit.

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/model.h"
#include "engine/workspace.h"

namespace lamivex {

struct FitSettings {
    bool fitT = true;
    bool fitR = true;
    bool percent = false;  // the measured values are in percent, not fractions
    double bandFrom = 0;   // nm; measured points from bandFrom to bandTo take part
    double bandTo = 0;
    std::vector<bool> vary;     // each layer, from the air side
    std::vector<double> lower;  // each layer's bounds, nm
    std::vector<double> upper;
    bool perMaterial = false;   // one factor per material scales all its varied layers together
    int maxIterations = 100;
};

// What a fit works on: the design on the measured points inside the band, and the measured values
// there as fractions.
struct FitInput {
    Design design;
    std::vector<double> measuredT;
    std::vector<double> measuredR;
    std::vector<std::string> materialNames;  // each material of the design, for messages
};

// One value the fit varies: a layer's thickness (nm), or a material's thickness factor.
struct FitParameter {
    std::vector<std::size_t> layers;  // the layers it sets
    std::vector<double> perUnit;      // each layer's thickness per unit of the value
    std::optional<std::size_t> material;  // for a factor, the material it scales
    double start = 0;
    double lower = 0;
    double upper = 0;
    double value = 0;  // after the fit
    double sigma = 0;  // ±1σ; not a number when the data do not determine it or it was not computed
    bool atBound = false;  // the fit ends with it held on a bound, where the optimum lies beyond
};

struct CorrelatedPair {
    std::size_t first;  // indices into FitResult::parameters
    std::size_t second;
    double correlation;
};

enum class FitEnd {
    Converged,
    IterationLimit,  // the best values found within the limit
    Cancelled,       // the best values found before the request to stop; no error bars
    Failed,          // the solver gave up; the start values are kept
    NotANumber,      // the model is not a number at the start; the start values are kept
};

struct FitResult {
    std::vector<FitParameter> parameters;
    std::vector<double> thickness;  // every layer after the fit, nm
    std::vector<double> sigma;      // every layer's ±1σ, nm; 0 for a layer held fixed
    // Pairs of separable parameters whose correlation exceeds 0.95 in magnitude, strongest first.
    std::vector<CorrelatedPair> correlated;
    // Groups of parameters the data cannot tell apart at all: only a combination of each group is
    // determined, so its members have no σ. The other parameters keep theirs.
    std::vector<std::vector<std::size_t>> inseparable;
    double rmsBefore = 0;  // in the unit of the measured values
    double rmsAfter = 0;
    double noise = 0;  // of the measurement, as NoiseOfResiduals estimates it after the fit; in the same unit
    int iterations = 0;
    double seconds = 0;
    FitEnd end = FitEnd::Converged;
};

struct FitProgress {
    int iteration;  // counted as FitResult::iterations counts them
    double rms;  // in the unit of the measured values
    const std::vector<double>& thickness;
};

// How a caller follows and stops a running fit. The progress is reported from the fit's own thread
// after each iteration; the flag is looked at there, so that a stop ends the fit after the
// iteration under way with the values it has reached.
struct FitControl {
    const std::atomic<bool>* cancel = nullptr;
    std::function<void(const FitProgress&)> progress;
};

// The first thing that keeps these settings from making a fit of the design (its layers and their
// thicknesses) on the given number of measured points in the band, as a message.
std::optional<std::string> FitSettingsProblem(const Design& design, std::size_t pointsInBand,
                                              const FitSettings& settings);

// The fit itself, on settings that FitSettingsProblem accepted for input.design.
FitResult FitThicknesses(const FitInput& input, const FitSettings& settings, const FitControl& control = {});

// The root mean square of the differences between the design and the measured values, in the
// unit of the measured values, as the fit counts them.
double RmsDifference(const FitInput& input, const FitSettings& settings);

// The RMS difference and the noise of the measurement estimated from the differences, both in the
// unit of the measured values.
struct Misfit {
    double rms = 0;
    double noise = 0;
};
Misfit MisfitOf(const FitInput& input, const FitSettings& settings);

// "層 3" for a thickness, "材料 SiO2 の係数" for a factor.
std::string ParameterName(const FitInput& input, const FitParameter& parameter);

// One line naming the strongest correlated pairs (at most a few, then how many more); empty when
// there are none.
std::string CorrelationWarning(const FitInput& input, const FitResult& result);

// "反復回数の上限に達しました。" and the like for a fit that did not converge; empty when it did.
std::string FitEndMessage(FitEnd end);

// Every line that qualifies a result, in the order shown: how the fit ended, values held on a
// bound, error bars that were not computed, inseparable parameters, correlated pairs, and the
// verdict when the fit is far from the measurement's noise or layers of a repeating stack are
// not determined, with what to try.
std::vector<std::string> FitNotes(const FitInput& input, const FitResult& result);

}  // namespace lamivex
