/*
 * Prepares images and areas and then hands them to an operator's `exec`. The three calls check the
 * kinds before anything is written, and the two that write also copy a source that is the
 * destination itself. They then settle the source area, give an empty destination its size, and
 * settle the destination area last, because that depends on the size.
 */
#include "platform/vorn/images/operator.hpp"

#include "platform/vorn/values/image_ops.hpp"

namespace vorn {

int32_t image_analyze(img1op& op, const image& picture, std::optional<Lrect> area) {
    if (picture.kind() != op.kind())
        return -1;
    // An area that misses the picture still reaches `exec`, as an empty one, so operators must
    // cope with it and replace their old results.
    return op.exec(picture, clip(area.value_or(picture.rect()), picture.rect()));
}

int32_t image_filter(img2op& op, const image& source, std::optional<Lrect> from, image& destination,
                     std::optional<Lrect> to) {
    if (source.kind() != op.sourceKind() || (!destination.empty() && destination.kind() != op.destinationKind()))
        return -1;
    // A destination that is the source gets pixels of its own at its first write, and the operator reads the copy.
    std::optional<image> copy;
    if (&source == &destination)
        copy.emplace(source);
    const image& input = copy ? *copy : source;
    // The cut area sets the size of a new destination, even for operators that take their areas as
    // given.
    const Lrect inside = clip(from.value_or(input.rect()), input.rect());
    if (destination.empty() && !destination.redef(op.destinationKind(), inside.width(), inside.height()))
        return -1;
    // Read only after `redef`, since an empty destination has no useful rectangle before it.
    const Lrect target = to.value_or(destination.rect());
    if (op.fit() == img2op::Fit::AsGiven) {
        // The uncut area goes to the operator: {-5, -5, 10, 10} stays 15 pixels wide, while a new
        // destination for it is 10 wide.
        const Lrect given = from.value_or(input.rect());
        return given.empty() || target.empty() ? 0 : op.exec(input, given, destination, target);
    }
    const FittedAreas areas = area_fit(inside, input.rect(), target, destination.rect());
    return areas.empty() ? 0 : op.exec(input, areas.from, destination, areas.to);
}

int32_t image_mfilter(imgmop& op, std::span<const ImageArea> inputs, const image& reference,
                      std::optional<Lrect> referenceArea, Lpnt origin, image& destination) {
    const auto wrongKind = [&](const image& picture) { return picture.kind() != op.kind(); };
    if (wrongKind(reference) || (!destination.empty() && wrongKind(destination)) ||
        std::ranges::any_of(inputs, [&](const ImageArea& input) { return wrongKind(input.picture); }))
        return -1;
    // Pictures that are the destination are read from copies, as in `image_filter`.
    std::vector<image> copies;
    // Room for the inputs and the reference is reserved up front, because `held` and `base` refer
    // to elements of `copies` and a reallocation would leave those references dangling.
    copies.reserve(inputs.size() + 1);
    const auto readable = [&](const image& picture) -> const image& {
        return &picture == &destination ? copies.emplace_back(picture) : picture;
    };
    std::vector<ImageArea> held;
    held.reserve(inputs.size());
    for (const ImageArea& input : inputs) {
        const image& picture = readable(input.picture);
        // An absent area becomes the whole picture here, so `exec` can rely on one being present.
        held.push_back({picture, input.area.value_or(picture.rect())});
    }
    const image& base = readable(reference);
    const Lrect area = clip(referenceArea.value_or(base.rect()), base.rect());
    if (destination.empty() && !destination.redef(op.kind(), area.width(), area.height()))
        return -1;
    // A 10 x 8 area at origin (-3, 2) covers {-3, 2, 7, 10} and is cut to {0, 2, 7, 10} in a large
    // destination. The operator gets `origin` as well, to find the matching input pixels.
    const Lrect to = clip(translate(Lrect{0, 0, area.width(), area.height()}, origin), destination.rect());
    return area.empty() || to.empty() ? 0 : op.exec(held, base, area, destination, origin, to);
}

} // namespace vorn
