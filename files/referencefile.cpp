#include "files/referencefile.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/measurement.h"
#include "engine/text.h"
#include "files/cconvert.h"
#include "files/textfile.h"

namespace lamivex {

namespace {

constexpr Integer kMaxReferenceRows = 4999;

// The last of space, tab and comma that the line holds, in that order of preference.
std::optional<char> separatorOf(std::string_view line)
{
    if (line.find(',') != std::string_view::npos) return ',';
    if (line.find('\t') != std::string_view::npos) return '\t';
    if (line.find(' ') != std::string_view::npos) return ' ';
    return std::nullopt;
}

// 4999 rows of measured values take well under 1 MiB; a measurement of many more rows, of which
// the first 4999 are kept, may still be read up to 16 MiB. No row comes near 64 KiB.
constexpr TextFileBounds kReferenceFileBounds{std::size_t{16} << 20, std::size_t{64} << 10};

struct Row {
    double wavelength, transmittance, reflectance;
};

// A cell that says it holds no number, as numpy and spreadsheets write a missing or infinite value
// ("nan", "-nan", "inf", "-Infinity"): kept as such, so that an analysis using it refuses its row,
// where the lenient reading would give 0 and have it fitted. Nothing for any other text.
std::optional<double> NotANumberCell(std::string_view cell)
{
    const std::size_t start = cell.find_first_not_of(" \t");
    if (start == std::string_view::npos) return std::nullopt;
    cell.remove_prefix(start);
    const bool negative = cell.starts_with('-');
    if (negative || cell.starts_with('+')) cell.remove_prefix(1);
    std::string word(cell.substr(0, 3));
    for (char& c : word) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (word == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (word == "inf") return negative ? -HUGE_VAL : HUGE_VAL;
    return std::nullopt;
}

// Fields 1, 2 and 3 of the line; nothing when a number is too large for a double.
std::optional<Row> rowOf(std::string_view line, char separator)
{
    double cells[3];
    for (int m = 1; m <= 3; ++m) {
        const std::string_view field = Field(line, separator, m);
        const std::optional<double> none = NotANumberCell(field);
        const double value = none ? *none : TextToNumber(field);
        if (!none && !std::isfinite(value)) return std::nullopt;
        cells[m - 1] = value;
    }
    return Row{cells[0], cells[1], cells[2]};
}

bool isBlank(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

}  // namespace

bool OpenDataFile(Workspace& ws, UserIO& io)
{
    const auto chosen = io.openFile(FileKind::Any);
    if (!chosen) {
        io.message("Nilエラー。ファイルが見つかりません。");
        return false;
    }
    std::optional<LineReader> reader = LineReader::open(*chosen, kReferenceFileBounds);
    if (!reader) {
        io.message(UnopenedFileMessage(*chosen, kReferenceFileBounds));
        return false;
    }
    if (reader->atEnd()) {
        io.message("ファイルが空です。");
        return false;
    }

    std::string row = cconvert(reader->readLine());
    if (row.starts_with("//")) row = cconvert(reader->readLine());
    const std::optional<char> separator = separatorOf(row);
    if (!separator) {
        io.message("ファイルのデータ区切りを検出できませんでした。タブまたはカンマ区切りか確認して下さい。");
        return false;
    }
    // Only the first line may be a heading: one that does not start with a number other than 0.
    if (TextToNumber(Field(row, *separator, 1)) == 0) {
        row = cconvert(reader->readLine());
        if (reader->atEnd() && row.empty()) {
            io.message("ファイルにデータが含まれていません。");
            return false;
        }
    }

    // A row that ends the file is stored whether or not a line end follows it. A blank line, or
    // one of nothing but spaces and tabs, is no row wherever it stands: read as a row it would be
    // a measurement at 0 nm. Every row is read before any is stored, so a refused file leaves the
    // tables as they were.
    std::vector<Row> rows;
    const auto add = [&](const std::string& line) {
        if (isBlank(line)) return true;
        const std::optional<Row> read = rowOf(line, *separator);
        if (read) rows.push_back(*read);
        else io.message("ファイルに大きすぎる数値があります。(" + line + ")");
        return read.has_value();
    };
    std::string cutOffMessage;
    for (;;) {
        if (!add(row)) return false;
        row = cconvert(reader->readLine());
        if (static_cast<Integer>(rows.size()) + 1 > kMaxReferenceRows) {
            cutOffMessage = "データが多すぎます。" + std::to_string(rows.size()) + "つで打ち切りました。";
            break;
        }
        if (reader->atEnd()) {
            if (!add(row)) return false;
            break;
        }
    }
    if (rows.empty()) {
        io.message("ファイルにデータが含まれていません。");
        return false;
    }
    if (!cutOffMessage.empty()) io.message(cutOffMessage);
    for (size_t i = 0; i < rows.size(); ++i) {
        ws.WavelengthData(i + 1) = rows[i].wavelength;
        ws.Transmittance(i + 1) = rows[i].transmittance;
        ws.Reflectance(i + 1) = rows[i].reflectance;
    }
    ws.CountMaxData = static_cast<Integer>(rows.size());
    DecideMeasuredUnit(ws);
    return true;
}

}  // namespace lamivex
