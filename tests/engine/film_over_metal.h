#pragma once
// A dielectric film over a chromium-like metal on glass with a polished back, along the normal,
// at 181 points from 400 to 1000 nm: thick enough, the metal takes the products out of the range
// where their squares can be formed.

#include "engine/model.h"

namespace lamivex {

inline Design FilmOverMetal(double filmIndex, double filmSlope, double filmThickness, double metalThickness)
{
    Design design;
    for (int i = 0; i <= 180; ++i) design.wavelength.push_back(400 + 3.3333 * i);
    const auto varying = [&](double n, double k, double slope) {
        IndexOnPoints m;
        for (const double w : design.wavelength) {
            m.n.push_back(n + slope * (w - 400));
            m.k.push_back(k * (1 + 1e-3 * (w - 400)));
        }
        return m;
    };
    design.materials = {varying(filmIndex, 0, filmSlope), varying(2.1, 2.9, 2e-3)};
    design.layers = {{0, filmThickness}, {1, metalThickness}};
    design.substrate = varying(1.52, 0, -1e-5);
    design.substrateThicknessMm = 1;
    design.specularBack = true;
    return design;
}

}  // namespace lamivex
