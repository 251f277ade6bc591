#include "platform/pixkit/labeling.hpp"

#include <bit>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace pixkit {
namespace {

constexpr int beyondAnyRow = std::numeric_limits<int>::max();
constexpr int sentinels = 3; // a whole run and the start of another
constexpr std::uint32_t notChosen = std::numeric_limits<std::uint32_t>::max();

void include(RunLabeling::Region& region, const RunLabeling::Region& later) {
    region.area += later.area;
    region.left = std::min(region.left, later.left);
    region.right = std::max(region.right, later.right);
    region.bottom = std::max(region.bottom, later.bottom);
}

} // namespace

void RunLabeling::reserve(int width, int height) {
    const std::size_t runsPerRow = (width + 1) / 2;
    mEdges.resize(2 * runsPerRow + sentinels);
    mEdgesAbove.resize(mEdges.size());
    mFirstRunOfRow.resize(height + 1);
    if (mRunLabels.size() < runsPerRow * height)
        mRunLabels.resize(runsPerRow * height);
    // Pixels that do not touch are at most one in four. The pages stay untouched until an image needs them.
    const std::size_t mostRegions = runsPerRow * ((height + 1) / 2);
    mParents.reserve(mostRegions);
    mRegions.reserve(mostRegions);
    mChoiceOfRegion.reserve(mostRegions);
}

std::span<const RunLabeling::Region> RunLabeling::label(const BitImage& image) {
    reserve(image.width(), image.height());
    mParents.clear();
    mRegions.clear();
    std::fill_n(mEdgesAbove.begin(), sentinels, beyondAnyRow);
    for (int y = 0; y < image.height(); ++y) {
        const int runs = findRuns(image, y, mEdges);
        mFirstRunOfRow[y + 1] = mFirstRunOfRow[y] + runs;
        labelRow(y, runs);
        mEdges.swap(mEdgesAbove);
    }
    numberRegions();
    return mRegions;
}

void RunLabeling::findSpans(const BitImage& image, std::span<const std::uint32_t> chosen, std::vector<Span>& spans) {
    spans.clear();
    mChoiceOfRegion.assign(mRegions.size(), notChosen);
    Region all{0, beyondAnyRow, beyondAnyRow, 0, 0};
    for (std::uint32_t choice = 0; choice < chosen.size(); ++choice) {
        const Region& region = mRegions.at(chosen[choice]);
        mChoiceOfRegion[chosen[choice]] = choice;
        include(all, region);
        all.top = std::min(all.top, region.top);
    }

    for (int y = all.top; y < all.bottom; ++y) {
        if (mFirstRunOfRow[y] == mFirstRunOfRow[y + 1])
            continue;
        findRuns(image, y, mEdges);
        const std::uint32_t* label = &mRunLabels[mFirstRunOfRow[y]];
        for (const int* run = mEdges.data(); run[0] < all.right;) {
            const int left = run[0];
            const std::uint32_t first = *label;
            do {
                run += 2;
                ++label;
            } while (run[0] < all.right && *label == first);
            if (const std::uint32_t choice = mChoiceOfRegion[mParents[first]]; choice != notChosen)
                spans.push_back({y, left, run[-1], choice});
        }
    }
}

int RunLabeling::findRuns(const BitImage& image, int y, std::vector<int>& edges) {
    const BitImage::Word* words = image.row(y);
    const int last = image.wordsPerRow(); // the frame's word ends a run that reaches the edge
    int* edge = edges.data();
    for (int i = 0; i <= last; ++i) {
        const BitImage::Word leftNeighbours = words[i] << 1 | words[i - 1] >> (BitImage::wordBits - 1);
        for (BitImage::Word changes = words[i] ^ leftNeighbours; changes != 0; changes &= changes - 1)
            *edge++ = i * BitImage::wordBits + std::countr_zero(changes);
    }
    std::fill_n(edge, sentinels, beyondAnyRow);
    return (edge - edges.data()) / 2;
}

void RunLabeling::labelRow(int y, int runs) {
    const int* run = mEdges.data();
    const int* above = mEdgesAbove.data();
    const std::uint32_t* labelAbove = mRunLabels.data() + mFirstRunOfRow[std::max(y - 1, 0)];
    std::uint32_t* labels = mRunLabels.data() + mFirstRunOfRow[y];
    for (int i = 0; i < runs; ++i, run += 2) {
        const Region piece{std::uint32_t(run[1] - run[0]), run[0], y, run[1], y + 1};
        for (; above[1] < piece.left; above += 2)
            ++labelAbove;
        if (above[0] > piece.right) {
            labels[i] = mParents.size();
            mParents.push_back(labels[i]);
            mRegions.push_back(piece);
            continue;
        }
        std::uint32_t label = rootOf(*labelAbove);
        // The last run that touches this one may touch the next as well, so `above` stays on it.
        for (; above[2] <= piece.right; above += 2) {
            if (*++labelAbove != label)
                label = unite(label, rootOf(*labelAbove));
        }
        include(mRegions[label], piece);
        labels[i] = label;
    }
}

std::uint32_t RunLabeling::rootOf(std::uint32_t label) {
    while (mParents[label] != label)
        label = mParents[label] = mParents[mParents[label]];
    return label;
}

// The earlier label survives: it holds the region's first pixel, and with it the top row.
std::uint32_t RunLabeling::unite(std::uint32_t a, std::uint32_t b) {
    const auto [earlier, later] = std::minmax(a, b);
    if (earlier != later) {
        mParents[later] = earlier;
        include(mRegions[earlier], mRegions[later]);
    }
    return earlier;
}

void RunLabeling::numberRegions() {
    std::uint32_t count = 0;
    for (std::uint32_t label = 0; label < mParents.size(); ++label) {
        if (mParents[label] == label) {
            mRegions[count] = mRegions[label];
            mParents[label] = count++;
        } else {
            mParents[label] = mParents[mParents[label]];
        }
    }
    mRegions.resize(count);
}

std::size_t imgLabeling_wrap(const bgr8c_view_t& source, const gray32_view_t& labels, bgr8_pixel_t background,
                             std::size_t expectedRegions) {
    if (source.dimensions() != labels.dimensions())
        throw std::invalid_argument("imgLabeling_wrap: the views differ in size");
    BitImage foreground;
    foreground.resize(source.width(), source.height());
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            if (source(x, y) != background)
                foreground.set(x, y);
        }
    }

    RunLabeling labeling;
    std::vector<std::uint32_t> all(labeling.label(foreground).size());
    std::iota(all.begin(), all.end(), 0);
    std::vector<RunLabeling::Span> spans;
    spans.reserve(std::min<std::size_t>(expectedRegions, source.size()));
    labeling.findSpans(foreground, all, spans);

    fill_pixels(labels, boost::gil::gray32_pixel_t(0));
    for (const auto& span : spans) {
        for (int x = span.left; x < span.right; ++x)
            labels(x, span.y) = foreground.test(x, span.y) ? span.choice + 1 : 0;
    }
    return all.size();
}

} // namespace pixkit
