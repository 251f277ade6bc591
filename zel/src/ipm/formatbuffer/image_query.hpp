// Scales sections of a published format for readers in other processes, away from the main thread.
#pragma once

#include "platform/pixkit/resize.hpp"
#include "platform/vorn/loop/event.hpp"
#include "platform/vorn/values/record.hpp"
#include "zel/src/frmw/ao_scheduler.hpp"

#include <mutex>
#include <optional>

namespace zel {

class FormatContainer;

/// Works on one query at a time.
class ImageQuery {
public:
    /// `done` runs on the main thread, once for every query that is not cancelled.
    ImageQuery(std::string name, std::function<void()> done);

    /// `sections` are iipmbuffer's ImageQry rows. The container must stay until `done` or `cancel`.
    void start(const FormatContainer& container, uint32_t formatId, vorn::Mrcrd sections);
    /// Waits for a running pass; afterwards the container is not used and `done` does not come.
    void cancel();
    /// After `done`: one ImageRes row per section. One that misses the format, or whose size cannot be made, has an
    /// empty image; one of a format that is gone is grey. Both have the scale 0.
    vorn::Mrcrd takeResult();

private:
    struct Query {
        const FormatContainer& container;
        uint32_t formatId;
        vorn::Mrcrd sections;
    };
    struct Section {
        vorn::image image;
        double scale = 0;
    };

    void queryProcess();
    Section scale(const Query& query, const vorn::Lrect& wanted, vorn::Lpnt size);

    const std::string mName;
    std::mutex mMutex; ///< held for a whole pass
    std::optional<Query> mPending;
    vorn::Mrcrd mResult;
    vorn::kernel_event mEvtQueryDone;
    ::pixkit::ResizeTP_wrap mResizePool;
    frmw::AOScheduler mThread;
};

} // namespace zel
