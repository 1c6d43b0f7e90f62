// The reference kernel as a whole process, to be timed beside a batch run of the same design:
// reference_run LAYERS POINTS simulates the benchmarks' design (alternating High and Low layers on
// a clear substrate with a polished back, 300 to 1200 nm) along the normal and prints the sum of R.

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_materials.h"
#include "reference_kernel.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: reference_run LAYERS POINTS\n");
        return 2;
    }
    const int layers = std::atoi(argv[1]);
    const int points = std::atoi(argv[2]);
    if (layers < 0 || points < 2) return 2;
    std::vector<double> wavelength(points), substrateN(points), thickness(layers);
    std::vector<double> highN(points), highK(points), lowN(points), lowK(points, 0);
    for (int i = 0; i < points; ++i) {
        const double w = 300 + 900.0 * i / (points - 1);
        wavelength[i] = w;
        substrateN[i] = SubstrateN(w);
        highN[i] = HighN(w);
        highK[i] = HighK(w);
        lowN[i] = LowN(w);
    }
    std::vector<const double*> n(layers), k(layers);
    for (int j = 1; j <= layers; ++j) {
        n[j - 1] = j % 2 ? highN.data() : lowN.data();
        k[j - 1] = j % 2 ? highK.data() : lowK.data();
        thickness[j - 1] = (j % 2 ? 50 : 90) + 0.013 * j;
    }
    std::vector<double> T(points), R(points);
    ReferenceSpectrum({points, wavelength.data(), layers, n.data(), k.data(), thickness.data(), substrateN.data()},
                      T.data(), R.data());
    double sum = 0;
    for (const double r : R) sum += r;
    std::printf("%.12g\n", sum);
}
