/*
 * Reads and writes design-target files. TargetsOfLines checks the heading line, then passes each
 * line that is neither blank nor a '#' comment to TargetOfLine until the "EOF" line. TargetOfLine
 * splits a line on commas, reads each field and lets TargetProblem check the ranges.
 * TargetWavelengths expands each accepted target into points so the total can be capped at
 * kMaxTargetPoints. TargetFileText writes the same layout back, and ReadTargetFile and
 * WriteTargetFile add file limits and user messages.
 */
#include "files/targetfile.h"

#include <charconv>
#include <cmath>

#include "engine/text.h"
#include "files/textfile.h"
#include "files/writefailure.h"

namespace lamivex {

namespace {

// The trimmed first line must equal this exactly; any other heading refuses the whole file.
constexpr std::string_view kHeading = "TargetFile ver 1.0";
// Written as the second line of every file; the reader skips it because it starts with '#'.
constexpr std::string_view kColumns = "# quantity,from nm,to nm,step nm,kind,value,weight[,angle deg,polarisation]";
// Reading stops at this line, so anything after it is ignored; a file that ends without it is
// refused.
constexpr std::string_view kEnd = "EOF";

// A target file of the largest useful size is far below 4 MiB; no line is near 4 KiB.
constexpr TextFileBounds kTargetFileBounds{std::size_t{4} << 20, std::size_t{4} << 10};

// Only spaces and tabs are stripped; line ends never reach here because LineReader removes them.
std::string_view Trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The whole field, blanks around it aside, as a finite number.
std::optional<double> NumberOf(std::string_view field)
{
    // from_chars accepts neither leading blanks nor a leading '+', so trimming must come first.
    field = Trimmed(field);
    double value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // The whole field must be consumed: "5nm" is refused rather than read as 5. "nan" and "inf"
    // parse but fail isfinite.
    if (field.empty() || error != std::errc() || end != field.data() + field.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// There is always at least one field. An empty field between or after commas still counts, so a
// trailing comma on a 7-field row makes 8 fields and the row is refused.
std::vector<std::string_view> FieldsOf(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t comma = line.find(',', start);
        fields.push_back(Trimmed(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
        if (comma == std::string_view::npos) return fields;
        start = comma + 1;
    }
}

}  // namespace

// Fields are checked left to right, and the first bad one gives the message. "T", "R" and the kind
// keywords are case-sensitive.
std::variant<Target, std::string> TargetOfLine(std::string_view line)
{
    const std::vector<std::string_view> fields = FieldsOf(line);
    if (fields.size() != 7 && fields.size() != 9) {
        return "項目の数が " + std::to_string(fields.size()) + " です。7 または 9 個をカンマで区切ってください。";
    }
    Target target;
    if (fields[0] == "T") target.quantity = TargetQuantity::T;
    else if (fields[0] == "R") target.quantity = TargetQuantity::R;
    else return std::string("量は T か R です。");
    // names and range are parallel arrays over fields 1 to 3.
    const char* names[] = {"開始波長", "終了波長", "波長間隔"};
    double* range[] = {&target.from, &target.to, &target.step};
    for (int f = 0; f < 3; ++f) {
        const auto number = NumberOf(fields[1 + f]);
        if (!number) return std::string(names[f]) + "が数値ではありません。";
        *range[f] = *number;
    }
    const std::string_view kind = fields[4];
    if (kind == "=") target.kind = TargetKind::Equal;
    else if (kind == ">=") target.kind = TargetKind::AtLeast;
    else if (kind == "<=") target.kind = TargetKind::AtMost;
    else return std::string("種類は =、>=、<= のいずれかです。");
    const auto value = NumberOf(fields[5]);
    if (!value) return std::string("目標値が数値ではありません。");
    target.value = *value;
    const auto weight = NumberOf(fields[6]);
    if (!weight) return std::string("重みが数値ではありません。");
    target.weight = *weight;
    // The angle and polarisation come both or neither; a 7-field row leaves light empty.
    if (fields.size() == 9) {
        const auto angle = IncidentAngleOfText(fields[7]);
        if (!angle) return std::string("入射角は 0 以上 90 未満の数値です。");
        const auto polarisation = PolarisationOfKeyword(fields[8]);
        if (!polarisation) return std::string("偏光は s、p、mean のいずれかです。");
        target.light = TargetLight{*angle, *polarisation};
    }
    // Runs last, so a well-formed row with, say, from above to is still refused with
    // TargetProblem's message.
    if (const auto problem = TargetProblem(target)) return *problem;
    return target;
}

// Assumes step > 0 whenever from < to, as TargetProblem checks. Example: 420 to 430 with step 3
// gives 420, 423, 426, 429 and then 430. With step 5, 430 reaches the 429.995 cutoff and is added
// only once, at the end.
std::vector<double> TargetWavelengths(const Target& target)
{
    std::vector<double> wavelengths;
    if (target.from == target.to) return {target.from};
    for (std::size_t k = 0;; ++k) {
        const double at = target.from + static_cast<double>(k) * target.step;
        // A last point within a thousandth of a step of the end is the end itself.
        if (at >= target.to - target.step * 1e-3) break;
        wavelengths.push_back(at);
    }
    wavelengths.push_back(target.to);
    return wavelengths;
}

std::optional<std::string> TargetProblem(const Target& target)
{
    // The !(x > 0) form also refuses NaN, which would pass a plain x <= 0 test.
    if (!(target.from > 0) || !std::isfinite(target.from) || !std::isfinite(target.to)) {
        return std::string("波長は正の数値にしてください。");
    }
    if (target.from > target.to) return std::string("開始波長が終了波長より大きくなっています。");
    if (target.from < target.to && !(target.step > 0)) return std::string("波長間隔は正の数値にしてください。");
    // 400 to 500 nm in steps of 0.001 gives a ratio of exactly 100000 and is refused.
    if (target.from < target.to && (target.to - target.from) / target.step >= static_cast<double>(kMaxTargetPoints)) {
        return "波長の点が多すぎます(" + std::to_string(kMaxTargetPoints) + " 点まで)。";
    }
    if (!(target.value >= 0 && target.value <= 1)) return std::string("目標値は 0 から 1 (0 から 100 %) の範囲にしてください。");
    if (!(target.weight > 0) || !std::isfinite(target.weight)) return std::string("重みは正の数値にしてください。");
    return std::nullopt;
}

std::string_view TargetKindKeyword(TargetKind kind)
{
    switch (kind) {
    case TargetKind::AtLeast: return ">=";
    case TargetKind::AtMost: return "<=";
    // Equal falls through to the return after the switch, which also catches any value outside the
    // enumerators.
    case TargetKind::Equal: break;
    }
    return "=";
}

namespace {

// Line numbers count every line, blank and comment lines included, so messages point at the file's
// own lines.
std::variant<std::vector<Target>, std::string> TargetsOfLines(LineReader reader)
{
    std::vector<Target> targets;
    std::size_t points = 0;
    const auto wrong = [](std::size_t line, const std::string& why) {
        return "目標ファイルの " + std::to_string(line) + " 行目が正しくありません: " + why;
    };
    std::string line = reader.readLine();
    if (line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
    if (Trimmed(line) != kHeading) return wrong(1, "1 行目は \"" + std::string(kHeading) + "\" です。");
    for (std::size_t number = 2;; ++number) {
        // number - 1 is the last line actually read.
        if (reader.atEnd()) return wrong(number - 1, "最後に \"" + std::string(kEnd) + "\" の行がありません。");
        line = reader.readLine();
        const std::string_view row = Trimmed(line);
        if (row == kEnd) return targets;
        if (row.empty() || row.starts_with('#')) continue;
        auto target = TargetOfLine(row);
        if (auto* why = std::get_if<std::string>(&target)) return wrong(number, *why);
        // Points add up across all targets, so many small targets can exceed the cap together.
        points += TargetWavelengths(std::get<Target>(target)).size();
        if (points > kMaxTargetPoints) {
            return wrong(number, "目標の点が合わせて " + std::to_string(kMaxTargetPoints) + " 点を超えます。");
        }
        targets.push_back(std::get<Target>(target));
    }
}

}  // namespace

// Builds the reader directly, so neither kTargetFileBounds limit applies to text given here.
std::variant<std::vector<Target>, std::string> TargetsOfText(std::string_view text)
{
    return TargetsOfLines(LineReader{std::string(text)});
}

std::string TargetFileText(const std::vector<Target>& targets)
{
    std::string text;
    // Field by field, each after its comma: appending keeps GCC 12 from a false overlap warning
    // that adding a literal to a temporary string gives in release builds.
    const auto field = [&text](std::string_view value) {
        text += ',';
        text += value;
    };
    text.append(kHeading).append("\n").append(kColumns).append("\n");
    for (const Target& t : targets) {
        // Every quantity that is not T is written as R.
        text += t.quantity == TargetQuantity::T ? "T" : "R";
        for (const double v : {t.from, t.to, t.step}) field(NumberText(v));
        field(TargetKindKeyword(t.kind));
        field(NumberText(t.value));
        field(NumberText(t.weight));
        // Writes 9 fields only when the target has its own light and 7 otherwise, matching what
        // TargetOfLine accepts.
        if (t.light) {
            field(NumberText(t.light->angle));
            field(PolarisationKeyword(t.light->polarisation));
        }
        text += '\n';
    }
    return text.append(kEnd).append("\n");
}

std::optional<std::vector<Target>> ReadTargetFile(const std::filesystem::path& path, UserIO& io)
{
    std::optional<LineReader> reader = LineReader::open(path, kTargetFileBounds);
    if (!reader) {
        // Names only the file, not the cause, unlike UnopenedFileMessage.
        io.message("目標ファイルを読み込めません(" + path.filename().string() + ")。ファイルの存在と大きさを確認してください。");
        return std::nullopt;
    }
    auto targets = TargetsOfLines(std::move(*reader));
    if (auto* why = std::get_if<std::string>(&targets)) {
        io.message(*why);
        return std::nullopt;
    }
    return std::get<std::vector<Target>>(std::move(targets));
}

bool WriteTargetFile(const std::filesystem::path& path, const std::vector<Target>& targets, UserIO& io)
{
    // A failed write leaves any existing target file untouched.
    if (WriteFileReplacing(path, TargetFileText(targets))) return true;
    io.message(CannotWriteMessage(path.filename().string()));
    return false;
}

}  // namespace lamivex
