#include "plugins/vistral_plugin/mixer/mode_config.hpp"

#include "ifaces/vistral_ifc/ipixer.hpp"
#include "plugins/vistral_plugin/tables.hpp"

#include <algorithm>

namespace vistral {

const vorn::Rcrddscr& modeCfgColumns() {
    static const vorn::Rcrddscr columns = tables::rdfModeCfg();
    return columns;
}

std::optional<ModeWindows> readModeCfg(const vorn::Mrcrd& config) {
    namespace M = tables::ModeCfg;
    namespace V = ipixer::ViewBuf;
    ModeWindows windows{.defaults = vorn::Mrcrd(ipixer::rdfViewBuf())};
    if (config.empty())
        return windows;
    bool anyDefault = false;
    for (const vorn::Mrcrd::ConstRow row : config) {
        const vorn::Str key = row.tryGet(M::SrcKey).value_or("");
        const bool isDefault = row.tryGet(M::Default).value_or(false);
        anyDefault = anyDefault || isDefault;
        if (isDefault && !key.empty())
            windows.defaults.append()
                .set(V::ViewName, row.tryGet(M::ViewName).value_or(""))
                .set(V::SrcKey, key)
                .set(V::PrevView, row.tryGet(M::PrevView).value_or(""))
                .set(V::NextView, row.tryGet(M::NextView).value_or(""))
                .set(V::SrcRect, row.tryGet(M::SrcRect).value_or(vorn::Drect{}))
                .set(V::DstRect, row.tryGet(M::DstRect).value_or(vorn::Drect{}));
        if (std::ranges::find(windows.cameras, key) == windows.cameras.end())
            windows.cameras.push_back(key);
    }
    if (!anyDefault)
        return std::nullopt;
    return windows;
}

} // namespace vistral
