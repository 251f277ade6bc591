// The named views of a live view, and which client wants to see which.
#pragma once

#include "platform/vorn/ports/cltpctxt.hpp"
#include "platform/vorn/values/basic.hpp"
#include "platform/vorn/values/image.hpp"

#include <future>
#include <map>
#include <set>

namespace zel::ipm::liveview {

struct LVView {
    vorn::Drect mViewRect; ///< tool coordinates
    int16_t mRepeat = 0;   ///< the refresh period in formats; 0 shows one format for good
    uint32_t mFormatId = 0;
    vorn::image mImage;        ///< the scaler's while the view is busy
    std::future<void> mFuture; ///< of the latest scale job

    bool isBusy() const;
    /// Whether `mImage` shows `mFormatId`.
    bool hasImage() const { return mFuture.valid() && !isBusy(); }
    bool needs_refresh(uint32_t formatId) const;
};

class LVViews {
public:
    LVViews() = default;
    LVViews(const LVViews&) = delete;
    LVViews& operator=(const LVViews&) = delete;
    /// Waits for the scaler.
    ~LVViews();

    /// Makes an empty view for a new name.
    LVView& get(const std::string& name) { return mViews[name]; }
    /// Not while the view is busy.
    void remove(const std::string& name) { mViews.erase(name); }
    vorn::Mstr getViewlist() const;
    bool isBusy() const { return busyViews() > 0; }

private:
    std::ptrdiff_t busyViews() const;

    std::map<std::string, LVView> mViews;
};

/// An enable outlives its view: a view made again under that name is enabled at once.
class LVEnables {
public:
    void add(const vorn::cltpctxt& client, const std::string& name) { mEnables[client].insert(name); }
    void remove(const vorn::cltpctxt& client, const std::string& name) { mEnables[client].erase(name); }
    void remove(const vorn::cltpctxt& client) { mEnables.erase(client); }

    bool has(const vorn::cltpctxt& client, const std::string& name) const;
    bool hasClients(const std::string& name) const;
    std::vector<vorn::cltpctxt> getClients() const;

private:
    std::map<vorn::cltpctxt, std::set<std::string>> mEnables;
};

} // namespace zel::ipm::liveview
