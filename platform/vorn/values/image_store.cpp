/*
 * Moves pixels between images and stores, fitting the areas first so that `load` and `save` are
 * called here only with non-empty areas inside both sides.
 */
#include "platform/vorn/values/image_store.hpp"

namespace vorn {

bool image_read(image& target, imgstore& store, std::optional<Lrect> from, std::optional<Lrect> to) {
    if (store.kind() == ImageKind::None || store.width() < 0 || store.height() < 0)
        return false;
    if (to) {
        const FittedAreas areas = area_fit(from.value_or(store.rect()), store.rect(), *to, target.rect());
        return target.kind() == store.kind() && (areas.empty() || store.load(areas.from, target, areas.to));
    }
    const Lrect area = clip(from.value_or(store.rect()), store.rect());
    image loaded;
    // The inner call passes `to` and so takes the branch above; `redef` must come first, as it
    // gives `loaded` its kind and size.
    if (!loaded.redef(store.kind(), area.width(), area.height()) || !image_read(loaded, store, area, loaded.rect()))
        return false;
    target = std::move(loaded);
    return true;
}

bool image_write(const image& source, imgstore& store, std::optional<Lrect> from, std::optional<Lrect> to) {
    const Lrect area = from.value_or(source.rect());
    const Lrect inside = clip(area, source.rect());
    // Must come before `store.rect()` is read, because `accept` may reshape the store.
    if (!store.accept(source.kind(), inside.size()))
        return false;
    // Without `to`, an area from -5 to 10 is first cut to 0 to 10, so it starts at the store's
    // corner instead of 5 pixels in.
    const FittedAreas areas = area_fit(to ? area : inside, source.rect(), to.value_or(store.rect()), store.rect());
    return areas.empty() || store.save(source, areas.from, areas.to);
}

bool rgbconst::load(const Lrect&, image& target, const Lrect& to) {
    fillPixels(target, to, colour_);
    return true;
}

} // namespace vorn
