/*
 * Builds tables of named columns from stack results, each keyed by a first column of wavelength,
 * depth or angle, and writes them out as text. It also checks a comma-separated quantity list
 * against the allowed names and finds the first row that holds a non-finite value. Every builder
 * goes through Add, so names[c] always labels columns[c]. The row count is read from the first
 * column, so a table needs at least one column, and its columns must all be the same length.
 */
#include "cli/stacktables.h"

#include <algorithm>
#include <cmath>

#include "engine/text.h"

namespace lamivex {

std::optional<std::vector<std::string>> StackQuantityList(std::string_view list)
{
    std::vector<std::string> names;
    // Each pass takes the text up to the next comma. At the last item find returns npos, and min
    // clamps that to the size. For "T,GDR" it takes "T" (end 1), then "GDR" (end 5), and returns.
    for (std::size_t begin = 0;;) {
        const std::size_t end = std::min(list.find(',', begin), list.size());
        const std::string_view name = list.substr(begin, end - begin);
        // An empty item is not among the allowed names, so "", "T,,R" and a trailing comma all
        // give nullopt.
        if (std::find(std::begin(kStackQuantityNames), std::end(kStackQuantityNames), name) == std::end(kStackQuantityNames))
            return std::nullopt;
        names.emplace_back(name);
        if (end == list.size()) return names;
        begin = end + 1;
    }
}

namespace {

void Add(NamedColumns& table, std::string name, std::vector<double> column)
{
    table.names.push_back(std::move(name));
    table.columns.push_back(std::move(column));
}

std::vector<double> DepthsOf(const std::vector<DepthSample>& samples)
{
    std::vector<double> depth;
    for (const DepthSample& sample : samples) depth.push_back(sample.depth);
    return depth;
}

}  // namespace

NamedColumns QuantityColumns(const std::vector<double>& wavelength, const StackQuantities& quantities,
                             const std::vector<std::string>& names)
{
    NamedColumns table;
    Add(table, "WaveLength (nm)", wavelength);
    // Suffixes are added only when there are two lights. With one light, names stand as given.
    const bool bothLights = quantities.lights.size() == 2;
    for (const std::string& name : names) {
        if (name == "T" || name == "R" || name == "A") {
            Add(table, name, name == "T" ? quantities.T : name == "R" ? quantities.R : quantities.A);
            continue;
        }
        // Any name other than T, R or A falls to the final choice, gddT. Names are meant to come
        // through StackQuantityList.
        for (const LightAmplitudes& light : quantities.lights) {
            const std::vector<double>& column = name == "phaseR" ? light.phaseR
                                                : name == "phaseT" ? light.phaseT
                                                : name == "GDR"    ? light.gdR
                                                : name == "GDT"    ? light.gdT
                                                : name == "GDDR"   ? light.gddR
                                                                   : light.gddT;
            // With s and p lights, GDR becomes GDR_s and GDR_p, in the order of quantities.lights.
            const char* suffix = !bothLights ? "" : light.polarisation == Polarisation::S ? "_s" : "_p";
            Add(table, name + suffix, column);
        }
    }
    return table;
}

NamedColumns FieldColumns(const std::vector<DepthSample>& samples, const StackField& field)
{
    NamedColumns table;
    Add(table, "depth_nm", DepthsOf(samples));
    Add(table, "E2", field.E2);
    // An empty E2s means the light was not split, so only the total E2 column is written.
    if (field.E2s.empty()) return table;
    Add(table, "E2_s", field.E2s);
    Add(table, "E2_p", field.E2p);
    return table;
}

NamedColumns AdmittanceColumns(const std::vector<DepthSample>& samples,
                               const std::vector<std::vector<std::complex<double>>>& admittance)
{
    NamedColumns table;
    Add(table, "depth_nm", DepthsOf(samples));
    for (std::size_t l = 0; l < admittance.size(); ++l) {
        // With two admittance lists, the first is taken as s light and the second as p light.
        const std::string suffix = admittance.size() == 1 ? "" : l == 0 ? "_s" : "_p";
        std::vector<double> re, im;
        for (const std::complex<double>& y : admittance[l]) {
            re.push_back(y.real());
            im.push_back(y.imag());
        }
        Add(table, "Y_re" + suffix, std::move(re));
        Add(table, "Y_im" + suffix, std::move(im));
    }
    return table;
}

NamedColumns IndexProfileColumns(const std::vector<DepthSample>& samples, const IndexOnPoints& profile)
{
    NamedColumns table;
    Add(table, "depth_nm", DepthsOf(samples));
    Add(table, "n", profile.n);
    Add(table, "k", profile.k);
    return table;
}

NamedColumns AngleColumns(const AngleScan& scan)
{
    // Names and columns are listed in the same order, so they pair up by position.
    return {{"angle_deg", "T_s", "R_s", "T_p", "R_p", "T", "R"}, {scan.angle, scan.Ts, scan.Rs, scan.Tp, scan.Rp, scan.T, scan.R}};
}

std::optional<double> FirstNonFiniteRow(const NamedColumns& table)
{
    // front() needs at least one column. Rows are scanned before columns, so the earliest bad row
    // wins, and the result is that row's key, such as its wavelength.
    const std::size_t rows = table.columns.front().size();
    for (std::size_t i = 0; i < rows; ++i) {
        for (const std::vector<double>& column : table.columns) {
            if (!std::isfinite(column[i])) return table.columns.front()[i];
        }
    }
    return std::nullopt;
}

std::string ColumnsText(const NamedColumns& table, char separator)
{
    std::string text;
    // The separator goes before every name except the first.
    for (std::size_t c = 0; c < table.names.size(); ++c) text += (c ? std::string(1, separator) : "") + table.names[c];
    text += '\n';
    char number[kLongestNumberText];
    for (std::size_t i = 0; i < table.columns.front().size(); ++i) {
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            if (c) text += separator;
            // WriteNumberText fills the buffer, which holds kLongestNumberText characters, and
            // returns the length written. Only that many characters are appended.
            text.append(number, WriteNumberText(table.columns[c][i], number));
        }
        text += '\n';
    }
    return text;
}

}  // namespace lamivex
