// The camera channel as the alignment uses it: remembers which settings are still to be applied, and
// turns the acquisition's exceptions into logged refusals.
#pragma once

#include "zel/src/ipm/acquisition/acquisition.hpp"
#include "zel/src/ipm/alignment/alg_settings.hpp"
#include "zel/src/ipm/alignment/match/line_source.hpp"

namespace zel::alignment {

/// `requestView` is for the format-match thread, everything else for the main thread.
class AlgAcqRep final : public LineSource {
public:
    AlgAcqRep(IAcqCallbFrame& callback, std::string name) : mAcq(callback), mName(std::move(name)) {}
    ~AlgAcqRep();

    /// True while the settings, these or earlier ones, wait for a successful `configure`.
    bool setAttr(const AcqSettings& settings);
    /// Connects to the channel if it is a new one, and configures its server.
    bool configure();
    bool start();
    void stop();

    std::optional<::pixkit::bgr8c_view_t> requestView(int64_t start, int64_t end) override;

    Acquisition& acquisition() { return mAcq; }
    std::string printAttributes() const;

private:
    bool attempt(const char* failure, const std::function<void()>& operation) const;

    Acquisition mAcq;
    const std::string mName;
    AcqSettings mSettings;
    std::string mConnectedChannel;
    bool mConfigured = false;
};

} // namespace zel::alignment
