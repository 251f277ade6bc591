// Image stores: things that are not images but can be read into one, or written from one.
#pragma once

#include "platform/vorn/values/image_ops.hpp"

#include <optional>

namespace vorn {

class imgstore {
public:
    virtual ~imgstore() = default;

    ImageKind kind() const { return kind_; }
    int32_t width() const { return size_.x; }
    int32_t height() const { return size_.y; }
    Lrect rect() const { return {0, 0, size_.x, size_.y}; }

    /// Asked before every `save`. A store that takes on the shape of what it is given does so here.
    virtual bool accept(ImageKind kind, Lpnt size) { return kind == kind_ || size.x == 0 || size.y == 0; }

    // `image_read` and `image_write` call these with an image of the store's kind and fitted areas that are not empty.
    virtual bool load(const Lrect& from, image& target, const Lrect& to) = 0;
    virtual bool save(const image& source, const Lrect& from, const Lrect& to) = 0;

protected:
    explicit imgstore(ImageKind kind = ImageKind::None, Lpnt size = {}) : kind_(kind), size_(size) {}

    void reshape(ImageKind kind, Lpnt size) {
        kind_ = kind;
        size_ = size;
    }

private:
    ImageKind kind_;
    Lpnt size_;
};

/// Loads the area `from` of the store, by default all of it. Without `to` the image is defined anew to hold just that,
/// and is unchanged after a failure; with `to` it keeps its size and must have the store's kind.
bool image_read(image& target, imgstore& store, std::optional<Lrect> from = {}, std::optional<Lrect> to = {});

/// Saves the area `from` of the image into the area `to` of the store; both default to the whole.
bool image_write(const image& source, imgstore& store, std::optional<Lrect> from = {}, std::optional<Lrect> to = {});

/// Reads as a colour image of one colour, and cannot be written.
class rgbconst : public imgstore {
public:
    rgbconst(rgb24 colour, int32_t width, int32_t height)
        : imgstore(ImageKind::Bgr, {width, height}), colour_(colour) {}

    bool load(const Lrect& from, image& target, const Lrect& to) override;
    bool save(const image&, const Lrect&, const Lrect&) override { return false; }

private:
    rgb24 colour_;
};

} // namespace vorn
