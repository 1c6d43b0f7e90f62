#pragma once
// The optical model by value: a design in, its spectrum out. It knows nothing of the document, the
// files or the user, so the simulation run and every analysis (fit, colour, tolerance) can run it
// as often as they like on their own wavelengths and thicknesses.

#include <atomic>
#include <cstddef>
#include <vector>

#include "engine/stackkernel.h"
#include "engine/workerpool.h"

namespace lamivex {

// n and k of one medium at every point of a design.
struct IndexOnPoints {
    std::vector<double> n;
    std::vector<double> k;
};

struct DesignLayer {
    std::size_t material;  // index into Design::materials
    double thickness;      // nm
};

struct Design {
    std::vector<double> wavelength;        // nm, the points where the spectrum is wanted
    std::vector<IndexOnPoints> materials;  // each on every point; layers of one material share it
    std::vector<DesignLayer> layers;       // from the air side down to the substrate
    IndexOnPoints substrate;
    double substrateThicknessMm = 0;
    bool specularBack = false;
    double incidentAngle = 0;  // degrees from the normal, 0 ≤ angle < 90
    Polarisation polarisation = Polarisation::Mean;

    Integer points() const { return static_cast<Integer>(wavelength.size()); }
};

// The kernels take whole groups of points only: the last few points of a design go through them as
// one group padded with copies of the last point, whose results are never used.
struct PaddedGroup {
    std::vector<double> values;  // the wavelengths, then each layer's n and k
    std::vector<LayerOnGrid> layers;

    const double* wavelength() const { return values.data(); }
};

// The points from to end − 1 (fewer than a group) of the wavelengths and the layers as one whole group.
void PadGroup(const double* wavelength, const std::vector<LayerOnGrid>& layers, Integer from, Integer end,
              PaddedGroup& group);

// The layers of a design as the kernels take them.
void LayersOnGrid(const Design& design, std::vector<LayerOnGrid>& layers);

// Storage kept by a caller that runs the model many times, so that repeated runs allocate nothing
// once it has grown to the design's size.
struct ModelScratch {
    std::vector<LayerOnGrid> layers;
    PaddedGroup tail;
    std::vector<Matrix2> forward;  // along the normal, or of s light
    std::vector<Matrix2> reverse;
    std::vector<Matrix2> forwardP;  // of p light
    std::vector<Matrix2> reverseP;
};

// T and R at the points range.begin to range.end − 1 into T[0…] and R[0…], on the calling thread.
// range.begin must be a multiple of kStackKernelGroup; range.end may be any point up to
// design.points().
void Simulate(const Design& design, PointRange range, double* T, double* R, ModelScratch& scratch,
              StackKernel kernel = BestStackKernel());

// The same with the points split over a pool's threads where the run is large enough for that to
// pay, scratch serving the calling thread; every point comes out bit for bit as on one thread, since
// each is computed on its own. Points not begun once *cancel is set are left out, and the answer is
// then false.
bool SimulateOnWorkers(const Design& design, PointRange range, double* T, double* R, ModelScratch& scratch,
                       StackKernel kernel = BestStackKernel(), const std::atomic<bool>* cancel = nullptr,
                       WorkerPool& pool = WorkerPool::Shared());

struct Spectrum {
    std::vector<double> T;
    std::vector<double> R;
};

// T and R at every point of the design, on the worker pool's threads.
Spectrum Simulate(const Design& design);

}  // namespace lamivex
