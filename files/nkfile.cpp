#include "files/nkfile.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/text.h"
#include "files/materialsfolder.h"
#include "files/textfile.h"

namespace lamivex {

namespace {

constexpr std::string_view kNKFileHeading = "NK File ver 1.0";
constexpr std::string_view kVersion1Heading = "VERSION*1*";
constexpr std::string_view kCommentHeading = "Comment:";
constexpr std::string_view kDataKeyword = "DATA1";
constexpr std::string_view kCommentKeyword = "COMMENT";
constexpr std::string_view kEndKeyword = "EOF";

// The older layout never held more rows than this, whatever the table behind it.
constexpr Integer kVersion1RowLimit = 1998;

constexpr Integer kMaterialCapacity = decltype(Workspace::MaterialWavelength)::capacity;
constexpr Integer kSubstrateCapacity = decltype(Workspace::SubstrateWavelength)::capacity;

// No row or comment line of such a file comes near 64 KiB.
constexpr TextFileBounds kNKFileBounds{kMaxNKFileBytes, std::size_t{64} << 10};

// Editors other than ours may leave blanks after a keyword.
bool IsKeyword(std::string_view text, std::string_view keyword)
{
    const size_t last = text.find_last_not_of(" \t");
    return SameText(last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1), keyword);
}

// Wavelength, n and k are the fields firstField, firstField + 1 and firstField + 2 of the line.
// False, with the file refused, when a number is too large for a double.
bool AddRow(NKFileContents& c, std::string_view line, char separator, int firstField, const std::string& name)
{
    const double wavelength = TextToNumber(Field(line, separator, firstField));
    const double n = TextToNumber(Field(line, separator, firstField + 1));
    const double k = TextToNumber(Field(line, separator, firstField + 2));
    if (!std::isfinite(wavelength) || !std::isfinite(n) || !std::isfinite(k)) {
        c.refusal = "光学定数データファイルに大きすぎる数値があります。(" + name + "の" + std::string(line) + ")";
        return false;
    }
    c.wavelength.push_back(wavelength);
    c.n.push_back(n);
    c.k.push_back(k);
    return true;
}

// A file of more rows than the table holds: its first rows alone would be another material.
void RefuseTooManyRows(NKFileContents& c, NKReader reader, Integer capacity, const std::string& name)
{
    c.refusal = "光学定数データファイルのnkデータ数が多すぎます。" +
                std::string(reader == NKReader::Material ? "層の材料" : "基板") + "のデータは" +
                std::to_string(capacity) + "行までです。(" + name + ")";
}

void ReadVersion1Layout(LineReader& file, NKFileContents& c, NKReader reader, Integer capacity, const Workspace& ws,
                        const std::string& name)
{
    file.readLine();
    file.readLine();
    std::string line = file.readLine();
    Integer rows = 0;
    while (IsKeyword(Field(line, '*', 1), kDataKeyword) && rows < kVersion1RowLimit) {
        if (++rows > capacity) return RefuseTooManyRows(c, reader, capacity, name);
        if (!AddRow(c, line, '*', 3, name)) return;
        line = file.readLine();
    }
    c.count = rows;
    if (reader == NKReader::Substrate) return;
    // The comment lines follow the data, among other lines; the scan begins with the line that
    // ended the data rows.
    std::string comment;
    for (;;) {
        const std::string_view keyword = Field(line, '*', 1);
        if (IsKeyword(keyword, kEndKeyword)) break;
        if (IsKeyword(keyword, kCommentKeyword)) {
            comment += Field(line, '*', 2);
            comment += ws.CRcord;
        }
        if (file.atEnd()) break;
        line = file.readLine();
    }
    c.comment = std::move(comment);
}

std::string CountMismatchMessage(NKReader reader, const std::string& name, const std::string& line, bool fewer)
{
    if (reader == NKReader::Material) {
        return "光学定数データファイルのnkデータ数がヘッダの情報と一致しません(" + name + ")";
    }
    return std::string("光学定数データファイルのnkデータ数がヘッダの情報より") + (fewer ? "少ない。(" : "多い。(") +
           name + "の" + line + ")";
}

void ReadNKFileLayout(LineReader& file, NKFileContents& c, NKReader reader, Integer capacity, const Workspace& ws,
                      const std::string& name)
{
    file.readLine();
    const Integer count = std::max<Integer>(TextToInteger(file.readLine()), 0);
    if (count > capacity) return RefuseTooManyRows(c, reader, capacity, name);
    c.count = count;
    file.readLine();
    // A file whose rows do not match its header is damaged: rows of another material would be used
    // in their place, so it is refused whatever the role.
    for (Integer i = 1; i <= c.count; ++i) {
        const std::string line = file.readLine();
        if (IsKeyword(line, kCommentHeading)) {
            c.refusal = CountMismatchMessage(reader, name, line, true);
            return;
        }
        if (!AddRow(c, line, line.find('\t') == std::string::npos ? ',' : '\t', 1, name)) return;
    }
    const std::string line = file.readLine();
    if (!IsKeyword(line, kCommentHeading)) {
        c.refusal = CountMismatchMessage(reader, name, line, false);
        return;
    }
    if (reader == NKReader::Substrate) return;
    // The line whose reading reaches the end of the file ends the comment without joining it, so a
    // comment not closed by "EOF" loses its last line.
    std::string comment;
    for (;;) {
        const std::string commentLine = file.readLine();
        if (IsKeyword(commentLine, kEndKeyword) || file.atEnd()) break;
        comment += commentLine;
        comment += ws.CRcord;
    }
    c.comment = std::move(comment);
}

std::optional<NKFileContents> Read(std::optional<LineReader> file, const Workspace& ws, const std::string& name,
                                   NKReader reader)
{
    if (!file) return std::nullopt;
    const Integer capacity = reader == NKReader::Material ? kMaterialCapacity : kSubstrateCapacity;
    NKFileContents c;
    // An empty file, or one of another kind, holds no optical constants: it cannot be used any
    // more than a missing one.
    const std::string heading = file->readLine();
    if (IsKeyword(heading, kVersion1Heading)) {
        ReadVersion1Layout(*file, c, reader, capacity, ws, name);
    } else if (IsKeyword(heading, kNKFileHeading)) {
        ReadNKFileLayout(*file, c, reader, capacity, ws, name);
    } else {
        return std::nullopt;
    }
    return c;
}

template <typename Table>
void StoreRows(const NKFileContents& c, Table& wavelength, Table& n, Table& k, Integer& count)
{
    std::copy(c.wavelength.begin() + 1, c.wavelength.end(), wavelength.data() + 1);
    std::copy(c.n.begin() + 1, c.n.end(), n.data() + 1);
    std::copy(c.k.begin() + 1, c.k.end(), k.data() + 1);
    count = c.count;
}

}  // namespace

bool IsOpticalConstantHeading(std::string_view line)
{
    return IsKeyword(line, kNKFileHeading) || IsKeyword(line, kVersion1Heading);
}

namespace {

std::optional<NKFileContents> ReadFile(const Workspace& ws, const std::string& name, NKReader reader)
{
    const auto path = MaterialFilePath(ws, name);
    if (!path) return std::nullopt;
    return Read(LineReader::open(*path, kNKFileBounds), ws, name, reader);
}

}  // namespace

std::optional<NKFileContents> ReadMaterialFile(const Workspace& ws, const std::string& name)
{
    return ReadFile(ws, name, NKReader::Material);
}

std::optional<NKFileContents> ReadSubstrateFile(const Workspace& ws, const std::string& name)
{
    return ReadFile(ws, name, NKReader::Substrate);
}

std::optional<NKFileContents> ReadNKText(const Workspace& ws, std::string text, const std::string& name,
                                         NKReader reader)
{
    return Read(LineReader::ofText(std::move(text), kNKFileBounds), ws, name, reader);
}

void StoreMaterial(Workspace& ws, const NKFileContents& c)
{
    StoreRows(c, ws.MaterialWavelength, ws.MaterialN, ws.MaterialK, ws.MaterialNumberOfData);
    if (c.comment) ws.MaterialComment = *c.comment;
}

void StoreSubstrate(Workspace& ws, const NKFileContents& c, const std::string& name)
{
    StoreRows(c, ws.SubstrateWavelength, ws.SubstrateN, ws.SubstrateK, ws.SubstrateNumberOfData);
    ws.SubstrateFileName = name;
}

bool Usable(const std::optional<NKFileContents>& contents, UserIO& io)
{
    if (!contents) return false;
    if (contents->refusal.empty()) return true;
    io.message(contents->refusal);
    return false;
}

std::string MaterialFileText(const std::string& name, const std::vector<NKFileRow>& rows,
                             const std::vector<std::string>& comment)
{
    std::string text = std::string(kNKFileHeading) + "\n" + name + "\n" + std::to_string(rows.size()) + "\n" +
                       "wavelength(nm)\tn\tk\n";
    for (const NKFileRow& row : rows)
        text += NumberText(row.wavelength) + "\t" + NumberText(row.n) + "\t" + NumberText(row.k) + "\n";
    text += std::string(kCommentHeading) + "\n";
    // A comment line that reads as "EOF" would end the comment there; indented, it cannot.
    for (const std::string& line : comment) text += (IsKeyword(line, kEndKeyword) ? " " : "") + line + "\n";
    text += std::string(kEndKeyword) + "\n";
    return text;
}

bool OpenMaterialFile(Workspace& ws, UserIO& io, const std::string& name)
{
    const auto contents = ReadMaterialFile(ws, name);
    if (!Usable(contents, io)) return false;
    StoreMaterial(ws, *contents);
    return true;
}

bool OpenSubstrateFile(Workspace& ws, UserIO& io, const std::string& name)
{
    const auto contents = ReadSubstrateFile(ws, name);
    if (!Usable(contents, io)) return false;
    StoreSubstrate(ws, *contents, name);
    return true;
}

}  // namespace lamivex
