#pragma once
// The materials every benchmark runs on: two film materials ("High", absorbing below about 400 nm,
// and "Low") and a "Substrate", each a 500-row table from 250 to 1248 nm.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

// n and k of the materials at a wavelength in nm; Low and the substrate do not absorb.
inline double HighN(double w) { return 2.25 + 6e4 / (w * w); }
inline double HighK(double w) { return 0.3 * std::exp(-(w - 250) / 40); }
inline double LowN(double w) { return 1.445 + 3.6e3 / (w * w); }
inline double SubstrateN(double w) { return 1.5046 + 4.2e3 / (w * w); }

// The materials' tables in a new folder of that name and the process's number.
inline std::filesystem::path WriteBenchMaterials(const std::string& folderName)
{
    const auto folder = std::filesystem::temp_directory_path() / (folderName + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto write = [&folder](const char* name, auto n, auto k) {
        std::ofstream out(folder / (std::string(name) + ".nk"), std::ios::binary);
        out << "NK File ver 1.0\n" << name << "\n500\nwavelength\tn\tk\n";
        char row[96];
        for (int i = 0; i < 500; ++i) {
            const double w = 250 + 2 * i;
            std::snprintf(row, sizeof row, "%g\t%.6f\t%.6g\n", w, n(w), k(w));
            out << row;
        }
        out << "Comment:\nbenchmark material\nEOF\n";
    };
    write("High", HighN, HighK);
    write("Low", LowN, [](double) { return 0.0; });
    write("Substrate", SubstrateN, [](double) { return 0.0; });
    return folder;
}
