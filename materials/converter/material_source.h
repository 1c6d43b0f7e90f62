#pragma once
// One entry of the refractive-index database as its file states it: where the numbers come from,
// and n and k either as tabulated curves or as a dispersion formula. Wavelengths are converted to
// nanometres on reading; nothing is sampled or trimmed here.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace lamivex::material {

// Every failure of the converter; the text is the one line the user sees.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Values at strictly ascending wavelengths (nm).
struct Curve {
    std::vector<double> wavelength;
    std::vector<double> value;
};

// The formulas of the database that give n from the wavelength; coefficients as the file lists
// them (c1 first), for wavelengths in micrometres.
struct Formula {
    int number = 0;  // 1 (Sellmeier), 2 (Sellmeier with squared resonances) or 5 (Cauchy)
    double minWavelength = 0;  // stated range, nm
    double maxWavelength = 0;
    std::vector<double> coefficients;

    // n at a wavelength in nm; NaN where the formula gives no real positive index.
    double index(double wavelength) const;
    std::string description() const;
};

struct MaterialSource {
    std::string fileName;
    std::vector<std::string> fileNotes;   // the '#' lines that open the file (database and licence)
    std::vector<std::string> references;  // REFERENCES, one line each, markup removed
    std::vector<std::string> dois;        // every DOI linked from the references, in order
    std::vector<std::string> comments;    // COMMENTS, one line each
    std::variant<Formula, Curve> n;
    std::string nKind;                    // "tabulated n and k", "tabulated n" or the formula's description
    bool hasK = false;
    Curve k;                              // valid when hasK
    bool kBesideN = false;                // k came with n from a "tabulated nk" block
};

// Reads and checks a database file. Throws ConversionError when the file cannot be read, is not
// such an entry, or holds a kind of data this converter does not handle.
MaterialSource ReadMaterialSource(const std::filesystem::path& file);

}  // namespace lamivex::material
