// An acquisition server inside the test process: the real command server and frame producer over a
// camera that delivers a frame whenever the test says so.
#pragma once

#include "acquisition/control_clt.hpp"

#include <vector>

namespace acq::testing {

/// All operations are safe from any thread.
class ScriptedServer : private FrameSource, private ServerLog {
public:
    /// The pixel that the camera sees in its column `x` of a line, counted from the last start.
    using Web = std::function<pixkit::bgr8_pixel_t(int32_t x, uint64_t line)>;

    /// A web in which neighbouring columns and the first 65536 lines all differ.
    static pixkit::bgr8_pixel_t numberedWeb(int32_t x, uint64_t line);

    /// What the client has asked for so far.
    struct State {
        Window window;
        bool flipH = false; ///< recorded only: the frames are not mirrored
        bool started = false;
        int configures = 0;
        int starts = 0;
    };

    explicit ScriptedServer(const std::string& channel, Web web = numberedWeb, int32_t camWidth = 4096);

    State state() const;
    std::vector<std::string> logMessages() const;
    void refuseStart(bool refuse);

    /// Delivers the next lines of the web. False if the frame was not stored: the channel is
    /// stopped, or the client holds every slot (the frame is then lost).
    bool sendFrame(int32_t signalLine = noSignal, uint32_t lps = 10000);
    /// Reports the next frame as lost although there may be room for it.
    void loseFrame();
    void sendError(int32_t errorCode);
    /// Frames that the client has not released.
    uint32_t fillCount() const;
    /// Entries that the client has not read. With as many as there are slots, further frames vanish.
    uint32_t unread() const;

private:
    int32_t getCamWidth() const override { return mCamWidth; }
    bool configure(const Window& window) override;
    void setFlipH(bool flip) override;
    bool start() override;
    void stop() override;

    bool enabled(Level level, const char*, int) override { return level <= Level::STARTUP; }
    void write(Level level, std::string_view message) override;
    void flush() override {}

    const Web mWeb;
    const int32_t mCamWidth;
    mutable std::recursive_mutex mMutex; ///< recursive, since delivering a frame may log
    State mState;
    bool mRefuseStart = false;
    std::vector<std::string> mMessages;
    SharedAcq mAcq;
    ControlClt mControl;
};

/// Whether `view` shows the lines of `web` from `firstLine` on, beginning at camera column `xOffset`.
bool showsLines(const pixkit::bgr8c_view_t& view, uint64_t firstLine, int32_t xOffset = 0,
                const ScriptedServer::Web& web = ScriptedServer::numberedWeb);

} // namespace acq::testing
