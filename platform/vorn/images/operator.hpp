// The operator families that every image operation of the framework derives from, and the calls that run them:
// `image_analyze` reads one image, `image_filter` writes a second one, `image_mfilter` combines several pictures.
//
// The calls check the kinds, default and fit the areas and make an empty destination, so that an operator's `exec`
// sees areas that lie inside their images and only has to compute. Images pass by reference: an operator that works
// in steps after its call may keep them until its last step, and the caller keeps them alive until then.
#pragma once

#include "platform/vorn/values/image.hpp"

#include <functional>
#include <optional>
#include <span>

namespace vorn {

/// Reads an area of one image and keeps what it found in members of its own.
class img1op {
public:
    explicit img1op(ImageKind kind) : kind_(kind) {}
    virtual ~img1op() = default;

    ImageKind kind() const { return kind_; }

    /// `area` lies inside `picture`, which has the operator's kind. Negative on failure.
    virtual int32_t exec(const image& picture, const Lrect& area) = 0;

private:
    ImageKind kind_;
};

/// Writes the destination's area from the source's area.
class img2op {
public:
    /// How `image_filter` prepares the two areas before `exec`.
    enum class Fit {
        Common,  ///< laid on each other by `area_fit`: the same size, inside both images
        AsGiven, ///< as the caller gave them, for operators that scale and cut them themselves
    };

    img2op(ImageKind source, ImageKind destination, Fit fit = Fit::Common)
        : source_(source), destination_(destination), fit_(fit) {}
    explicit img2op(ImageKind kind) : img2op(kind, kind) {}
    virtual ~img2op() = default;

    ImageKind sourceKind() const { return source_; }
    ImageKind destinationKind() const { return destination_; }
    Fit fit() const { return fit_; }

    /// The images have the operator's kinds and are the caller's, except that a destination that is also the
    /// source is read from a copy that lives for this call only. Pixels shared between them are copied at the first
    /// write, so reading the source stays safe. The areas are prepared as `fit()` says and are not empty. Negative
    /// on failure.
    virtual int32_t exec(const image& source, const Lrect& from, image& destination, const Lrect& to) = 0;

private:
    ImageKind source_;
    ImageKind destination_;
    Fit fit_;
};

/// A picture and the part of it that takes part; no area is the whole picture.
struct ImageArea {
    std::reference_wrapper<const image> picture;
    std::optional<Lrect> area;
};

/// Combines several pictures pixel by pixel into an image of the reference area's size.
class imgmop {
public:
    explicit imgmop(ImageKind kind) : kind_(kind) {}
    virtual ~imgmop() = default;

    ImageKind kind() const { return kind_; }

    /// Every input has the operator's kind; its area may reach beyond its picture, and what lies outside takes no
    /// part. `referenceArea` lies inside `reference` and is not empty. Output pixel (x, y) lies at `origin` + (x, y)
    /// of the destination and comes from (x, y) counted from each input area's corner; only those inside `to`, the
    /// destination's part that the result covers, are written. Negative on failure.
    virtual int32_t exec(std::span<const ImageArea> inputs, const image& reference, const Lrect& referenceArea,
                         image& destination, Lpnt origin, const Lrect& to) = 0;

private:
    ImageKind kind_;
};

/// Runs `op` on `area` of `picture`, the whole picture when there is none. The operator's result, -1 for a picture
/// of another kind.
int32_t image_analyze(img1op& op, const image& picture, std::optional<Lrect> area = {});

/// Runs `op` from `from` of `source` onto `to` of `destination`, each the whole image when absent. An empty
/// destination first becomes an all-zero image of the operator's destination kind and of the size of `from` cut to
/// the source. A source or destination of another kind gives -1 and writes nothing; nothing left to write gives 0.
/// The destination may be the source, except for an operator that works in steps after this call.
int32_t image_filter(img2op& op, const image& source, std::optional<Lrect> from, image& destination,
                     std::optional<Lrect> to = {});

/// Runs `op` over `inputs` with `referenceArea` of `reference` (the whole image when absent) fixing the size of the
/// result, written at `origin` of `destination`. An empty destination first becomes an all-zero image of that size
/// and of the operator's kind. Any image of another kind gives -1 and writes nothing.
int32_t image_mfilter(imgmop& op, std::span<const ImageArea> inputs, const image& reference,
                      std::optional<Lrect> referenceArea, Lpnt origin, image& destination);

} // namespace vorn
