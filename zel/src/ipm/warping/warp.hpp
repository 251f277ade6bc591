// Resamples the camera lines that cover one aligned format into the format's image.
#pragma once

#include "platform/pixkit/resize.hpp"
#include "zel/src/tools/rectangle.hpp"
#include "zel/src/tools/thread_info.hpp"

namespace zel {

/// A part of a view, in fractional pixel edges: the fractions carry the sub-pixel alignment.
template <class View>
struct ResizeView {
    pixkit::rectangle<double> mRect;
    View mView;
};

class Warp {
public:
    using Priority = tools::ThreadInfo::Priorities;

    Warp(uint16_t nofThreads, Priority threadPrio);

    /// Replaces the workers if a value differs. Not while `process` runs.
    void configure(uint16_t nofThreads, Priority threadPrio);
    /// Returns when the whole destination is written.
    void process(const ResizeView<boost::gil::bgr8c_view_t>& source, const boost::gil::bgr8_view_t& destination);

private:
    uint16_t mNofThreads;
    Priority mThreadPrio;
    std::unique_ptr<::pixkit::ResizeTP_wrap> mPool;
};

} // namespace zel
