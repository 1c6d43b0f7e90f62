#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/workspace.h"

namespace lamivex {
namespace {

TEST(Workspace, EveryCellOfAFreshDocumentIsZeroOrEmptyEvenWhereAnEarlierOneWasFilled)
{
    for (int round = 0; round < 2; ++round) {
        auto ws = std::make_unique<Workspace>();
        for (std::size_t i = 0; i <= decltype(ws->SimuT)::capacity; ++i) {
            ASSERT_EQ(ws->SimuT(i), 0) << i;
            ASSERT_EQ(ws->SubstrateK(i), 0) << i;
        }
        for (std::size_t i = 0; i <= decltype(ws->LayerNameOfMaterials)::capacity; ++i) {
            ASSERT_EQ(ws->LayerThickness(i), 0) << i;
            ASSERT_EQ(ws->LayerNameOfMaterials(i), "") << i;
        }
        // What the next round must not find.
        for (std::size_t i = 0; i <= decltype(ws->SimuT)::capacity; ++i) ws->SimuT(i) = ws->SubstrateK(i) = 1;
        for (std::size_t i = 0; i <= decltype(ws->LayerNameOfMaterials)::capacity; ++i) {
            ws->LayerThickness(i) = 1;
            ws->LayerNameOfMaterials(i) = "a material name longer than any short string";
        }
    }
}

TEST(Workspace, ACopyHoldsTheSameCellsAndChangesAlone)
{
    Workspace ws;
    ws.Wavelength(5000) = 400;
    ws.LayerNameOfMaterials(999) = "SiO2";
    Workspace copy = ws;
    copy.Wavelength(5000) = 500;
    copy.LayerNameOfMaterials(999) = "TiO2";
    EXPECT_EQ(ws.Wavelength(5000), 400);
    EXPECT_EQ(ws.LayerNameOfMaterials(999), "SiO2");
    copy = ws;
    EXPECT_EQ(copy.Wavelength(5000), 400);
    EXPECT_EQ(copy.LayerNameOfMaterials(999), "SiO2");
}

}  // namespace
}  // namespace lamivex
