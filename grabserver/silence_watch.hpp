// Notices when a started camera stops delivering frames, so that a camera that sends nothing, or frames that
// never reach this computer, are named in the log instead of passing unseen.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace grabserver {

/// Reports once when no frame has come for `limit` since the start or the last frame, and once when a frame comes
/// after that. Reports come from a thread of its own or from the one that calls delivered(), never two at a time.
class SilenceWatch {
public:
    using Clock = std::chrono::steady_clock;
    /// `report(true)`: silent from now; `report(false)`: frames again.
    SilenceWatch(Clock::duration limit, std::function<void(bool silent)> report);

    /// A frame came; from any thread.
    void delivered();

private:
    void watch(const std::stop_token& stop);

    const Clock::duration mLimit;
    const std::function<void(bool)> mReport;
    std::mutex mMutex;
    std::mutex mReporting; ///< keeps the two reports in their order
    std::condition_variable_any mChanged;
    Clock::time_point mLastFrame;
    bool mSilent = false;
    std::jthread mThread; ///< last: it uses the members above
};

} // namespace grabserver
