#include "files/referencefile.h"

#include <optional>
#include <string>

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

void storeRow(Workspace& ws, Integer n, std::string_view row, char separator)
{
    const auto i = static_cast<size_t>(n);
    ws.WavelengthData(i) = TextToNumber(Field(row, separator, 1));
    ws.Transmittance(i) = TextToNumber(Field(row, separator, 2));
    ws.Reflectance(i) = TextToNumber(Field(row, separator, 3));
}

}  // namespace

bool OpenDataFile(Workspace& ws, UserIO& io)
{
    const auto chosen = io.openFile(FileKind::Any);
    if (!chosen) {
        io.message("Nilエラー。ファイルが見つかりません。");
        return false;
    }
    std::optional<LineReader> reader = LineReader::open(*chosen);
    if (!reader) {
        io.message("ファイルが見つかりません");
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

    // A row that ends the file is stored whether or not a line end follows it; an empty line
    // that ends the file is no row.
    for (Integer n = 1;; ++n) {
        storeRow(ws, n, row, *separator);
        row = cconvert(reader->readLine());
        if (n + 1 > kMaxReferenceRows) {
            io.message("データが多すぎます。" + std::to_string(n) + "つで打ち切りました。");
            ws.CountMaxData = n;
            return true;
        }
        if (reader->atEnd()) {
            if (!row.empty()) storeRow(ws, ++n, row, *separator);
            ws.CountMaxData = n;
            return true;
        }
    }
}

}  // namespace lamivex
