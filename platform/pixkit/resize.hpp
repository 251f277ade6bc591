// Bilinear resampling of colour views: at pixel centres, edges clamped, an exact copy at scale 1 with whole offsets.
// Any row step is accepted and the views may overlap. An empty destination is left alone; an empty source, or a
// rectangle that is not finite, is a std::invalid_argument.
#pragma once

#include "platform/pixkit/image.hpp"

#include <memory>
#include <string>

namespace pixkit {

/// A part of a view in pixel edges: (0, 0, width, height) is all of it. It may reach beyond the view.
struct SourceRect {
    double left, top, right, bottom;
};

/// Scales the whole source onto the whole destination, on the calling thread.
void resize_view_bilinear_wrap(const bgr8c_view_t& source, const bgr8_view_t& destination);

/// Resamples on workers that live as long as the pool. Calls from several threads take turns.
class ResizeTP_wrap {
public:
    /// Fewer than one thread means one. `priority` runs from -15 (idle) over 0 (normal) to 15 (time-critical);
    /// the system may refuse it.
    ResizeTP_wrap(int threads, const std::string& name, int priority = 0);
    virtual ~ResizeTP_wrap();

    /// Both return when the whole destination is written.
    void run(const bgr8c_view_t& source, const bgr8_view_t& destination);
    void run(const bgr8c_view_t& source, const SourceRect& rect, const bgr8_view_t& destination);

private:
    class Workers;
    std::unique_ptr<Workers> mWorkers;
};

} // namespace pixkit
