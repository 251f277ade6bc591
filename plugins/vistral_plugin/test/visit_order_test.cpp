#include "plugins/vistral_plugin/steprepeat/visit_order.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAreArray;
using Cells = std::vector<std::size_t>;

TEST(VisitOrder, EachOrderWalksTheGridAsTheAutomaticModeVisitsIt) {
    struct Case {
        VisitOrder order;
        std::size_t numX, numY, user;
        Cells cells;
    };
    const Case cases[] = {
        // The user's position in cell 1 of a 2 x 2 grid.
        {VisitOrder::x, 2, 2, 1, {0, 1, 3, 2}},
        {VisitOrder::y, 2, 2, 1, {0, 2, 3, 1}},
        {VisitOrder::border, 2, 2, 1, {0, 2, 3, 1}},
        {VisitOrder::row, 2, 2, 1, {0, 1}},
        {VisitOrder::column, 2, 2, 1, {1, 3}},
        {VisitOrder::off, 2, 2, 1, {1}},
        // Wider than high, and the centre of 3 x 3 left out of the border.
        {VisitOrder::x, 3, 2, 0, {0, 1, 2, 5, 4, 3}},
        {VisitOrder::y, 3, 2, 0, {0, 3, 4, 1, 2, 5}},
        {VisitOrder::border, 3, 3, 4, {0, 3, 6, 7, 8, 5, 2, 1}},
        {VisitOrder::border, 4, 3, 0, {0, 4, 8, 9, 10, 11, 7, 3, 2, 1}},
        {VisitOrder::row, 3, 3, 5, {3, 4, 5}},
        {VisitOrder::column, 3, 3, 5, {2, 5, 8}},
        // One row or one column: every cell once, in walk order.
        {VisitOrder::border, 1, 1, 0, {0}},
        {VisitOrder::border, 3, 1, 0, {0, 1, 2}},
        {VisitOrder::border, 1, 3, 0, {0, 1, 2}},
        {VisitOrder::y, 1, 3, 0, {0, 1, 2}},
        // Nothing to visit.
        {VisitOrder::x, 0, 2, 0, {}},
        {VisitOrder::off, 2, 2, 4, {}},
        {VisitOrder::row, 2, 2, 7, {}},
    };
    for (const Case& c : cases)
        EXPECT_THAT(visitOrder(c.order, c.numX, c.numY, c.user), ElementsAreArray(c.cells))
            << int(c.order) << " " << c.numX << " x " << c.numY << " user " << c.user;
}

} // namespace
