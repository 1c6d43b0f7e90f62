#include "engine/simulation.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/interpolation.h"
#include "engine/measurement.h"
#include "engine/model.h"
#include "engine/workerpool.h"
#include "files/cconvert.h"
#include "files/nkfile.h"

namespace lamivex {

namespace {

// Each thread takes this many points between two yields: about a millisecond on a full stack.
constexpr Integer kPointsBetweenYields = 256;

// The current material's table as reading every layer's file in turn would leave it, brought up to
// date only when it is looked at. Writing each layer's rows as they come would cost more than the
// simulation of a long stack.
class MaterialTableWrites {
public:
    void add(const NKFileContents& contents) { pending_.push_back(&contents); }

    // Later reads win: each row takes the value of the last read that reached it.
    void apply(Workspace& ws)
    {
        Integer rowsDone = 0;
        bool countDone = false;
        bool commentDone = false;
        for (auto read = pending_.rbegin(); read != pending_.rend(); ++read) {
            const NKFileContents& c = **read;
            for (Integer i = rowsDone + 1; i <= c.count; ++i) {
                ws.MaterialWavelength(i) = c.wavelength[i];
                ws.MaterialN(i) = c.n[i];
                ws.MaterialK(i) = c.k[i];
            }
            rowsDone = std::max(rowsDone, c.count);
            if (!countDone) ws.MaterialNumberOfData = c.count;
            countDone = true;
            if (!commentDone && c.comment) {
                ws.MaterialComment = *c.comment;
                commentDone = true;
            }
        }
        pending_.clear();
    }

private:
    std::vector<const NKFileContents*> pending_;
};

// Working storage kept from one run to the next on the same thread: a run on a small design takes
// less time than the system takes to hand such memory back and forth.
struct RunStorage {
    Design design;
    ModelScratch scratch;

    // A table looked up over the grid into the design's next material.
    std::size_t lookUp(const NKTable& table)
    {
        IndexOnPoints& m = design.materials.emplace_back();
        lookUpInto(table, m);
        return design.materials.size() - 1;
    }

    void lookUpInto(const NKTable& table, IndexOnPoints& m) const
    {
        m.n.resize(design.wavelength.size());
        m.k.resize(design.wavelength.size());
        LookupNKOverGrid(table, design.wavelength.data(), design.points(), m.n.data(), m.k.data());
    }
};

NKTable TableOf(const NKFileContents& c) { return {c.wavelength.data(), c.n.data(), c.k.data(), c.count}; }

NKTable SubstrateTable(const Workspace& ws)
{
    return {ws.SubstrateWavelength.data(), ws.SubstrateN.data(), ws.SubstrateK.data(), ws.SubstrateNumberOfData};
}

}  // namespace

std::string UnreadableFileMessage(const std::string& name)
{
    return "Matrialフォルダ内のファイルが開けません(" + name + ")。ファイルの存在を確認してください。";
}

std::string UnreadableLayerMessage(const std::string& name)
{
    return "Matrialフォルダ内のファイルが開けません(" + cconvert(name) + ") 。シミュレーションは中止します。";
}

void NewCalcMultiRT(Workspace& ws, UserIO& io) { NewCalcMultiRT(ws, io, BestStackKernel()); }

void NewCalcMultiRT(Workspace& ws, UserIO& io, StackKernel kernel)
{
    const std::string substrateName = ws.SubstrateFileName;
    const auto substrate = ReadSubstrateFile(ws, substrateName);
    if (!Usable(substrate, io)) {
        io.message(UnreadableFileMessage(substrateName));
        return;
    }
    StoreSubstrate(ws, *substrate, substrateName);

    // A run started from inside another (from a message box, say) must not share its storage.
    static thread_local RunStorage kept;
    static thread_local bool keptInUse = false;
    RunStorage nested;
    RunStorage& run = keptInUse ? nested : kept;
    struct InUse {
        bool& flag;
        const bool before;
        explicit InUse(bool& f) : flag(f), before(f) { flag = true; }
        ~InUse() { flag = before; }
    } inUse(keptInUse);

    const Integer points = std::clamp<Integer>(ws.CountMax, 0, kMaxGridPoints);
    Design& design = run.design;
    design.wavelength.assign(ws.Wavelength.data() + 1, ws.Wavelength.data() + 1 + points);
    design.materials.clear();
    design.layers.clear();

    // Each file is read once however many layers name it, and each table looked up once over the
    // grid; the material table ends as if every layer had read its own file.
    std::map<std::string, std::optional<NKFileContents>> files;
    std::map<const NKFileContents*, std::size_t> materialOfFile;
    MaterialTableWrites materialTable;
    for (Integer j = 1; j <= ws.LayerNumber; ++j) {
        const std::string& name = ws.LayerNameOfMaterials(j);
        auto file = files.find(name);
        if (file == files.end()) file = files.emplace(name, ReadMaterialFile(ws, name)).first;
        if (!Usable(file->second, io)) {
            materialTable.apply(ws);
            io.message(UnreadableLayerMessage(name));
            return;
        }
        const NKFileContents& contents = *file->second;
        materialTable.add(contents);
        const auto [known, added] = materialOfFile.try_emplace(&contents);
        if (added) known->second = run.lookUp(TableOf(contents));
        design.layers.push_back({known->second, ws.LayerThickness(j)});
        io.yield();
    }
    materialTable.apply(ws);

    run.lookUpInto(SubstrateTable(ws), design.substrate);
    design.substrateThicknessMm = ws.SubstrateThickness;
    design.specularBack = ws.UramenKyomen;
    design.incidentAngle = ws.IncidentAngle;
    design.polarisation = ws.IncidentPolarisation;

    // Block by block, so the products of only one block are ever held, each block shared among the
    // pool's threads.
    const Integer block = kPointsBetweenYields * WorkerPool::Shared().threads();
    for (Integer begin = 0; begin < points; begin += block) {
        SimulateOnWorkers(design, {begin, std::min(begin + block, points)}, &ws.SimuT(begin + 1), &ws.SimuR(begin + 1),
                          run.scratch, kernel);
        io.yield();
    }
    // A reference spectrum read while there was no design to compare it with is judged now.
    if (ws.CountMaxData > 0 && ws.MeasuredUnitWhy == MeasuredUnitBasis::NoDesign) DecideMeasuredUnit(ws);
}

std::shared_ptr<const NKFileContents> ReadDesignFile(const Workspace& ws, const std::string& name, bool substrate)
{
    auto contents = substrate ? ReadSubstrateFile(ws, name) : ReadMaterialFile(ws, name);
    return contents && contents->refusal.empty() ? std::make_shared<const NKFileContents>(std::move(*contents)) : nullptr;
}

DocumentDesign DesignOfDocument(const Workspace& ws, std::vector<double> wavelength)
{
    return DesignOfDocument(ws, std::move(wavelength),
                            [&ws](const std::string& name, bool substrate) { return ReadDesignFile(ws, name, substrate); });
}

DocumentDesign DesignOfDocument(const Workspace& ws, std::vector<double> wavelength, const DesignFiles& files)
{
    Design design;
    design.wavelength = std::move(wavelength);
    const auto substrate = files(ws.SubstrateFileName, true);
    if (!substrate) return {std::nullopt, ws.SubstrateFileName};
    design.substrate = IndexOnPointsOf(*substrate, design.wavelength);
    design.substrateThicknessMm = ws.SubstrateThickness;
    design.specularBack = ws.UramenKyomen;
    design.incidentAngle = ws.IncidentAngle;
    design.polarisation = ws.IncidentPolarisation;

    std::map<std::string, std::size_t> materialOfName;
    for (Integer j = 1; j <= ws.LayerNumber; ++j) {
        const std::string& name = ws.LayerNameOfMaterials(j);
        auto known = materialOfName.find(name);
        if (known == materialOfName.end()) {
            const auto contents = files(name, false);
            if (!contents) return {std::nullopt, name};
            design.materials.push_back(IndexOnPointsOf(*contents, design.wavelength));
            known = materialOfName.emplace(name, design.materials.size() - 1).first;
        }
        design.layers.push_back({known->second, ws.LayerThickness(j)});
    }
    return {std::move(design), {}};
}

IndexOnPoints IndexOnPointsOf(const NKFileContents& contents, const std::vector<double>& wavelength)
{
    const Integer points = static_cast<Integer>(wavelength.size());
    IndexOnPoints m{std::vector<double>(wavelength.size()), std::vector<double>(wavelength.size())};
    const NKTable table{contents.wavelength.data(), contents.n.data(), contents.k.data(), contents.count};
    LookupNKOverGrid(table, wavelength.data(), points, m.n.data(), m.k.data());
    return m;
}

}  // namespace lamivex
