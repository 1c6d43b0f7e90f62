#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/interpolation.h"
#include "engine/workspace.h"

namespace lamivex {
namespace {

struct Row {
    double wavelength, n, k;
};

void LoadMaterial(Workspace& ws, const std::vector<Row>& rows)
{
    for (size_t i = 0; i < rows.size(); ++i) {
        ws.MaterialWavelength(i + 1) = rows[i].wavelength;
        ws.MaterialN(i + 1) = rows[i].n;
        ws.MaterialK(i + 1) = rows[i].k;
    }
    ws.MaterialNumberOfData = static_cast<Integer>(rows.size());
}

const std::vector<Row> kAscending{{400, 1.40, 0.04}, {500, 1.50, 0.02}, {600, 1.60, -0.01}, {700, 1.65, 0}};

std::vector<Row> Reversed(std::vector<Row> rows) { return {rows.rbegin(), rows.rend()}; }

struct Case {
    const char* what;
    double x;
    double n;
    double k;
};

// The interpolated cases are written as the formula the lookup evaluates, so they must match exactly.
const Case kCases[] = {
    {"below the table", 350, 1.40, 0.04},
    {"first row", 400, 1.40, 0.04},
    {"between the first rows", 450, (1.50 - 1.40) / (500.0 - 400.0) * (450.0 - 400.0) + 1.40,
     (0.02 - 0.04) / (500.0 - 400.0) * (450.0 - 400.0) + 0.04},
    {"interior row", 500, 1.50, 0.02},
    {"other interior row", 600, 1.60, -0.01},
    {"near the long end", 699.5, (1.65 - 1.60) / (700.0 - 600.0) * (699.5 - 600.0) + 1.60,
     (0 - -0.01) / (700.0 - 600.0) * (699.5 - 600.0) + -0.01},
    {"last row", 700, 1.65, 0},
    {"above the table", 1e6, 1.65, 0},
};

TEST(Interpolation, AscendingAndDescendingTablesGiveTheSameValues)
{
    for (const auto& rows : {kAscending, Reversed(kAscending)}) {
        Workspace ws;
        LoadMaterial(ws, rows);
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.what);
            CalMaterialNK(ws, c.x);
            EXPECT_EQ(ws.RReal, c.n);
            EXPECT_EQ(ws.RImg, c.k);
        }
    }
}

TEST(Interpolation, HalfwayBetweenRowsIsTheMean)
{
    Workspace ws;
    LoadMaterial(ws, {{400, 1.40, 0}, {500, 1.50, 0}, {600, 1.60, 0}});
    CalMaterialNK(ws, 450);
    EXPECT_NEAR(ws.RReal, 1.45, 1e-15);
}

TEST(Interpolation, OneRowTableGivesThatRowEverywhere)
{
    Workspace ws;
    LoadMaterial(ws, {{550, 2.1, 0.3}});
    for (double x : {1.0, 550.0, 9000.0}) {
        CalMaterialNK(ws, x);
        EXPECT_EQ(ws.RReal, 2.1);
        EXPECT_EQ(ws.RImg, 0.3);
    }
}

TEST(Interpolation, FindsEveryRowOfALongTableExactly)
{
    Workspace ws;
    std::vector<Row> rows;
    for (int i = 0; i < 997; ++i) rows.push_back({300 + 0.7 * i, 1 + i * 1e-3, i * 1e-4});
    for (const auto& table : {rows, Reversed(rows)}) {
        LoadMaterial(ws, table);
        for (const Row& r : rows) {
            CalMaterialNK(ws, r.wavelength);
            ASSERT_EQ(ws.RReal, r.n);
            ASSERT_EQ(ws.RImg, r.k);
        }
    }
}

TEST(Interpolation, ReadsOnlyRowsUpToTheCount)
{
    Workspace ws;
    LoadMaterial(ws, {{400, 1.4, 0}, {500, 1.5, 0}, {600, 9.9, 9.9}});
    ws.MaterialNumberOfData = 2;  // row 3 is left over from a longer table
    CalMaterialNK(ws, 800);
    EXPECT_EQ(ws.RReal, 1.5);
    EXPECT_EQ(ws.RImg, 0);
}

TEST(Interpolation, TableWithoutRowsGivesZero)
{
    Workspace ws;
    ws.SubstrateWavelength(1) = 500;
    ws.SubstrateN(1) = 1.5;
    ws.SubstrateNumberOfData = 0;
    ws.RReal = ws.RImg = 7;
    CalSubstrateNK(ws, 500);
    EXPECT_EQ(ws.RReal, 0);
    EXPECT_EQ(ws.RImg, 0);
}

bool SameValue(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

TEST(Interpolation, WalkingAlongTheGridGivesWhatEachLookupGives)
{
    std::vector<Row> longTable;
    for (int i = 0; i < 997; ++i) longTable.push_back({300 + 0.7 * i, 1 + std::sin(i * 0.1), i * 1e-4});
    const double nan = std::nan("");
    const std::vector<std::vector<Row>> tables{
        kAscending,
        Reversed(kAscending),
        longTable,
        Reversed(longTable),
        {{550, 2.1, 0.3}},
        {},
        {{400, 1.4, 0}, {500, 1.5, 0}, {500, 1.7, 0}, {600, 1.6, 0}},  // a repeated wavelength
        {{400, 1.4, 0}, {500, 1.5, 0}, {450, 1.7, 0}, {600, 1.6, 0}, {700, 1.9, 0}},  // out of order
        {{400, 1.4, 0}, {nan, 1.5, 0}, {700, 1.6, 0}},
        {{600, 1.4, 0}, {600, 1.5, 0}},
    };
    std::vector<double> rising{100, 400, 400, 400.5, 450};
    for (double x = 450; x < 1100; x += 0.37) rising.push_back(x);
    rising.insert(rising.end(), {1100, 1100, 1e9});
    const std::vector<std::vector<double>> grids{rising, {450, 420, 700, 300, 500}, {500, nan, 600}, {nan}, {}};

    for (size_t t = 0; t < tables.size(); ++t) {
        std::vector<double> W{0}, N{0}, K{0};
        for (const Row& r : tables[t]) {
            W.push_back(r.wavelength);
            N.push_back(r.n);
            K.push_back(r.k);
        }
        const NKTable table{W.data(), N.data(), K.data(), static_cast<Integer>(tables[t].size())};
        for (size_t g = 0; g < grids.size(); ++g) {
            const std::vector<double>& grid = grids[g];
            std::vector<double> n(grid.size()), k(grid.size());
            LookupNKOverGrid(table, grid.data(), static_cast<Integer>(grid.size()), n.data(), k.data());
            for (size_t i = 0; i < grid.size(); ++i) {
                const NK expected = LookupNK(table, grid[i]);
                ASSERT_TRUE(SameValue(n[i], expected.n) && SameValue(k[i], expected.k))
                    << "table " << t << ", grid " << g << ", point " << i << " (" << grid[i] << " nm)";
            }
        }
    }
}

TEST(Interpolation, SubstrateLookupReadsTheSubstrateTable)
{
    Workspace ws;
    LoadMaterial(ws, {{400, 9, 9}, {600, 9, 9}});
    ws.SubstrateWavelength(1) = 600;
    ws.SubstrateN(1) = 1.6;
    ws.SubstrateK(1) = 0.2;
    ws.SubstrateWavelength(2) = 400;
    ws.SubstrateN(2) = 1.4;
    ws.SubstrateK(2) = 0.4;
    ws.SubstrateNumberOfData = 2;
    CalSubstrateNK(ws, 500);
    EXPECT_NEAR(ws.RReal, 1.5, 1e-15);
    EXPECT_NEAR(ws.RImg, 0.3, 1e-15);
}

}  // namespace
}  // namespace lamivex
