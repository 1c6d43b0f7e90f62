/*
 * Reads one refractive-index database entry, which is YAML, into a MaterialSource. The file is
 * read whole under a size cap and parsed. Its opening '#' notes, its REFERENCES (markup stripped,
 * DOIs collected) and its COMMENTS are kept as lines. Each DATA block goes through a BlockReader,
 * which names the block in every error and checks its rows or its formula range. Tabulated blocks
 * become nm curves, sorted and freed of repeats by curveOf; formula blocks become a Formula that
 * Formula::index evaluates later. One source of n and one of k are accepted at most, an entry
 * without n is refused, and every failure is a ConversionError.
 */
#include "materials/converter/material_source.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <optional>
#include <string_view>

#include <yaml-cpp/yaml.h>

#include "engine/text.h"
#include "files/textfile.h"

namespace lamivex::material {

namespace {

// Database wavelengths are in µm while every Curve and Formula range holds nm, so 0.5 µm becomes
// 500 nm.
constexpr double kNanometresPerMicrometre = 1000;

// The blanks that both trimming and word splitting recognise; any other character, such as a form
// feed, stays part of a word.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Returns a view into s, so the text behind s must outlive the result.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The non-empty lines of a text, trimmed.
std::vector<std::string> textLines(std::string_view text)
{
    // Each pass cuts one line at '\n'. Trimming also takes the '\r' of a "\r\n" ending, and lines
    // left empty are skipped, so "a\n\n b \n" gives "a" and "b".
    std::vector<std::string> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        if (!line.empty()) lines.emplace_back(line);
        // A last line with no newline after it: find gave npos, substr took the rest, and the loop
        // ends here.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Splits on runs of blanks: "  1.5\t2 " gives "1.5" and "2", and an all-blank line gives nothing.
// The views point into line.
std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> result;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !isBlank(line[i])) ++i;
        // Skips the empty word that trailing blanks would otherwise produce.
        if (i > start) result.push_back(line.substr(start, i - start));
    }
    return result;
}

// The reading rule of the program takes any prefix that looks like a number; a data file deserves
// a stricter look: the whole word must be one number ("1.5.7", "e5", "--3" and "1-2" are not),
// and its value must be finite.
std::optional<double> numberWord(std::string_view word)
{
    // from_chars takes a minus sign but no plus sign.
    if (word.starts_with('+') && !word.substr(1).starts_with('-')) word.remove_prefix(1);
    // A "+-1" keeps its plus sign and so fails to parse.
    double value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // A partial parse fails on the end check: "1.5.7" stops at the second '.'. "inf" and "nan"
    // parse but fail isfinite.
    if (ec != std::errc() || end != word.data() + word.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Links and emphasis of the database's HTML become plain text.
std::string withoutMarkup(std::string_view line)
{
    // Everything from '<' to the next '>' is dropped, so "<i>n</i> at 20 °C" becomes "n at 20 °C".
    // A '<' with no closing '>' drops the rest of the line.
    std::string plain;
    bool inTag = false;
    for (const char c : line) {
        if (c == '<') inTag = true;
        else if (c == '>') inTag = false;
        else if (!inTag) plain += c;
    }
    return std::string(trimmed(plain));
}

std::vector<std::string> doisIn(std::string_view text)
{
    // Each "doi.org/" starts a DOI that runs to the next quote, angle bracket or blank, or to the
    // end of the text.
    constexpr std::string_view marker = "doi.org/";
    std::vector<std::string> dois;
    // The next search starts after the marker just passed, so a match is never found twice.
    for (size_t at = text.find(marker); at != std::string_view::npos; at = text.find(marker, at)) {
        at += marker.size();
        const size_t end = text.find_first_of("\"'<> \t\r\n", at);
        std::string doi(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        // A DOI met again, as in both a link's href and its text, is kept once, at its first
        // place.
        if (!doi.empty() && std::find(dois.begin(), dois.end(), doi) == dois.end()) dois.push_back(doi);
    }
    return dois;
}

// The '#' lines before the first YAML content: the database puts its name and licence there, and
// the YAML reader drops comments.
std::vector<std::string> openingNotes(std::string_view text)
{
    std::vector<std::string> notes;
    for (const std::string& line : textLines(text)) {
        // Blank lines are already gone from textLines, so they do not end the notes; the first
        // line of any other kind does. line.front() is safe because no line is empty.
        if (line.front() != '#') break;
        const std::string_view note = trimmed(std::string_view(line).substr(1));
        // A bare "#" line adds nothing.
        if (!note.empty()) notes.emplace_back(note);
    }
    return notes;
}

// The text under key, if the map has it as a scalar. A missing key gives an invalid node, whose
// every question but IsDefined throws.
std::optional<std::string> scalarAt(const YAML::Node& map, const char* key)
{
    const YAML::Node value = map[key];
    // A key holding a list, a map or a null is treated like a missing key.
    if (!value.IsDefined() || !value.IsScalar()) return std::nullopt;
    return value.Scalar();
}

// The largest entry of the database is a few MiB; a larger file is no entry.
constexpr std::size_t kMaxSourceBytes = std::size_t{16} << 20;

std::string readWholeFile(const std::filesystem::path& file)
{
    // The read gives nothing on any refusal, so the message names every cause. Its 16 MiB is
    // kMaxSourceBytes, 16 << 20 bytes.
    std::optional<std::string> content = ReadRegularFile(file, kMaxSourceBytes);
    if (!content)
        throw ConversionError("cannot read " + file.string() +
                              ": it is missing, unreadable, not a regular file or larger than 16 MiB");
    return std::move(*content);
}

// Wraps one DATA entry so that every error carries the file name and the block's number from 1, as
// in "x.yml, DATA block 2 has no 'data'". It holds the node by reference, so the node must outlive
// the reader; in ReadMaterialSource it is the loop variable.
class BlockReader {
public:
    BlockReader(const std::string& fileName, const YAML::Node& block, int number)
        : block_(block), where_(fileName + ", DATA block " + std::to_string(number))
    {
        if (!block_.IsMap()) fail("is not a map");
    }

    const std::string& where() const { return where_; }

    std::string text(const char* key) const
    {
        auto value = scalarAt(block_, key);
        if (!value) fail(std::string("has no '") + key + "'");
        return std::move(*value);
    }

    // Every blank-separated word must be one finite number. An empty value gives an empty list,
    // which the callers check by its size.
    std::vector<double> numbers(const char* key) const
    {
        std::vector<double> values;
        const std::string listed = text(key);
        for (const std::string_view word : words(listed)) {
            const auto value = numberWord(word);
            if (!value) fail(std::string("'") + key + "' holds \"" + std::string(word) + "\", which is not a number");
            values.push_back(*value);
        }
        return values;
    }

    // The rows of a "data" table: wavelength in µm, then columns - 1 values, n first when givesN.
    std::vector<std::vector<double>> rows(size_t columns, bool givesN) const
    {
        std::vector<std::vector<double>> table;
        for (const std::string& line : textLines(text("data"))) {
            const auto found = words(line);
            std::vector<double> row;
            for (const std::string_view word : found) {
                const auto value = numberWord(word);
                // Parsing stops at the first bad word, so such a row comes out shorter than the
                // words found.
                if (!value) break;
                row.push_back(*value);
            }
            // With columns 3, both "0.5 1.46" (two words) and "0.5 1.46 x" (three words, two
            // numbers) are refused here.
            if (found.size() != columns || row.size() != columns)
                fail("has the row \"" + line + "\"; each row must be " + std::to_string(columns) + " numbers");
            // Zero and negative wavelengths are refused. k is not checked in this function.
            if (!(row[0] > 0)) fail("has the row \"" + line + "\", whose wavelength is not positive");
            // Every design using a material of n <= 0 would compute nonsense.
            if (givesN && !(row[1] > 0)) fail("has the row \"" + line + "\", whose n is not positive");
            table.push_back(std::move(row));
        }
        if (table.empty()) fail("has no data rows");
        return table;
    }

    // Marked noreturn, so callers such as text can use *value right after calling it on the empty
    // case.
    [[noreturn]] void fail(const std::string& what) const { throw ConversionError(where_ + " " + what); }

private:
    const YAML::Node& block_;
    std::string where_;
};

// Column `column` of the rows as a curve in nm, ascending. Rows that repeat a wavelength are
// dropped (the first one stays): tables merged from two measurements often repeat the seam.
Curve curveOf(const std::vector<std::vector<double>>& rows, size_t column)
{
    // The indices are sorted rather than the rows, and stable_sort keeps file order among equal
    // wavelengths, so the first of a repeat survives. Rows at 0.5, 0.4 and 0.5 µm give 400 and 500
    // nm, and the 500 takes the first 0.5 row.
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rows[a][0] < rows[b][0]; });
    Curve curve;
    for (const size_t i : order) {
        const double wavelength = rows[i][0] * kNanometresPerMicrometre;
        // Only exactly equal wavelengths count as repeats.
        if (!curve.wavelength.empty() && curve.wavelength.back() == wavelength) continue;
        curve.wavelength.push_back(wavelength);
        curve.value.push_back(rows[i][column]);
    }
    return curve;
}

Formula formulaOf(const BlockReader& block, int number)
{
    Formula formula;
    formula.number = number;
    const std::vector<double> range = block.numbers("wavelength_range");
    // Refuses one or three numbers, a zero or negative start, and ends that are reversed or equal.
    // "0.3 2.5" gives 300 to 2500 nm.
    if (range.size() != 2 || !(range[0] > 0) || !(range[0] < range[1]))
        block.fail("needs a wavelength_range of two increasing positive numbers");
    formula.minWavelength = range[0] * kNanometresPerMicrometre;
    formula.maxWavelength = range[1] * kNanometresPerMicrometre;
    formula.coefficients = block.numbers("coefficients");
    if (formula.coefficients.empty()) block.fail("has no coefficients");
    return formula;
}

}  // namespace

// x is in µm: 550 nm gives 0.55. Formula 1 adds B·x²/(x² − C²) for each pair (B, C) after c1,
// formula 2 uses C as given, and formula 5 adds c·x^p. For example, formula 1 with coefficients 0
// 1 0 gives 1·x²/x² = 1 at every x, so n = √2 ≈ 1.414.
double Formula::index(double wavelength) const
{
    const double x = wavelength / kNanometresPerMicrometre;
    // A formula lists its terms in pairs after c1; a missing last coefficient counts as 0, as in
    // the database's own evaluation.
    const auto c = [&](size_t i) { return i < coefficients.size() ? coefficients[i] : 0.0; };
    // NaN stays the answer for any formula number other than 1, 2 and 5.
    double n = std::nan("");
    if (number == 1 || number == 2) {
        double squareMinusOne = c(0);
        for (size_t i = 1; i < coefficients.size(); i += 2) {
            const double resonance = number == 1 ? c(i + 1) * c(i + 1) : c(i + 1);
            squareMinusOne += c(i) * x * x / (x * x - resonance);
        }
        // When n² = squareMinusOne + 1 is zero or negative, the result stays NaN.
        if (squareMinusOne + 1 > 0) n = std::sqrt(squareMinusOne + 1);
    } else if (number == 5) {
        n = c(0);
        for (size_t i = 1; i < coefficients.size(); i += 2) n += c(i) * std::pow(x, c(i + 1));
    }
    // Also catches the infinite or NaN sum that arises when x² equals a resonance.
    return std::isfinite(n) && n > 0 ? n : std::nan("");
}

std::string Formula::description() const
{
    // Every number other than 1 and 2 is named Cauchy; ReadMaterialSource builds only 1, 2 and 5.
    const char* name = number == 1 ? "Sellmeier" : number == 2 ? "Sellmeier, squared resonances" : "Cauchy";
    // Appended piece by piece: GCC 12 warns falsely about "literal" + std::string at -O2.
    std::string text = "formula ";
    text += std::to_string(number);
    text += " (";
    text += name;
    text += ") with coefficients";
    for (const double c : coefficients) {
        text += ' ';
        text += NumberText(c);
    }
    return text;
}

MaterialSource ReadMaterialSource(const std::filesystem::path& file)
{
    // Reading comes first, so a missing, irregular or oversized file is reported before any parse.
    const std::string content = readWholeFile(file);
    MaterialSource source;
    // Only the file name, not its directory, appears in the messages and in the source.
    source.fileName = file.filename().string();

    const YAML::Node root = [&] {
        try {
            return YAML::Load(content);
        } catch (const YAML::Exception& e) {
            // mark.line counts from 0, and the message counts lines from 1.
            throw ConversionError(source.fileName + " is not readable YAML: " + e.msg + " at line " +
                                  std::to_string(e.mark.line + 1));
        }
    }();
    if (!root.IsMap() || !root["DATA"].IsDefined() || !root["DATA"].IsSequence() || root["DATA"].size() == 0)
        throw ConversionError(source.fileName + " is not a refractive-index entry: it has no DATA list");

    // The notes come from the raw text because the parsed tree has no comments.
    source.fileNotes = openingNotes(content);
    if (const auto references = scalarAt(root, "REFERENCES")) {
        for (const std::string& line : textLines(*references)) {
            std::string plain = withoutMarkup(line);
            if (!plain.empty()) source.references.push_back(std::move(plain));
        }
        // DOIs are taken from the raw references, because stripping the markup removes the href
        // they sit in.
        source.dois = doisIn(*references);
    }
    if (const auto comments = scalarAt(root, "COMMENTS")) source.comments = textLines(*comments);

    // hasN is local, while hasK lives in the source, because MaterialSource keeps a flag only for
    // k.
    bool hasN = false;
    int number = 0;
    for (const YAML::Node& node : root["DATA"]) {
        const BlockReader block(source.fileName, node, ++number);
        const std::string type(trimmed(block.text("type")));
        // Every type but "tabulated k" is taken to give n, unknown types included. An unknown type
        // that comes after a source of n therefore meets the duplicate check before its own
        // message.
        const bool givesN = type != "tabulated k";
        const bool givesK = type == "tabulated nk" || type == "tabulated k";
        if (givesN && hasN) block.fail("gives n a second time; only one source of n is supported");
        if (givesK && source.hasK) block.fail("gives k a second time; only one source of k is supported");

        if (type == "tabulated nk") {
            const auto rows = block.rows(3, true);
            source.n = curveOf(rows, 1);
            source.k = curveOf(rows, 2);
            source.nKind = "tabulated n and k, " + std::to_string(rows.size()) + " rows";
            // Marks that n and k share the same rows.
            source.kBesideN = true;
        } else if (type == "tabulated n") {
            const auto rows = block.rows(2, true);
            source.n = curveOf(rows, 1);
            source.nKind = "tabulated n, " + std::to_string(rows.size()) + " rows";
        } else if (type == "tabulated k") {
            source.k = curveOf(block.rows(2, false), 1);
        } else if (type.starts_with("formula ")) {
            // The 8 characters skipped are "formula ", so "formula  2" still reads 2, while
            // "formula 3" or "formula 2a" are refused.
            const std::string_view digits = trimmed(std::string_view(type).substr(8));
            int formulaNumber = 0;
            const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), formulaNumber);
            if (ec != std::errc() || end != digits.data() + digits.size() ||
                (formulaNumber != 1 && formulaNumber != 2 && formulaNumber != 5))
                block.fail("uses " + type + ", which is not supported (formulas 1, 2 and 5 are)");
            const Formula formula = formulaOf(block, formulaNumber);
            source.nKind = formula.description();
            source.n = formula;
        } else {
            block.fail("has the type \"" + type + "\", which is not supported");
        }
        // Flags are updated only after the block has passed, since every failure throws.
        hasN = hasN || givesN;
        source.hasK = source.hasK || givesK;
    }
    // Reached by a file whose only blocks are "tabulated k".
    if (!hasN) throw ConversionError(source.fileName + " gives no refractive index n, only k");
    return source;
}

}  // namespace lamivex::material
