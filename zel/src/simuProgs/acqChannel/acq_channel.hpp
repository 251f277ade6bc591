// Offers the frames of one acquisition channel to inotify clients, at most one every MinTime.
#pragma once

#include "platform/vorn/interfaces/inotify.hpp"
#include "platform/vorn/loop/event.hpp"
#include "zel/src/frmw/ports.hpp"
#include "zel/src/ipm/acquisition/acquisition.hpp"

#include <queue>

namespace zel {

/// Clients are not counted: any one of them starts or stops the frames for all.
class AcqChannel final : public frmw::ZelComp, private IAcqCallbFrame {
public:
    explicit AcqChannel(const std::string& name);
    ~AcqChannel() override;

private:
    struct stRscReady;
    struct stInactive;
    struct stActive;

    /// Skipped and lost frames are queued too, so that lines are released in order.
    struct QueuedFrame {
        uint64_t endLine;
        bool forward;
    };

    bool checkAttributes(const frmw::ZelAttributes& proposed) const override;
    /// Throws if the server is not there or refuses the configuration; the component then stays in its fault state.
    void cbAttributes(const frmw::ZelAttributes& previous) override;
    void configureSharedAcq();
    void stopSharedAcq();

    bool attachreq();
    void enable(const vorn::cltpctxt& client, bool on);
    void detach();
    void abort();

    void cbFrame(uint64_t start, uint64_t end, int32_t signalLine, uint32_t lps) override;
    void cbFrameLost(uint64_t start, uint64_t end) override;
    void cbError(int16_t errorCode) override;
    void enqueue(const QueuedFrame& frame);
    std::optional<QueuedFrame> dequeue();
    void evt_frame();

    frmw::Attr<std::string> mChannel{this, "Channel", "", frmw::notEmpty};
    frmw::Attr<uint32_t> mOffset{this, "Offset"};
    frmw::Attr<uint32_t> mWidth{this, "Width", 0, frmw::positive};
    frmw::Attr<uint32_t> mHeight{this, "Height", 0, frmw::positive};
    frmw::Attr<uint32_t> mBufferedLines{this, "BufferedLines", 0, frmw::positive};
    frmw::Attr<uint32_t> mMaxFormatLines{this, "MaxFormatLines", 0, frmw::positive};
    frmw::Attr<bool> mFlipH{this, "FlipH"};
    frmw::Attr<uint32_t> mMinTime{this, "MinTime", 0, frmw::positive}; ///< ms

    std::atomic<uint32_t> mMinTimeCopy = 0; ///< for the frame thread
    std::optional<int64_t> mLastTrigger;    ///< the frame thread's clock at the last forwarded frame
    std::mutex mQueueMutex;
    std::queue<QueuedFrame> mEndLines;
    vorn::kernel_event mFrameEvent{[this] { guarded("evt_frame", [this] { evt_frame(); }); }};
    vorn::image mImage;
    Acquisition mAcq{*this};

    frmw::ServerPort<inotify::Server> spNotify{this,
                                               "spNotify",
                                               {.attachreq = [this] { return attachreq(); },
                                                .detach = [this] { detach(); },
                                                .abort = [this] { abort(); },
                                                .enable = vorn::method(this, &AcqChannel::enable)}};
};

} // namespace zel
