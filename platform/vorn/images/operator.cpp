#include "platform/vorn/images/operator.hpp"

#include "platform/vorn/values/image_ops.hpp"

namespace vorn {

int32_t image_analyze(img1op& op, const image& picture, std::optional<Lrect> area) {
    if (picture.kind() != op.kind())
        return -1;
    return op.exec(picture, clip(area.value_or(picture.rect()), picture.rect()));
}

int32_t image_filter(img2op& op, const image& source, std::optional<Lrect> from, image& destination,
                     std::optional<Lrect> to) {
    if (source.kind() != op.sourceKind() || (!destination.empty() && destination.kind() != op.destinationKind()))
        return -1;
    // Shares the pixels, so that writing the destination copies them first when it is the source.
    const image input = source;
    const Lrect inside = clip(from.value_or(input.rect()), input.rect());
    if (destination.empty() && !destination.redef(op.destinationKind(), inside.width(), inside.height()))
        return -1;
    const Lrect target = to.value_or(destination.rect());
    if (op.fit() == img2op::Fit::AsGiven) {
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
    std::vector<image> pictures(inputs.size());
    std::vector<ImageArea> held;
    held.reserve(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        pictures[i] = inputs[i].picture;
        held.push_back({pictures[i], inputs[i].area.value_or(pictures[i].rect())});
    }
    const image base = reference;
    const Lrect area = clip(referenceArea.value_or(base.rect()), base.rect());
    if (destination.empty() && !destination.redef(op.kind(), area.width(), area.height()))
        return -1;
    const Lrect to = clip(translate(Lrect{0, 0, area.width(), area.height()}, origin), destination.rect());
    return area.empty() || to.empty() ? 0 : op.exec(held, base, area, destination, origin, to);
}

} // namespace vorn
