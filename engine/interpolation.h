#pragma once
// n and k of a tabulated material at any wavelength: linear between the two neighbouring rows,
// held constant beyond the ends of the table. Tables may run by ascending or descending wavelength.

#include <cstddef>

#include "engine/workspace.h"

namespace lamivex {

// The substrate's table and the table of the material read last; n is left in RReal, k in RImg.
void CalSubstrateNK(Workspace& ws, double wavelength);
void CalMaterialNK(Workspace& ws, double wavelength);

// One optical-constant table: rows 1 to rows of the three arrays (index 0 is not used).
struct NKTable {
    const double* wavelength;
    const double* n;
    const double* k;
    Integer rows;
};

struct NK {
    double n;
    double k;
};

// A table without rows gives n = k = 0.
NK LookupNK(const NKTable& table, double wavelength);

// n and k at every point of an ascending grid, exactly as LookupNK gives them, found by walking
// along the table as the grid rises. A table that is not strictly monotonic, or a grid that does
// not ascend, is looked up point by point instead, since walking would answer it differently.
void LookupNKOverGrid(const NKTable& table, const double* grid, Integer points, double* n, double* k);

}  // namespace lamivex
