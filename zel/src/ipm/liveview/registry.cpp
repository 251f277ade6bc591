/*
 * Decides for each view whether its scale job still runs and whether a format is due, and keeps
 * for each client the names it has enabled. The future of a view carries its state: invalid before
 * the first job, pending while the scaler owns the image, ready afterwards. Views and enables are
 * two maps joined only by name, so erasing from one leaves the other as it is.
 */
#include "zel/src/ipm/liveview/registry.hpp"

#include "zel/src/tools/log.hpp"

#include <algorithm>

namespace zel::ipm::liveview {

// An invalid future is tested first because waiting on one is undefined; the zero timeout makes
// this a poll that never blocks.
bool LVView::isBusy() const {
    return mFuture.valid() && mFuture.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

bool LVView::needs_refresh(uint32_t formatId) const {
    // Multiples of the period, so that all channels refresh the same formats.
    const auto period = uint32_t(mRepeat);
    // With period 3 and format 1 shown, format 3 is too early (3 < 1 + 3), 4 and 5 are no
    // multiples, and 6 is taken.
    const bool periodOver = period != 0 && formatId >= mFormatId + period && formatId % period == 0;
    // Id 0 means nothing shown yet, which makes the view due whatever its period.
    const bool due = !isBusy() && (mFormatId == 0 || periodOver);
    ZEL_LOG(DEBUG2) << "LVView::needs_refresh(formatId=" << formatId << " mRepeat=" << mRepeat
                    << " mFormatId=" << mFormatId << ") returning " << (due ? "true" : "false");
    return due;
}

LVViews::~LVViews() {
    ZEL_LOG(STARTUP) << "~LVViews() mViews.size()=" << mViews.size();
    if (const auto busy = busyViews())
        ZEL_LOG(WARNING) << "~LVViews() must wait on " << busy << " busy views";
    for (const auto& [name, view] : mViews)
        if (view.mFuture.valid())
            view.mFuture.wait();
}

vorn::Mstr LVViews::getViewlist() const {
    vorn::Mstr names;
    for (const auto& [name, view] : mViews)
        names.push_back(name);
    return names;
}

std::ptrdiff_t LVViews::busyViews() const {
    return std::ranges::count_if(mViews, [](const auto& entry) { return entry.second.isBusy(); });
}

bool LVEnables::has(const vorn::cltpctxt& client, const std::string& name) const {
    const auto entry = mEnables.find(client);
    return entry != mEnables.end() && entry->second.contains(name);
}

// Scans all clients, as the map is keyed by client and not by view name.
bool LVEnables::hasClients(const std::string& name) const {
    return std::ranges::any_of(mEnables, [&](const auto& entry) { return entry.second.contains(name); });
}

// A client whose names were removed one by one is still listed, with an empty set, until its whole
// entry is erased.
std::vector<vorn::cltpctxt> LVEnables::getClients() const {
    std::vector<vorn::cltpctxt> clients;
    for (const auto& [client, names] : mEnables)
        clients.push_back(client);
    return clients;
}

} // namespace zel::ipm::liveview
