#include "files/layerfile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/text.h"
#include "files/cconvert.h"
#include "files/materialsfolder.h"
#include "files/textfile.h"
#include "files/writefailure.h"

namespace lamivex {

namespace {

// A layer file of the largest stack, 999 lines of a name of at most 252 bytes and two numbers,
// takes about 300 KB; 1 MiB leaves room for repeated sections. A line longer than 4 KiB holds no
// name and number a layer could use.
constexpr TextFileBounds kLayerFileBounds{std::size_t{1} << 20, 4096};

constexpr size_t kMaxLayers = decltype(Workspace::LayerNameOfMaterials)::capacity;
constexpr std::string_view kUnexpectedContentMessage = "レイヤーファイルの内容に予期しない情報、または誤りがあります。";
constexpr std::string_view kTooManyLayersMessage = "レイヤー数が多すぎます。レイヤーは999層までです。";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The word after the light's two fields that says the substrate's back surface is polished.
constexpr std::string_view kSpecularBackKeyword = "specular-back";

const char* yesNo(bool value) { return value ? "Yes" : "No"; }

}  // namespace

std::string LayerFileText(const Workspace& ws)
{
    std::string text = "LayerFile ver 1.0\nLayer:\n";
    for (Integer i = 1; i <= ws.LayerNumber; ++i) {
        const auto j = static_cast<size_t>(i);
        text += std::to_string(i) + "," + ws.LayerNameOfMaterials(j) + "," + NumberText(ws.LayerThickness(j)) + "\n";
    }
    text += "Substrate:\n";
    text += ws.SubstrateFileName + "," + NumberText(ws.SubstrateThickness) + "\n";
    text += "Simulation:\n";
    text += NumberText(ws.waveMin) + "," + NumberText(ws.waveMax) + "," + NumberText(ws.waveStep) + "," +
            yesNo(ws.VisiSimuT) + "," + yesNo(ws.VisiSimuR);
    // Readers that know five fields ignore the rest, so light at an angle adds two, a polished back
    // one more after them, and a design along the normal with a rough back is written as it always was.
    if (ws.IncidentAngle != 0 || ws.UramenKyomen) {
        text += ",";
        text += NumberText(ws.IncidentAngle);
        text += ",";
        text += PolarisationKeyword(ws.IncidentPolarisation);
    }
    if (ws.UramenKyomen) {
        text += ",";
        text += kSpecularBackKeyword;
    }
    text += "\n";
    text += "EOF\n";
    return text;
}

namespace {

char separatorOf(std::string_view line) { return line.find('\t') != std::string_view::npos ? '\t' : ','; }

// A layer line starts with a layer number other than 0, under either separator.
bool isLayerLine(std::string_view line)
{
    return TextToNumber(Field(line, ',', 1)) != 0 || TextToNumber(Field(line, '\t', 1)) != 0;
}

// The document keeps a full path, so a later save finds the file whatever the working folder.
void rememberFile(Workspace& ws, const std::filesystem::path& file)
{
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(file, ec);
    ws.LayerFileName = (ec ? file : full).string();
    ws.FileName = file.filename().string();
}

bool isYes(std::string_view field)
{
    std::string lower(field);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "yes";
}

// The light of the design: along the normal without the two fields, else a valid angle and a
// polarisation's keyword.
std::optional<std::pair<double, Polarisation>> incidenceOf(std::string_view angleField,
                                                           std::string_view polarisationField)
{
    if (angleField.empty() && polarisationField.empty()) return std::pair{0.0, Polarisation::Mean};
    const double angle = TextToNumber(angleField);
    const auto polarisation = PolarisationOfKeyword(polarisationField);
    if (!IsIncidentAngle(angle) || !polarisation) return std::nullopt;
    return std::pair{angle, *polarisation};
}

// What a layer file holds, read up to its "EOF" line before any of it is applied, so a file refused
// on its last line leaves the document exactly as it was.
struct LayerFileContents {
    struct Layer {
        std::string material;
        double thickness;
    };
    struct Substrate {
        std::string name;
        double thickness;
    };
    struct Simulation {
        double waveMin, waveMax, waveStep;
        bool showT, showR;
        double angle;
        Polarisation polarisation;
        bool specularBack;
    };
    std::optional<std::vector<Layer>> layers;  // the last "Layer:" section
    std::optional<Substrate> substrate;
    std::optional<Simulation> simulation;
};

std::optional<LayerFileContents> refuse(UserIO& io, std::string_view message, std::string_view line = {})
{
    io.message(std::string(message) + std::string(line));
    return std::nullopt;
}

// The sections after line 1, up to "EOF"; after a message, no value.
std::optional<LayerFileContents> readSections(LineReader& reader, UserIO& io)
{
    LayerFileContents c;
    // The "Simulation:" line follows the separator of the layer or substrate line read last.
    char separator = ',';
    const auto number = [&](const std::string& line, int field) {
        return TextToNumber(Field(line, separator, field));
    };
    std::string keyword = reader.readLine();
    for (;;) {
        if (SameText(keyword, "EOF")) return c;
        if (SameText(keyword, "Layer:")) {
            std::vector<LayerFileContents::Layer>& layers = c.layers.emplace();
            std::string line = reader.readLine();
            for (; isLayerLine(line); line = reader.readLine()) {
                if (layers.size() == kMaxLayers) return refuse(io, kTooManyLayersMessage);
                separator = separatorOf(line);
                const std::string_view material = Field(line, separator, 2);
                const double thickness = number(line, 3);
                if (material.size() > kMaxMaterialNameBytes || !IsThickness(thickness))
                    return refuse(io, kUnexpectedContentMessage, line);
                layers.push_back({std::string(material), thickness});
            }
            keyword = std::move(line);
        } else if (SameText(keyword, "Substrate:")) {
            const std::string line = reader.readLine();
            separator = separatorOf(line);
            c.substrate = {cconvert(Field(line, separator, 1)), number(line, 2)};
            if (!IsThickness(c.substrate->thickness)) return refuse(io, kUnexpectedContentMessage, line);
            keyword = reader.readLine();
        } else if (SameText(keyword, "Simulation:")) {
            const std::string line = reader.readLine();
            const auto incidence = incidenceOf(Field(line, separator, 6), Field(line, separator, 7));
            const std::string_view back = Field(line, separator, 8);
            if (!incidence || !(back.empty() || back == kSpecularBackKeyword))
                return refuse(io, kUnexpectedContentMessage, line);
            c.simulation = {number(line, 1),
                            number(line, 2),
                            number(line, 3),
                            isYes(Field(line, separator, 4)),
                            isYes(Field(line, separator, 5)),
                            incidence->first,
                            incidence->second,
                            back == kSpecularBackKeyword};
            const auto& r = *c.simulation;
            if (!std::isfinite(r.waveMin) || !std::isfinite(r.waveMax) || !std::isfinite(r.waveStep))
                return refuse(io, kUnexpectedContentMessage, line);
            keyword = reader.readLine();
        } else {
            return refuse(io, kUnexpectedContentMessage, keyword);
        }
    }
}

void apply(const LayerFileContents& c, Workspace& ws, const std::filesystem::path& file)
{
    if (c.layers) {
        for (size_t i = 0; i < c.layers->size(); ++i) {
            ws.LayerNameOfMaterials(i + 1) = (*c.layers)[i].material;
            ws.LayerThickness(i + 1) = (*c.layers)[i].thickness;
        }
        ws.LayerNumber = static_cast<Integer>(c.layers->size());
        // Only a file holding a stack becomes the document's file; one of other sections alone
        // leaves the document's file as it was.
        rememberFile(ws, file);
    }
    if (c.substrate) {
        ws.SubstrateFileName = c.substrate->name;
        ws.SubstrateThickness = c.substrate->thickness;
    }
    if (c.simulation) {
        ws.waveMin = c.simulation->waveMin;
        ws.waveMax = c.simulation->waveMax;
        ws.waveStep = c.simulation->waveStep;
        ws.VisiSimuT = c.simulation->showT;
        ws.VisiSimuR = c.simulation->showR;
        ws.IncidentAngle = c.simulation->angle;
        ws.IncidentPolarisation = c.simulation->polarisation;
        ws.UramenKyomen = c.simulation->specularBack;
    }
}

}  // namespace

bool DataSave(Workspace& ws, UserIO& io, bool saveAs)
{
    std::filesystem::path file;
    if (saveAs) {
        const auto chosen = io.saveFile(FileKind::Layer, ws.FileName);
        if (!chosen) return false;
        file = *chosen;
    } else {
        if (ws.LayerFileName.empty()) return false;
        file = ws.LayerFileName;
    }

    if (!WriteFileReplacing(file, LayerFileText(ws))) {
        io.message(CannotWriteMessage(file.filename().string()));
        return false;
    }
    rememberFile(ws, file);
    return true;
}

bool OpenLayerFile(Workspace& ws, UserIO& io, bool anyFile)
{
    const auto chosen = io.openFile(anyFile ? FileKind::Any : FileKind::Layer);
    if (!chosen) return false;
    const std::filesystem::path& file = *chosen;
    std::optional<LineReader> reader = LineReader::open(file, kLayerFileBounds);
    if (!reader) {
        io.message(UnopenedFileMessage(file, kLayerFileBounds));
        return false;
    }
    const std::string firstLine = reader->readLine();
    std::string_view heading = firstLine;
    // Editors of other systems put a byte-order mark before the first line.
    if (heading.starts_with(kByteOrderMark)) heading.remove_prefix(kByteOrderMark.size());
    if (!SameText(heading.substr(0, 9), "LayerFile")) {
        io.message("このファイルはレイヤーファイルではありません。");
        return false;
    }
    const std::optional<LayerFileContents> contents = readSections(*reader, io);
    if (!contents) return false;
    apply(*contents, ws, file);
    return true;
}

}  // namespace lamivex
