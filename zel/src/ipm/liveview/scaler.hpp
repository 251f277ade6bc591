// Scales the images of the live views on a thread of its own.
#pragma once

#include "platform/pixkit/image.hpp"
#include "zel/src/frmw/ao_scheduler.hpp"
#include "zel/src/ipm/liveview/view_pieces.hpp"
#include "zel/src/tools/profiler.hpp"

#include <future>

namespace zel::ipm::liveview {

class AOScalerProxy {
public:
    /// `scaled` runs on the scaler's thread after each job, when the job's future is ready. The jobs are timed
    /// as the entry "scale" of `profiler`, which must outlive the scaler.
    AOScalerProxy(std::string name, tools::Profiler& profiler, std::function<void()> scaled);

    /// Never waits and never refuses. Both images must stay untouched until the future is ready.
    std::future<void> scale(const boost::gil::bgr8c_view_t& format, const boost::gil::bgr8_view_t& image,
                            std::vector<Piece> pieces);

private:
    const std::string mName;
    tools::Profiler& mProfiler;
    const std::function<void()> mScaled;
    frmw::AOScheduler mScheduler;
};

} // namespace zel::ipm::liveview
