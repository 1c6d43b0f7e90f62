#pragma once
// A literal, point-by-point transcription of the simulation: for each wavelength in turn, a
// bisection lookup of n and k, the layer matrices and both stack products in two-slot complex
// arithmetic, then the substrate. It is deliberately slow and plain; the tests hold the engine to
// it and the benchmarks measure the engine against it.

#include <vector>

#include "engine/userio.h"
#include "engine/workspace.h"

namespace lamivex::reference {

// One optical-constant table, rows from index 1.
struct NKRows {
    std::vector<double> wavelength, n, k;
    Integer rows = 0;
};

struct Design {
    NKRows substrate;
    double substrateThicknessMm = 1;
    bool specularBack = false;
    std::vector<NKRows> layerMaterials;  // one per layer, from the air side
    std::vector<double> layerThickness;
    std::vector<double> wavelength;      // the grid, from index 0
};

struct Spectrum {
    std::vector<double> T, R;
};

Spectrum Simulate(const Design& design);

// The whole run as the program performs it: the substrate's file and each layer's file read with
// the program's readers (one read per layer), then Simulate, then SimuT and SimuR stored. The
// same messages as the engine when a file cannot be opened.
void Run(Workspace& ws, UserIO& io);

}  // namespace lamivex::reference
