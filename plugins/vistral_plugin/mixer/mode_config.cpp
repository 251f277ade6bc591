/*
 * Turns the rows of a mode configuration into plain windows, and from these into the start-up
 * windows and the list of cameras. readModeCfg() takes its rows through modeWindows(), so a cell
 * that cannot be read reaches it as an empty value and is judged like one that was left empty.
 */
#include "plugins/vistral_plugin/mixer/mode_config.hpp"

#include "ifaces/vistral_ifc/ipixer.hpp"
#include "plugins/vistral_plugin/tables.hpp"

#include <algorithm>

namespace vistral {

const vorn::Rcrddscr& modeCfgColumns() {
    static const vorn::Rcrddscr columns = tables::rdfModeCfg();
    return columns;
}

std::vector<ModeWindow> modeWindows(const vorn::Mrcrd& config) {
    namespace M = tables::ModeCfg;
    std::vector<ModeWindow> windows;
    for (const vorn::Mrcrd::ConstRow row : config)
        windows.push_back({.monitor = row.tryGet(M::Monitor).value_or(""),
                           .mode = row.tryGet(M::ModeName).value_or(""),
                           .view = row.tryGet(M::ViewName).value_or(""),
                           .prevView = row.tryGet(M::PrevView).value_or(""),
                           .nextView = row.tryGet(M::NextView).value_or(""),
                           .srcKey = row.tryGet(M::SrcKey).value_or(""),
                           .srcRect = row.tryGet(M::SrcRect).value_or(vorn::Drect{}),
                           .dstRect = row.tryGet(M::DstRect).value_or(vorn::Drect{}),
                           .isDefault = row.tryGet(M::Default).value_or(false)});
    return windows;
}

std::optional<ModeWindows> readModeCfg(const vorn::Mrcrd& config) {
    namespace V = ipixer::ViewBuf;
    ModeWindows windows{.defaults = vorn::Mrcrd(ipixer::rdfViewBuf())};
    // Leaves before the check for a default row, which an empty configuration would fail.
    if (config.empty())
        return windows;
    bool anyDefault = false;
    for (const ModeWindow& row : modeWindows(config)) {
        // Counts a default row even without a source: a configuration with just such a row is
        // accepted and has no start-up windows.
        anyDefault = anyDefault || row.isDefault;
        if (row.isDefault && !row.srcKey.empty())
            windows.defaults.append()
                .set(V::ViewName, row.view)
                .set(V::SrcKey, row.srcKey)
                .set(V::PrevView, row.prevView)
                .set(V::NextView, row.nextView)
                .set(V::SrcRect, row.srcRect)
                .set(V::DstRect, row.dstRect);
        // Looks at all rows, default or not: the keys A, B, A give A, B.
        if (std::ranges::find(windows.cameras, row.srcKey) == windows.cameras.end())
            windows.cameras.push_back(row.srcKey);
    }
    if (!anyDefault)
        return std::nullopt;
    return windows;
}

} // namespace vistral
