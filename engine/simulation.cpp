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

ValuesOnGrid LookUpOnGrid(const NKTable& table, const std::vector<double>& grid)
{
    ValuesOnGrid values{std::vector<double>(grid.size()), std::vector<double>(grid.size())};
    LookupNKOverGrid(table, grid.data(), static_cast<Integer>(grid.size()), values.n.data(), values.k.data());
    return values;
}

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

    // The grid, padded with its last point to whole groups of the kernel.
    const Integer points = std::clamp<Integer>(ws.CountMax, 0, kMaxGridPoints);
    const Integer padded = (points + kStackKernelGroup - 1) / kStackKernelGroup * kStackKernelGroup;
    std::vector<double> grid(ws.Wavelength.data() + 1, ws.Wavelength.data() + 1 + points);
    grid.resize(padded, points > 0 ? grid.back() : 0);

    // Each file is read once however many layers name it, and each table looked up once over the
    // grid; messages and the material table end as if every layer had read its own file.
    std::map<std::string, std::optional<NKFileContents>> files;
    std::map<const NKFileContents*, size_t> valuesOfFile;
    std::vector<ValuesOnGrid> values;
    std::vector<size_t> valuesOfLayer;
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
            const auto [known, added] = valuesOfFile.emplace(&contents, values.size());
            if (added) values.push_back(LookUpOnGrid(TableOf(contents), grid));
            valuesOfLayer.push_back(known->second);
        } else {
            // What such a file leaves in the table depends on what was read before it.
            materialTable.apply(ws);
            valuesOfLayer.push_back(values.size());
            values.push_back(LookUpOnGrid(MaterialTable(ws), grid));
        }
        io.yield();
    }
    materialTable.apply(ws);

    std::vector<LayerOnGrid> layers;
    for (Integer j = 1; j <= ws.LayerNumber; ++j) {
        const ValuesOnGrid& v = values[valuesOfLayer[j - 1]];
        layers.push_back({v.n.data(), v.k.data(), ws.LayerThickness(j)});
    }
    std::vector<Matrix2> forward(padded);
    std::vector<Matrix2> reverse(padded);
    for (Integer begin = 0; begin < padded; begin += kPointsBetweenYields) {
        const PointRange range{begin, std::min(begin + kPointsBetweenYields, padded)};
        MultiplyStack(kernel, grid.data(), range, layers.data(), ws.LayerNumber, forward.data(), reverse.data());
        io.yield();
    }

    const ValuesOnGrid substrateValues = LookUpOnGrid(SubstrateTable(ws), grid);
    for (Integer i = 0; i < points; ++i) {
        const auto [T, R] = StackOnSubstrate(
            forward[i], reverse[i],
            {substrateValues.n[i], substrateValues.k[i], ws.SubstrateThickness, ws.UramenKyomen}, grid[i]);
        ws.SimuT(i + 1) = T;
        ws.SimuR(i + 1) = R;
    }
}

}  // namespace lamivex
