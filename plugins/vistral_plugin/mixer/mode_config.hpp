// The display modes of a mixer's configuration: the windows of each mode, the windows shown at start-up and the
// cameras that the modes name.
#pragma once

#include "platform/vorn/values/record.hpp"

#include <optional>
#include <utility>
#include <vector>

namespace vistral {

/// One row of a `ModeCfg`: a window of a mode of a monitor. A cell that cannot be read is empty.
struct ModeWindow {
    vorn::Str monitor, mode, view, prevView, nextView, srcKey;
    vorn::Drect srcRect, dstRect;
    bool isDefault = false;
};

/// The rows in configuration order.
std::vector<ModeWindow> modeWindows(const vorn::Mrcrd& config);

struct ModeWindows {
    vorn::Mrcrd defaults; ///< `ViewBuf` rows of the `Default` rows that name a source, in configuration order
    vorn::Mstr cameras;   ///< every source key of the configuration, once, in order of appearance
};

/// The columns of a `ModeCfg` attribute.
const vorn::Rcrddscr& modeCfgColumns();

/// Empty for an empty configuration; nothing when a configuration has rows but none of them is a `Default` row.
std::optional<ModeWindows> readModeCfg(const vorn::Mrcrd& config);

/// The windows of a changed `ModeCfg` attribute, from the check that reads them to the update that takes them.
class PendingModes {
public:
    /// Reads the attribute's next value when it has changed; false when that value cannot be read.
    template <class Attribute>
    bool check(const Attribute& config) {
        if (!config.changed())
            return true;
        windows_ = readModeCfg(config.next());
        return windows_.has_value();
    }

    /// The windows read for the changed attribute, once; nothing while it is unchanged.
    template <class Attribute>
    std::optional<ModeWindows> take(const Attribute& config) {
        if (!config.changed())
            return std::nullopt;
        return std::exchange(windows_, std::nullopt);
    }

private:
    std::optional<ModeWindows> windows_;
};

} // namespace vistral
