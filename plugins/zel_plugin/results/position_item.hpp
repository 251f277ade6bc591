// How a defect, or a stretch of web, is drawn on a panel's sheet.
#pragma once

#include "platform/vorn/panel/elements.hpp"

/// What the sheets of defects report as their cylinder's width.
inline constexpr double nominalCylWidth = 1000;

/// Adds the answer to a sheet's value query for one item; the caller may go on to set "Key" or "Key2".
inline vorn::Mrcrd::Row appendPositionItem(vorn::Mrcrd& rows, const vorn::Str& item, const vorn::Drect& rect) {
    const vorn::Mrcrd::Row row = rows.append().set(vorn::ItemName, item);
    return row.set("ItemType", "ITEM_POSITION").set("PrintSide", "sideFront").set("Rect", rect);
}

/// The state query of a sheet on which nothing can be selected.
inline void noItemSelected(const vorn::Mstr& items, vorn::Mrcrd& rows) {
    vorn::fillItemStates(items, rows, [](const vorn::Str&) { return 0; });
}
