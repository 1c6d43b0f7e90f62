#pragma once
// Design to targets: the thicknesses of a stack refined until its spectrum meets the targets as
// well as it can, or a stack grown by needle synthesis, which inserts thin layers where the merit
// falls fastest, refines, and removes what has become too thin; where no needle helps and the total
// thickness has a limit, the stack grows toward it a quarter wave at a time. A limit on the total
// thickness bounds every refinement, which returns the best design within it.

#include <atomic>
#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/model.h"
#include "engine/workspace.h"
#include "files/targetfile.h"

namespace lamivex {

// What one point of a target asks of the model.
struct TargetPoint {
    TargetQuantity quantity;
    TargetKind kind;
    double value;   // a fraction
    double weight;
};

// The targets that share one light: the model on their points (the design's layers are set by the
// work) and what each point asks.
struct TargetGroup {
    Design design;
    std::vector<TargetPoint> points;
};

struct DesignProblem {
    std::vector<std::string> materialNames;  // every material the layers and the needles may take
    std::vector<TargetGroup> groups;         // each with all these materials on its points
    std::vector<DesignLayer> layers;         // the design to start from
};

enum class DesignMethod { Refine, Needle };

// The thickest layer a design takes, nm: far beyond any coating, and still a thickness whose phase
// the model can form.
inline constexpr double kThickestLayer = 1e7;

struct DesignSettings {
    DesignMethod method = DesignMethod::Refine;
    std::vector<bool> vary;              // each layer of the start design, from the air side
    std::vector<std::size_t> candidates;  // the materials needles may take
    double minThickness = 5;             // nm; thinner layers are removed, and the rest refined again
    double maxTotal = std::numeric_limits<double>::infinity();  // nm, all layers together
    std::size_t maxLayers = 999;
    int maxIterations = 10000;  // of each refinement; enough for a refinement to converge
    int maxSteps = 500;       // needle insertions and growths
};

struct DesignProgress {
    int step;  // needles inserted and growths so far, as the result counts them
    double merit;
    const std::vector<DesignLayer>& layers;
    int iterations;  // of the refinements so far
};

// How a caller follows and stops a running design. Progress comes from the design's own thread with
// every better design found: the refined start, then each step (a needle, or a growth and the
// needles after it) that beat the best so far.
// The flag is looked at there and after every iteration of a refinement, which then ends with the
// best design it has reached.
struct DesignControl {
    const std::atomic<bool>* cancel = nullptr;
    std::function<void(const DesignProgress&)> progress;
};

enum class DesignEnd {
    Converged,       // nothing more lowers the merit
    TargetsMet,      // the merit is 0
    IterationLimit,  // a refinement had not converged when its iterations ran out
    LayerLimit,      // the next needle would exceed the number of layers allowed
    ThicknessLimit,  // the design stands at the total thickness allowed
    StepLimit,
    Cancelled,       // the best design found before the request to stop
};

struct DesignResult {
    std::vector<DesignLayer> layers;
    double meritBefore = 0;
    double meritAfter = 0;
    int steps = 0;       // needles inserted and growths
    int iterations = 0;  // of all refinements
    double seconds = 0;
    DesignEnd end = DesignEnd::Converged;
};

// The weighted root mean square of the target misses over all target points, as a fraction: for =
// the difference, for ≧ and ≦ the amount by which the target is violated. Only the weights' ratios
// count, however large they are.
double Merit(const DesignProblem& problem, const std::vector<DesignLayer>& layers);

// Each group's T and R for the layers, for drawing.
std::vector<Spectrum> TargetSpectra(const DesignProblem& problem, const std::vector<DesignLayer>& layers);

// The first thing that keeps the settings from a design run on the problem, as a message.
std::optional<std::string> DesignSettingsProblem(const DesignProblem& problem, const DesignSettings& settings);

// The run itself, on settings that DesignSettingsProblem accepted.
DesignResult RunDesign(const DesignProblem& problem, const DesignSettings& settings, const DesignControl& control = {});

// The layers with those thinner than the minimum removed (held layers stay) and neighbours of one
// material merged; held[j] says which layers the design may not change, and comes back matching.
std::vector<DesignLayer> CleanedLayers(const std::vector<DesignLayer>& layers, std::vector<bool>& held,
                                       double minThickness);

// One layer of the material whose optical thickness n·d at the targets' middle wavelength is the
// given one, nm: the thick start from which needles find their way.
DesignLayer ThickStartLayer(const DesignProblem& problem, std::size_t material, double opticalThickness);

// "収束しました。", "層数の上限に達しました。…" and the like.
std::string DesignEndMessage(DesignEnd end);

// "converged", "iteration limit", "stopped" and the like, for the tools' reports.
std::string DesignEndName(DesignEnd end);

// The problem of the document's design (its layers, substrate and light) for the targets, with the
// candidate materials added to the stack's own; a message instead when the targets or a material
// file cannot be used.
struct DocumentDesignProblem {
    std::optional<DesignProblem> problem;
    std::string message;
};
DocumentDesignProblem DesignProblemOfDocument(const Workspace& ws, const std::vector<Target>& targets,
                                              const std::vector<std::string>& candidateNames);

}  // namespace lamivex
