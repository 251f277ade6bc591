/*
 * Works out a pattern's geometry from its records and uses it to pick the pattern that is easiest
 * to tell from the others of an array. config must run once the rows and roles are filled, because
 * search_pattern compares the alignment box and spread that it leaves behind. The remaining
 * functions use no geometry: they match marks to print units, count samples and find the features
 * that an array's patterns share.
 */
#include "plugins/pmmeas_plugin/automatic/pmapttninst.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pmmeas {

void pmapttninst::config() {
    vorn::Dpnt largest;
    // The largest width and height are taken separately and may come from different types: (2, 5)
    // and (4, 1) give (4, 5).
    for (auto type : types) {
        largest.x = std::max(largest.x, type[SensMark::Extension].x);
        largest.y = std::max(largest.y, type[SensMark::Extension].y);
    }
    constexpr double huge = std::numeric_limits<double>::max();
    // The box starts inside out, so the first mark replaces all four limits. Without marks it
    // would stay that way, hence the reset after the loop.
    Box box{huge, huge, -huge, -huge};
    for (auto mark : marks) {
        const vorn::Dpnt p = mark[SensMark::Position];
        box = {std::min(box.minX, p.x), std::min(box.minY, p.y), std::max(box.maxX, p.x), std::max(box.maxY, p.y)};
    }
    if (marks.empty())
        box = {};
    centre = {(box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2};
    // The positions are mark centres, so the size grows by half a mark at each end. Centres at x 0
    // and 10 with a largest width of 4 give a centre of 5 and a size of 14.
    size = {box.maxX - box.minX + largest.x, box.maxY - box.minY + largest.y};

    alignmentBox = {huge, huge, -huge, -huge};
    vorn::Dpnt sum;
    double squares = 0;
    size_t count = 0;
    alignPu.clear();
    for (auto role : markRoles) {
        if (role[SensMark::Role] != roles.alignment)
            continue;
        const size_t row = marks.find(SensMark::PmId, role[SensMark::PmId]);
        if (row >= marks.size())
            continue;
        const vorn::Dpnt p = marks.get(row, SensMark::Position);
        if (count == 0)
            alignPu = marks.get(row, SensMark::PuId);
        alignmentBox = {std::min(alignmentBox.minX, p.x), std::min(alignmentBox.minY, p.y),
                        std::max(alignmentBox.maxX, p.x), std::max(alignmentBox.maxY, p.y)};
        sum = sum + p;
        squares += p.x * p.x + p.y * p.y;
        ++count;
    }
    if (count == 0) {
        alignmentBox = {};
        alignmentMean = {};
        alignmentSpread = 0;
        return;
    }
    alignmentMean = {sum.x / count, sum.y / count};
    // The mean of the squares less the square of the mean. Marks at (0, 0) and (6, 0) give 36 / 2
    // - 9 = 9 and so a spread of 3. Rounding can leave a tiny negative value, which is raised to 0
    // because its root would not be a number.
    const double variance = squares / count - (alignmentMean.x * alignmentMean.x + alignmentMean.y * alignmentMean.y);
    alignmentSpread = std::sqrt(std::max(variance, 0.0));
}

bool pmapttninst::puassigned(const vorn::Str& unit, const vorn::Str& usage, bool withAlignment) const {
    for (auto mark : marks) {
        if (mark[SensMark::PuId] != unit)
            continue;
        for (auto role : markRoles) {
            if (role[SensMark::PmId] != mark[SensMark::PmId])
                continue;
            const vorn::Str r = role[SensMark::Role];
            if (r == roles.registration || (r == roles.impression && usage == roles.impression) ||
                (withAlignment && r == roles.alignment))
                return true;
        }
    }
    return false;
}

bool pmapttninst::measstate_update(int16_t status, int16_t need, int16_t limit) {
    // Bit 15 is the sign bit of the status, so each negative status counts as failed.
    if (uint16_t(status) & 0x8000)
        ++failed;
    else
        ++successful;
    // Reaching the limit also ends the measurement, so true does not mean success. With need 3 and
    // limit 5, three good samples are enough, but so are two good and three failed ones.
    return successful >= need || successful + failed >= limit;
}

std::optional<size_t> search_pattern(std::span<const pmapttninst* const> patterns) {
    const auto width = [](const pmapttninst& p) { return p.alignmentBox.maxX - p.alignmentBox.minX; };
    const auto height = [](const pmapttninst& p) { return p.alignmentBox.maxY - p.alignmentBox.minY; };
    std::optional<size_t> byExtent, bySpread;
    double bestExtent = 0, bestSpread = 0;
    for (size_t i = 0; i < patterns.size(); ++i) {
        const pmapttninst& p = *patterns[i];
        // Each pattern is scored by its distance to the nearest other one. A lone pattern has
        // nothing to compare with, keeps the maximum and is therefore chosen.
        double extent = std::numeric_limits<double>::max(), spread = std::numeric_limits<double>::max();
        for (size_t j = 0; j < patterns.size(); ++j) {
            if (j == i)
                continue;
            const pmapttninst& o = *patterns[j];
            spread = std::min(spread, std::abs(p.alignmentSpread - o.alignmentSpread));
            extent = std::min(extent, std::max(std::abs(width(p) - width(o)), std::abs(height(p) - height(o))));
        }
        // A score must exceed 0, so a pattern whose box has a twin is never chosen by extent.
        // Widths 10, 10 and 16 at equal heights score 0, 0 and 6, and the third wins.
        if (extent > bestExtent) {
            bestExtent = extent;
            byExtent = i;
        }
        if (spread > bestSpread) {
            bestSpread = spread;
            bySpread = i;
        }
    }
    return byExtent ? byExtent : bySpread;
}

vorn::Mstrpair array_usage(std::span<const pmapttninst* const> patterns, const vorn::Mstrpair& roles) {
    vorn::Mstrpair usage;
    if (patterns.empty())
        return usage;
    // Looking through the first pattern is enough, since a feature that all patterns share has to
    // be in it.
    for (const vorn::Str& feature : patterns.front()->features) {
        const bool shared = std::all_of(patterns.begin(), patterns.end(), [&](const pmapttninst* p) {
            return std::find(p->features.begin(), p->features.end(), feature) != p->features.end();
        });
        if (!shared)
            continue;
        const auto role = std::find_if(roles.begin(), roles.end(), [&](const auto& r) { return r.first == feature; });
        usage.emplace_back(feature, role == roles.end() ? vorn::Str() : role->second);
    }
    return usage;
}

} // namespace pmmeas
