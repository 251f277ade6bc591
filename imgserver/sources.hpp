// What the composition needs of the cameras, and what a camera needs of the views that show it. The cameras and the
// composition meet only here.
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <cstdint>
#include <optional>

namespace imgserver {

/// Packed red-first rows of 3-byte pixels, valid until the source changes on the main thread.
struct SourceImage {
    const uint8_t* data = nullptr;
    int32_t width = 0, height = 0, bpl = 0;
};

/// A view that shows a camera; the camera tells it of each new live image.
class ViewLink {
public:
    virtual void refresh() = 0;

protected:
    ~ViewLink() = default;
};

/// The cameras by id, as the views reach them. Main thread.
class CameraAccess {
public:
    /// Nothing when no camera has the id.
    virtual std::optional<SourceImage> liveImage(int32_t id) const = 0;
    virtual std::optional<vorn::Lrect> clipRect(int32_t id) const = 0;
    /// -1 when no camera has the id.
    virtual int link(int32_t id, ViewLink& view) = 0;
    virtual void unlink(int32_t id, ViewLink& view) = 0;
    /// From every camera.
    virtual void unlinkAll(ViewLink& view) = 0;

protected:
    ~CameraAccess() = default;
};

} // namespace imgserver
