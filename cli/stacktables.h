#pragma once
// The tables lamivex-sim writes of what goes on inside the stack: the quantities of the coating over
// the grid, the field, the admittance and the index profile against depth, T and R against angle.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/insidestack.h"

namespace lamivex {

// Named columns of numbers, the first being the one each row is known by.
struct NamedColumns {
    std::vector<std::string> names;
    std::vector<std::vector<double>> columns;
};

// The quantities --quantities may name, in the order the help lists them.
inline constexpr std::string_view kStackQuantityNames[] = {"T", "R", "A", "phaseR", "phaseT", "GDR", "GDT", "GDDR", "GDDT"};

// The names of a comma-separated list, or nothing when one is not a quantity.
std::optional<std::vector<std::string>> StackQuantityList(std::string_view list);

// The wavelength and the named quantities; those of the phase family once for each light when the
// light is unpolarised, with _s and _p after their names.
NamedColumns QuantityColumns(const std::vector<double>& wavelength, const StackQuantities& quantities,
                             const std::vector<std::string>& names);

// depth_nm and E2 (with E2_s and E2_p for unpolarised light).
NamedColumns FieldColumns(const std::vector<DepthSample>& samples, const StackField& field);

// depth_nm, Y_re and Y_im (for unpolarised light those of s light, then of p light, with _s and _p).
NamedColumns AdmittanceColumns(const std::vector<DepthSample>& samples,
                               const std::vector<std::vector<std::complex<double>>>& admittance);

// depth_nm, n and k.
NamedColumns IndexProfileColumns(const std::vector<DepthSample>& samples, const IndexOnPoints& profile);

// angle_deg, T_s, R_s, T_p, R_p, T and R.
NamedColumns AngleColumns(const AngleScan& scan);

// The first value of the row of the first value that is not finite, if there is one.
std::optional<double> FirstNonFiniteRow(const NamedColumns& table);

// The heading line of names and a line for each row, columns separated by separator.
std::string ColumnsText(const NamedColumns& table, char separator);

}  // namespace lamivex
