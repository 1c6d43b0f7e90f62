#include "engine/simulation.h"

#include <algorithm>
#include <vector>

#include "engine/interpolation.h"
#include "engine/optics.h"
#include "files/cconvert.h"
#include "files/nkfile.h"

namespace lamivex {

void NewCalcMultiRT(Workspace& ws, UserIO& io)
{
    if (!OpenSubstrateFile(ws, io, ws.SubstrateFileName)) {
        io.message("Matrialフォルダ内のファイルが開けません(" + ws.SubstrateFileName + ")。ファイルの存在を確認してください。");
        return;
    }
    const Integer points = std::clamp<Integer>(ws.CountMax, 0, kMaxGridPoints);
    std::vector<Matrix2> forward(points + 1, kIdentityMatrix);
    std::vector<Matrix2> reverse(points + 1, kIdentityMatrix);
    for (Integer j = 1; j <= ws.LayerNumber; ++j) {
        const std::string& name = ws.LayerNameOfMaterials(j);
        if (!OpenMaterialFile(ws, io, name)) {
            io.message("Matrialフォルダ内のファイルが開けません(" + cconvert(name) + ") 。シミュレーションは中止します。");
            return;
        }
        for (Integer i = 1; i <= points; ++i) {
            CalMaterialNK(ws, ws.Wavelength(i));
            AddLayerBelow(forward[i], reverse[i], LayerMatrix(ws.RReal, ws.RImg, ws.LayerThickness(j), ws.Wavelength(i)));
        }
        io.yield();
    }
    for (Integer i = 1; i <= points; ++i) {
        CalSubstrateNK(ws, ws.Wavelength(i));
        const auto [T, R] = StackOnSubstrate(forward[i], reverse[i],
                                             {ws.RReal, ws.RImg, ws.SubstrateThickness, ws.UramenKyomen},
                                             ws.Wavelength(i));
        ws.SimuT(i) = T;
        ws.SimuR(i) = R;
    }
}

}  // namespace lamivex
