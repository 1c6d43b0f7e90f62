#include "engine/simulation.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/interpolation.h"
#include "engine/optics.h"
#include "files/cconvert.h"
#include "files/nkfile.h"

namespace lamivex {

namespace {

// The kernel takes this many points between two yields: about a millisecond on a full stack.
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
            if (!c.recognised) continue;
            for (Integer i = rowsDone + 1; i <= c.rowsRead(); ++i) {
                ws.MaterialWavelength(i) = c.wavelength[i];
                ws.MaterialN(i) = c.n[i];
                ws.MaterialK(i) = c.k[i];
            }
            rowsDone = std::max(rowsDone, c.rowsRead());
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

// n and k of one table at every grid point.
struct ValuesOnGrid {
    std::vector<double> n;
    std::vector<double> k;
};

// Working storage kept from one run to the next on the same thread: a run on a small design takes
// less time than the system takes to hand such memory back and forth.
struct RunStorage {
    std::vector<double> grid;
    std::vector<ValuesOnGrid> values;  // the first valuesUsed hold this run's tables
    size_t valuesUsed = 0;
    std::vector<size_t> valuesOfLayer;
    std::vector<LayerOnGrid> layers;
    std::vector<Matrix2> forward;  // one block of points
    std::vector<Matrix2> reverse;

    // A table looked up over the grid, in storage that an earlier run may have left.
    size_t lookUp(const NKTable& table)
    {
        if (valuesUsed == values.size()) values.emplace_back();
        ValuesOnGrid& v = values[valuesUsed];
        v.n.resize(grid.size());
        v.k.resize(grid.size());
        LookupNKOverGrid(table, grid.data(), static_cast<Integer>(grid.size()), v.n.data(), v.k.data());
        return valuesUsed++;
    }
};

NKTable TableOf(const NKFileContents& c) { return {c.wavelength.data(), c.n.data(), c.k.data(), c.count}; }

NKTable MaterialTable(const Workspace& ws)
{
    return {ws.MaterialWavelength.data(), ws.MaterialN.data(), ws.MaterialK.data(), ws.MaterialNumberOfData};
}

NKTable SubstrateTable(const Workspace& ws)
{
    return {ws.SubstrateWavelength.data(), ws.SubstrateN.data(), ws.SubstrateK.data(), ws.SubstrateNumberOfData};
}

}  // namespace

void NewCalcMultiRT(Workspace& ws, UserIO& io) { NewCalcMultiRT(ws, io, BestStackKernel()); }

void NewCalcMultiRT(Workspace& ws, UserIO& io, StackKernel kernel)
{
    const std::string substrateName = ws.SubstrateFileName;
    const auto substrate = ReadSubstrateFile(ws, substrateName);
    if (!substrate) {
        io.message("Matrialフォルダ内のファイルが開けません(" + substrateName + ")。ファイルの存在を確認してください。");
        return;
    }
    StoreSubstrate(ws, io, *substrate, substrateName);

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

    // The grid, padded with its last point to whole groups of the kernel.
    const Integer points = std::clamp<Integer>(ws.CountMax, 0, kMaxGridPoints);
    const Integer padded = (points + kStackKernelGroup - 1) / kStackKernelGroup * kStackKernelGroup;
    run.grid.assign(ws.Wavelength.data() + 1, ws.Wavelength.data() + 1 + points);
    run.grid.resize(padded, points > 0 ? run.grid.back() : 0);
    run.valuesUsed = 0;
    run.valuesOfLayer.clear();

    // Each file is read once however many layers name it, and each table looked up once over the
    // grid; messages and the material table end as if every layer had read its own file.
    std::map<std::string, std::optional<NKFileContents>> files;
    std::map<const NKFileContents*, size_t> valuesOfFile;
    MaterialTableWrites materialTable;
    for (Integer j = 1; j <= ws.LayerNumber; ++j) {
        const std::string& name = ws.LayerNameOfMaterials(j);
        auto file = files.find(name);
        if (file == files.end()) file = files.emplace(name, ReadMaterialFile(ws, name)).first;
        if (!file->second) {
            materialTable.apply(ws);
            io.message("Matrialフォルダ内のファイルが開けません(" + cconvert(name) + ") 。シミュレーションは中止します。");
            return;
        }
        const NKFileContents& contents = *file->second;
        materialTable.add(contents);
        if (!contents.mismatchMessage.empty()) io.message(contents.mismatchMessage);
        if (contents.replacesRows()) {
            const auto [known, added] = valuesOfFile.try_emplace(&contents);
            if (added) known->second = run.lookUp(TableOf(contents));
            run.valuesOfLayer.push_back(known->second);
        } else {
            // What such a file leaves in the table depends on what was read before it.
            materialTable.apply(ws);
            run.valuesOfLayer.push_back(run.lookUp(MaterialTable(ws)));
        }
        io.yield();
    }
    materialTable.apply(ws);

    const ValuesOnGrid& substrateValues = run.values[run.lookUp(SubstrateTable(ws))];
    run.layers.clear();
    for (Integer j = 1; j <= ws.LayerNumber; ++j) {
        const ValuesOnGrid& v = run.values[run.valuesOfLayer[j - 1]];
        run.layers.push_back({v.n.data(), v.k.data(), ws.LayerThickness(j)});
    }

    // Block by block, so the products of only one block are ever held.
    run.forward.resize(kPointsBetweenYields);
    run.reverse.resize(kPointsBetweenYields);
    for (Integer begin = 0; begin < points; begin += kPointsBetweenYields) {
        const Integer end = std::min(begin + kPointsBetweenYields, padded);
        MultiplyStack(kernel, run.grid.data(), {begin, end}, run.layers.data(), ws.LayerNumber, run.forward.data(),
                      run.reverse.data());
        for (Integer i = begin; i < std::min(end, points); ++i) {
            const auto [T, R] = StackOnSubstrate(
                run.forward[i - begin], run.reverse[i - begin],
                {substrateValues.n[i], substrateValues.k[i], ws.SubstrateThickness, ws.UramenKyomen}, run.grid[i]);
            ws.SimuT(i + 1) = T;
            ws.SimuR(i + 1) = R;
        }
        io.yield();
    }
}

}  // namespace lamivex
