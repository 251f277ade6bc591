#include "plugins/vistral_plugin/presets/product_frame.hpp"
#include "plugins/vistral_plugin/steprepeat/step_grid.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using vorn::Drect;
using vorn::Mrcrd;

Mrcrd directions(std::int16_t sign) {
    Mrcrd rows({DirDef::Id, DirDef::Direction});
    rows.append().set(DirDef::Id, "cam1").set(DirDef::Direction, sign);
    return rows;
}

std::vector<Drect> rectsOf(const std::vector<GridCell>& cells) {
    std::vector<Drect> rects;
    for (const GridCell& cell : cells)
        rects.push_back(cell.rect);
    return rects;
}

struct StepGridTest : testing::Test {
    Mrcrd none{vorn::Rcrddscr{DirDef::Id, DirDef::Direction}};
    Mrcrd plus = directions(1), minus = directions(-1);
    StepGrid grid{.numX = 2, .numY = 2, .offsetX = 0};

    std::vector<GridCell> cells(const Mrcrd& kx, const Mrcrd& ky) {
        return gridCells(grid, {none, none, kx, ky, "cam1"});
    }
};

TEST_F(StepGridTest, CellsAreNumberedColumnByColumnInTheCamerasConventions) {
    EXPECT_THAT(rectsOf(cells(plus, plus)), ElementsAre(Drect{-250, -400, 0, 0}, Drect{-250, 0, 0, 400},
                                                        Drect{0, -400, 250, 0}, Drect{0, 0, 250, 400}));
    EXPECT_EQ(cells(minus, plus)[0].rect, (Drect{0, -400, 250, 0}));
    grid.reversed = true;
    EXPECT_EQ(cells(plus, plus)[0].rect, (Drect{0, 0, 250, 400}));

    // A missing sign keeps the sheet's cell, and says why.
    std::vector<std::string> faults;
    grid.reversed = false;
    const auto kept =
        gridCells(grid, {none, none, none, minus, "cam1"}, [&](const char* text) { faults.push_back(text); });
    EXPECT_EQ(kept[0].rect, (Drect{-250, -400, 0, 0}));
    EXPECT_THAT(faults, ElementsAre(".tool_to_store FAULT - parameter KX missing\n"));
}

TEST_F(StepGridTest, StaggeredLayoutsShiftRowsOrWrapColumnsOverTheSheet) {
    grid.offsetX = -1; // the default: odd rows one to the left
    EXPECT_EQ(cells(plus, plus)[1].rect, (Drect{-251, 0, -1, 400}));

    grid.offsetX = 0;
    grid.offsetY = 500; // the second column starts 500 lower, wrapped to the top
    EXPECT_EQ(cells(plus, plus)[2].rect, (Drect{0, 100, 250, 500}));
    EXPECT_EQ(cells(plus, plus)[3].rect, (Drect{0, -300, 250, 100}));

    // A sheet of no height, or a shift of many sheets, ends at once.
    grid.sheetH = 0;
    EXPECT_EQ(cells(plus, plus).size(), 4u);
    grid.sheetH = 1;
    grid.offsetY = 99999;
    for (const GridCell& cell : cells(plus, plus))
        EXPECT_LE(cell.rect.y0, 0.5);
}

TEST_F(StepGridTest, TheUserRectangleIsCopiedAtTheSamePlaceOfEachCell) {
    const auto grid2 = cells(plus, plus);
    const auto rows = impressions(grid, grid2, {-200, -350, -150, -300}, 7);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].rect, (Drect{50, -350, 100, -300}));
    EXPECT_EQ(rows[2].rect, (Drect{-200, 50, -150, 100}));
    EXPECT_EQ(rows[0].posId, 7);
    EXPECT_EQ(rows[3].posId, -1);

    // A centre on the bottom edge belongs to the last row; one outside every cell is kept alone.
    const auto edge = impressions(grid, grid2, {-200, 390, -150, 410}, 7);
    EXPECT_EQ(edge[2].posId, 7);
    const auto outside = impressions(grid, grid2, {-300, 0, -280, 10}, 7);
    ASSERT_EQ(outside.size(), 1u);
    EXPECT_EQ(outside[0].rect, (Drect{-300, 0, -280, 10}));
}

} // namespace
