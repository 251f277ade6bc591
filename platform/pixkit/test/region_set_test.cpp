/*
 * Checks region sets, segmentation and region matching, partly against figures worked out by hand
 * and partly against slow, plain versions of the same work: pixel sets, a flood fill and
 * plainSegmentation. The longest path takes a picture through segmentation, painting, collecting
 * into keyed regions and measuring, then matches the set with another. The last column of a run
 * belongs to it, while the right and bottom edges of a box lie one beyond the region.
 */
#include "platform/pixkit/region_match.hpp"
#include "platform/pixkit/segmentation.hpp"
#include "platform/pixkit/testing/images.hpp"

#include <gmock/gmock.h>

#include <map>
#include <numeric>
#include <set>
#include <sstream>

namespace pixkit::testing {
namespace {

using ::testing::ElementsAre;
using Pixels = std::set<std::pair<int, int>>; // (row, column), in raster order

const bgr8_pixel_t red(0, 0, 255), blue(255, 0, 0);

Pixels pixelsOf(const Region& region) {
    Pixels pixels;
    for (const Run& run : region.getSegments())
        for (int x = run.start; x <= run.end; ++x)
            pixels.emplace(run.row, x);
    return pixels;
}

// Adds single pixels row by row and left to right. Comparisons of getSegments rely on addSegment
// joining a pixel to the run it touches, so that columns 2 and 3 become one run.
Region regionOf(const Pixels& pixels) {
    Region region;
    for (const auto& [y, x] : pixels)
        region.addSegment({y, x, x});
    return region;
}

Pixels randomPixels(std::minstd_rand& random, int count) {
    Pixels pixels;
    for (int i = 0; i < count; ++i)
        pixels.emplace(random() % 6 - 1, random() % 12 - 2);
    return pixels;
}

/// Left half red, right half blue.
bgr8_image_t halves(int width, int height) {
    bgr8_image_t picture(width, height, blue);
    fill_pixels(subimage_view(view(picture), 0, 0, width / 2, height), red);
    return picture;
}

// Turns labels into regions by way of the painted picture: collecting joins equal neighbours, so
// components that touch need different paint to stay apart. Measuring comes last and reads the
// original picture, because it replaces the regions' colours with means of the pixels they cover.
RegionSet segmented(const bgr8c_view_t& picture, double k, int minSize) {
    GraphSegmentation segmentation;
    segmentation.run(picture, k, minSize);
    bgr8_image_t painted(picture.dimensions());
    segmentation.paint(view(painted));
    RegionSet set = collectRegions(view(painted), Connectivity::Eight, Selection::EveryValue);
    set.measureColours(picture);
    return set;
}

TEST(RegionSet, SegmentsTwoHalvesMatchesThemAndKeepsTheirShapes) {
    const bgr8_image_t picture = halves(64, 32);
    const RegionSet set = segmented(const_view(picture), 300, 20);
    ASSERT_EQ(set.size(), 2);
    EXPECT_EQ(std::pair(set.width(), set.height()), std::pair(64, 32));
    const Region& left = set.find(0)->region;
    EXPECT_EQ(left.getArea(), 1024);
    EXPECT_EQ(left.getBbox(), (Box{0, 0, 32, 32}));
    EXPECT_EQ(set.find(1)->region.getArea(), 1024);
    EXPECT_EQ(set.find(0)->colour, red);
    EXPECT_EQ(set.find(1)->colour, blue);

    RegionSet allRed(64, 32);
    allRed.insert(7, Region({{0, 0, 63}}), red);
    for (int y = 1; y < 32; ++y)
        allRed.find(7)->region.addSegment({y, 0, 63});
    const RegionMatch match = matchRegions(set, allRed);
    ASSERT_EQ(match.count(), 1);
    EXPECT_EQ(std::tuple(match.pairs[0].a, match.pairs[0].b, match.pairs[0].deviation), std::tuple(0, 7, 0.0));
    EXPECT_THAT(match.removed, ElementsAre(1));
    EXPECT_THAT(match.added, ElementsAre());

    // A shift by one column uncovers column 0 and newly covers column 32: two pixels in each of 32
    // rows.
    EXPECT_EQ(exclusiveOr(left, shifted(left, 1, 0)).getArea(), 64);
}

TEST(RegionSet, EllipseOfAFilledDiscHasItsRadius) {
    Region disc;
    for (int y = -10; y <= 10; ++y) {
        for (int x = -10; x <= 10; ++x)
            if (x * x + y * y <= 100)
                disc.addSegment({y + 40, x + 30, x + 30});
    }
    // The middle pixel is (30, 40), and its centre lies half a unit further on, at (30.5, 40.5).
    // The axes need a tolerance because whole pixels only approximate a circle.
    const Ellipse ellipse = ellipseOf(disc);
    EXPECT_NEAR(ellipse.a, 10, 0.2);
    EXPECT_NEAR(ellipse.b, 10, 0.2);
    EXPECT_GE(ellipse.a, ellipse.b);
    EXPECT_EQ(ellipse.center, boost::gil::point<double>(30.5, 40.5));

    // A bar that falls to the right as rows count down.
    Region bar;
    for (int i = 0; i < 20; ++i)
        bar.addSegment({i, i, i + 1});
    EXPECT_NEAR(ellipseOf(bar).angle, std::numbers::pi / 4, 0.01);
}

// Repeats each operation on plain sets. Only b is moved, so the offsets given to overlapArea must
// apply to its second region, while exclusiveOr takes both where they are.
TEST(RegionSet, ShiftExclusiveOrAndOverlapAgreeWithPixelSets) {
    std::minstd_rand random(3);
    for (int round = 0; round < 200; ++round) {
        const Pixels a = randomPixels(random, 20), b = randomPixels(random, 20);
        const int dx = random() % 5 - 2, dy = random() % 3 - 1;
        Pixels moved, either, shared;
        for (const auto& [y, x] : b)
            moved.emplace(y + dy, x + dx);
        std::ranges::set_symmetric_difference(a, b, std::inserter(either, either.end()));
        std::ranges::set_intersection(a, moved, std::inserter(shared, shared.end()));

        const Region regionA = regionOf(a), regionB = regionOf(b);
        EXPECT_EQ(pixelsOf(shifted(regionB, dx, dy)), moved);
        const Region difference = exclusiveOr(regionA, regionB);
        ASSERT_EQ(pixelsOf(difference), either);
        // Runs that touch would break the region's invariant.
        ASSERT_EQ(difference.getSegments(), regionOf(either).getSegments());
        ASSERT_EQ(overlapArea(regionA, regionB, dx, dy), shared.size());
    }
}

TEST(RegionSet, MeasuresColoursAndFillsOnlyInsideThePlane) {
    bgr8_image_t picture(4, 2, bgr8_pixel_t(0, 0, 0));
    view(picture)(0, 0) = bgr8_pixel_t(1, 10, 255);
    view(picture)(1, 0) = bgr8_pixel_t(2, 11, 254);
    RegionSet set(4, 2);
    // Only columns 0 and 1 of row 0 lie inside the 4 x 2 plane; columns -3 to -1 and row 5 are
    // skipped. The means are (1.5, 10.5, 254.5), hence (2, 11, 255).
    set.insert(0, Region({{0, -3, 1}, {5, 0, 3}}));
    set.insert(1, Region({{9, 0, 3}}), red);
    set.measureColours(view(picture));
    EXPECT_EQ(set.find(0)->colour, bgr8_pixel_t(2, 11, 255)); // halves round up
    EXPECT_EQ(set.find(1)->colour, bgr8_pixel_t(0, 0, 0));

    gray8_image_t grey(4, 2, boost::gil::gray8_pixel_t(0));
    view(grey)(3, 1) = 7;
    set.measureColours(view(grey));
    EXPECT_EQ(set.find(0)->colour, bgr8_pixel_t(0, 0, 0));
    set.fill(view(grey), 200);
    EXPECT_TRUE(hasValues(view(grey), [](int x, int y, int) {
        return y == 0 && x < 2 ? 200 : y == 1 && x == 3 ? 7 : 0;
    }));
}

TEST(RegionSet, ComparesSizeKeysRunsAndColours) {
    RegionSet a(8, 8);
    a.insert(3, Region({{1, 2, 4}}), red);
    RegionSet b = a;
    EXPECT_EQ(a, b);
    b.find(3)->colour = blue;
    EXPECT_NE(a, b);
    b = a;
    b.find(3)->region.addSegment({2, 0, 0});
    EXPECT_NE(a, b);
    b = a;
    b.setSize(8, 9);
    EXPECT_NE(a, b);
    b = a;
    b.insert(4, Region(), red);
    EXPECT_NE(a, b);
    EXPECT_TRUE(b.erase(4));
    EXPECT_FALSE(b.erase(4));
    EXPECT_EQ(a, b);
}

TEST(RegionSet, PrintsEachRegionAndItsRuns) {
    RegionSet set(8, 4);
    // The pixels' columns average 3 and their rows 1.25; half a pixel is added to each for the
    // centre (3.50, 1.75). The colour is given as BGR but printed as RGB.
    set.insert(2, Region({{1, 2, 4}, {2, 3, 3}}), bgr8_pixel_t(3, 2, 1));
    std::ostringstream summary, runs;
    output(summary, set);
    list_output(runs, set);
    EXPECT_EQ(summary.str(), "region set 8 x 4, regions 1\n"
                             "region 2: area 4, centre (3.50, 1.75), box (2, 1, 5, 3), colour (1, 2, 3)\n");
    EXPECT_EQ(runs.str(), summary.str() + "  row 1: 2 to 4\n  row 2: 3 to 3\n");
}

TEST(Collecting, KeysConnectedAreasInRasterOrder) {
    // 1 0 1 1
    // 0 1 0 0
    // 2 0 0 1
    gray8_image_t grey(4, 3);
    std::ranges::copy(std::array<uint8_t, 12>{1, 0, 1, 1, 0, 1, 0, 0, 2, 0, 0, 1}, row_data(view(grey), 0));
    const auto keysOf = [&](Connectivity connectivity, Selection selection) {
        std::vector<Pixels> regions;
        const RegionSet set = collectRegions(view(grey), connectivity, selection);
        for (const auto& [key, entry] : set.regions()) {
            EXPECT_EQ(key, int(regions.size()));
            regions.push_back(pixelsOf(entry.region));
        }
        return regions;
    };
    // The 1 in the middle row links the first row's ones across its corners, and also the 2, since
    // SetPixels asks only whether a pixel is nonzero. The last 1 touches only zeros.
    EXPECT_THAT(keysOf(Connectivity::Eight, Selection::SetPixels),
                ElementsAre(Pixels{{0, 0}, {0, 2}, {0, 3}, {1, 1}, {2, 0}}, Pixels{{2, 3}}));
    EXPECT_THAT(keysOf(Connectivity::Four, Selection::SetPixels),
                ElementsAre(Pixels{{0, 0}}, Pixels{{0, 2}, {0, 3}}, Pixels{{1, 1}}, Pixels{{2, 0}}, Pixels{{2, 3}}));
    const auto values = keysOf(Connectivity::Eight, Selection::EveryValue);
    ASSERT_EQ(values.size(), 4);
    EXPECT_EQ(values[0], (Pixels{{0, 0}, {0, 2}, {0, 3}, {1, 1}}));
    EXPECT_EQ(values[1], (Pixels{{0, 1}, {1, 0}, {1, 2}, {1, 3}, {2, 1}, {2, 2}}));
    EXPECT_EQ(values[2], (Pixels{{2, 0}}));
    EXPECT_EQ(values[3], (Pixels{{2, 3}}));
}

TEST(Collecting, FindsTheSameAreasAsAFloodFillInColour) {
    for (const auto connectivity : {Connectivity::Four, Connectivity::Eight}) {
        RandomBgr picture(37, 23, 5, 0, 1);
        const RegionSet set = collectRegions(picture.view, connectivity, Selection::EveryValue);
        std::vector<int> keyAt(37 * 23, -1);
        for (const auto& [key, entry] : set.regions())
            for (const auto& [y, x] : pixelsOf(entry.region))
                keyAt[y * 37 + x] = key;
        ASSERT_TRUE(std::ranges::none_of(keyAt, [](int key) { return key < 0; }));
        const int reach = connectivity == Connectivity::Eight;
        for (int y = 0; y < 23; ++y) {
            for (int x = 0; x < 37; ++x) {
                for (int ny = y; ny <= std::min(y + 1, 22); ++ny) {
                    for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, 36); ++nx) {
                        // Looks only ahead, to the right and to the row below, so each pair is met
                        // once. The lower left pixel is 1 + 1 = 2 steps away and passes only when
                        // reach is 1.
                        const bool neighbour = std::abs(nx - x) + (ny - y) <= 1 + reach && !(ny == y && nx <= x);
                        if (neighbour && picture.view(x, y) == picture.view(nx, ny)) {
                            ASSERT_EQ(keyAt[y * 37 + x], keyAt[ny * 37 + nx]) << x << ", " << y;
                        }
                    }
                }
            }
        }
        // Equal keys only where a chain of equal neighbours joins them: no more regions than areas.
        for (const auto& [key, entry] : set.regions()) {
            const Pixels pixels = pixelsOf(entry.region);
            std::vector<std::pair<int, int>> open{*pixels.begin()};
            Pixels reached{open.front()};
            while (!open.empty()) {
                const auto [y, x] = open.back();
                open.pop_back();
                // Steps number the 3 x 3 square row by row. The odd ones are up, left, right and
                // down; the even ones are the corners, plus 4, the pixel itself, which is already
                // in reached and so is not pushed again.
                for (int step = 0; step < 9; ++step) {
                    const std::pair<int, int> next{y + step / 3 - 1, x + step % 3 - 1};
                    if ((reach || step % 2 == 1) && pixels.contains(next) && reached.insert(next).second)
                        open.push_back(next);
                }
            }
            ASSERT_EQ(reached, pixels);
        }
    }
}

TEST(GraphSegmentation, WithoutThresholdJoinsOnlyEqualNeighbours) {
    RandomBgr picture(50, 40, 9, 0, 1);
    GraphSegmentation segmentation;
    // With k = 0 the thresholds stay 0, and a minimum size of 1 forces no further joins, so only
    // edges of weight 0 unite pixels.
    const std::size_t count = segmentation.run(picture.view, 0, 1);
    EXPECT_EQ(count, collectRegions(picture.view, Connectivity::Eight, Selection::EveryValue).size());

    bgr8_image_t painted(50, 40);
    segmentation.paint(view(painted));
    const RegionSet components = collectRegions(view(painted), Connectivity::Eight, Selection::EveryValue);
    EXPECT_EQ(components.size(), count);
    EXPECT_EQ(components, collectRegions(picture.view, Connectivity::Eight, Selection::EveryValue));
}

/// The method as it is described: every edge in a list, sorted by weight with equal ones in the order of the grid,
/// and joined by union-find. Returns each pixel's component, numbered in raster order.
std::vector<std::uint32_t> plainSegmentation(const bgr8c_view_t& picture, double k, std::uint32_t minSize) {
    const int w = picture.width(), h = picture.height();
    struct Edge {
        double weight;
        int a, b;
    };
    std::vector<Edge> edges;
    const auto add = [&](int x, int y, int nx, int ny) {
        double sum = 0;
        for (int c = 0; c < 3; ++c)
            sum += std::pow(picture(x, y)[c] - picture(nx, ny)[c], 2);
        edges.push_back({std::sqrt(sum), y * w + x, ny * w + nx});
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // These four directions give each pair of neighbours, corners included, exactly once.
            // dx is never negative, so x needs no lower check, while dy can be -1 and y needs
            // both.
            for (const auto& [dx, dy] : {std::pair(1, 0), std::pair(0, 1), std::pair(1, 1), std::pair(1, -1)}) {
                if (x + dx < w && y + dy >= 0 && y + dy < h)
                    add(x, y, x + dx, y + dy);
            }
        }
    }
    // Equal weights must keep the grid's order, because each join changes a threshold and can
    // decide whether a later edge still joins.
    std::ranges::stable_sort(edges, {}, &Edge::weight);
    std::vector<int> parents(w * h);
    std::iota(parents.begin(), parents.end(), 0);
    std::vector<std::uint32_t> sizes(w * h, 1);
    std::vector<double> thresholds(w * h, k);
    const auto find = [&](int node) {
        while (parents[node] != node)
            node = parents[node];
        return node;
    };
    // Takes roots, not arbitrary nodes. The larger component's root survives, a on a tie, and is
    // returned so that the caller can update its threshold.
    const auto unite = [&](int a, int b) {
        if (sizes[a] < sizes[b])
            std::swap(a, b);
        parents[b] = a;
        sizes[a] += sizes[b];
        return a;
    };
    for (const Edge& edge : edges) {
        const int a = find(edge.a), b = find(edge.b);
        if (a != b && edge.weight <= thresholds[a] && edge.weight <= thresholds[b]) {
            const int joined = unite(a, b);
            // Edges come in rising weight, so this one is the heaviest used in the joined
            // component. With k = 300, two single pixels joined at weight 10 get 10 + 300 / 2 =
            // 160.
            thresholds[joined] = edge.weight + k / sizes[joined];
        }
    }
    // Runs after all threshold joins and ignores the thresholds. As the list is sorted, a
    // component that is still too small joins across the lightest edge leading out of it.
    for (const Edge& edge : edges) {
        const int a = find(edge.a), b = find(edge.b);
        if (a != b && (sizes[a] < minSize || sizes[b] < minSize))
            unite(a, b);
    }
    std::map<int, std::uint32_t> labelOfRoot;
    std::vector<std::uint32_t> labels;
    // A root met for the first time gets the number of roots met before it, so pixel 0 is always
    // in component 0.
    for (int i = 0; i < w * h; ++i)
        labels.push_back(labelOfRoot.try_emplace(find(i), std::uint32_t(labelOfRoot.size())).first->second);
    return labels;
}

TEST(GraphSegmentation, AgreesWithThePlainMethod) {
    // One object serves all cases, so state left over from an earlier run would show as wrong
    // labels.
    GraphSegmentation segmentation;
    for (const auto& [k, minSize] : {std::pair(0.0, 1), std::pair(100.0, 1), std::pair(300.0, 20), std::pair(1e4, 5)}) {
        SCOPED_TRACE(k);
        RandomBgr picture(45, 31, int(k), 0, 60);
        segmentation.run(picture.view, k, minSize);
        ASSERT_TRUE(std::ranges::equal(segmentation.labels(), plainSegmentation(picture.view, k, minSize)));
    }
}

TEST(GraphSegmentation, LeavesNoComponentBelowTheMinimumSize) {
    RandomBgr picture(60, 30, 4);
    GraphSegmentation segmentation;
    for (const int minSize : {1, 20, 300}) {
        const std::size_t count = segmentation.run(picture.view, 150, minSize);
        std::vector<int> sizes(count);
        // A label beyond the count makes at() throw, and a number that no pixel uses shows up as a
        // size of 0, below the minimum.
        for (const std::uint32_t label : segmentation.labels())
            ++sizes.at(label);
        EXPECT_GE(std::ranges::min(sizes), minSize);
        EXPECT_EQ(segmented(picture.view, 150, minSize).size(), count);
    }
    // With a large k and no edge too heavy, the picture is one component.
    EXPECT_EQ(segmentation.run(picture.view, 1e9, 1), 1);
    EXPECT_THROW(segmentation.run(RandomGray(4, 4, 1).view, 300, 1), std::invalid_argument);
}

TEST(GraphSegmentation, KeepsAContrastThatOutweighsKOverTheSize) {
    // Joined blocks of 16 x 16 have a threshold of k / 256 beyond their inner edges, which are 0.
    bgr8_image_t picture = halves(32, 16);
    GraphSegmentation segmentation;
    // Red and blue are sqrt(2) * 255, about 360.6, apart. The thresholds lie on either side of
    // that: 300 / 256 is about 1.2, and 361 * 256 / 256 is 361.
    EXPECT_EQ(segmentation.run(const_view(picture), 300, 1), 2);
    EXPECT_EQ(segmentation.run(const_view(picture), 361.0 * 256, 1), 1);
    // A speck below the minimum size joins the area around it.
    view(picture)(3, 3) = blue;
    // The speck's own threshold is 300 / 1, still below 360.6, so only the minimum size can make
    // it join.
    EXPECT_EQ(segmentation.run(const_view(picture), 300, 1), 3);
    EXPECT_EQ(segmentation.run(const_view(picture), 300, 2), 2);
}

TEST(Matching, EachToleranceRefusesAPair) {
    RegionSet a(100, 100), b(100, 100);
    a.insert(0, Region({{10, 10, 19}, {11, 10, 19}}), red);
    struct Case {
        const char* name;
        Region region;
        bgr8_pixel_t colour;
        MatchTolerances tolerances;
        bool paired;
    };
    // Region 0 of a is red and has 20 pixels. The first case lies 30 columns and 40 rows away, a
    // distance of 50, and its colour is also 50 from red, so limits of 40 and 49 refuse such
    // pairs. Areas of 40 and 41 are at and just beyond double. Centre on centre, the 5 x 4 block
    // and the 10 x 2 bar share 10 of the 30 pixels they cover, the third that the last case
    // allows.
    const Case cases[] = {
        {"alike", Region({{50, 40, 49}, {51, 40, 49}}), bgr8_pixel_t(30, 40, 255), {}, true},
        {"too far", Region({{50, 40, 49}, {51, 40, 49}}), red, {.maxdist = 40}, false},
        {"other colour", Region({{10, 10, 19}, {11, 10, 19}}), bgr8_pixel_t(30, 40, 255), {.maxdev = 49}, false},
        {"twice the area", Region({{10, 10, 19}, {11, 10, 19}, {12, 10, 19}, {13, 10, 19}}), red, {}, true},
        {"more than twice", Region({{10, 10, 19}, {11, 10, 19}, {12, 10, 19}, {13, 10, 20}}), red, {}, false},
        {"other shape", Region({{0, 10, 14}, {1, 10, 14}, {2, 10, 14}, {3, 10, 14}}), red, {}, false},
        {"other shape, lenient",
         Region({{0, 10, 14}, {1, 10, 14}, {2, 10, 14}, {3, 10, 14}}),
         red,
         {.minmatch = 1.0 / 3},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Inserting under key 5 again replaces the region of the previous case.
        b.insert(5, c.region, c.colour);
        const RegionMatch match = matchRegions(a, b, c.tolerances);
        // paired counts as 1 or 0: either one pair, or one region left over on each side.
        EXPECT_EQ(match.count(), c.paired);
        EXPECT_EQ(match.removed.size(), !c.paired);
        EXPECT_EQ(match.added.size(), !c.paired);
    }
}

TEST(Matching, TakesTheNearestFreeRegionInKeyOrder) {
    RegionSet a(100, 100), b(100, 100);
    a.insert(1, Region({{10, 10, 11}}), red);
    a.insert(2, Region({{10, 14, 15}}), red);
    a.insert(3, Region({{95, 5, 6}}), red);
    b.insert(4, Region({{10, 13, 14}}), red); // nearest to both of the first two
    b.insert(6, Region({{10, 20, 21}}), red);
    b.insert(8, Region({{10, 60, 61}}), red);
    // Region 1 goes first and takes 4, which is 3 columns away. Region 2 is only 1 column from 4
    // but finds it taken and gets 6, at 6 columns. Regions 3 and 8 are alike and both free, yet
    // about 101 apart, too far for the default limit.
    const RegionMatch match = matchRegions(a, b);
    ASSERT_EQ(match.count(), 2);
    EXPECT_EQ(std::pair(match.pairs[0].a, match.pairs[0].b), std::pair(1, 4));
    EXPECT_EQ(std::pair(match.pairs[1].a, match.pairs[1].b), std::pair(2, 6));
    EXPECT_THAT(match.removed, ElementsAre(3));
    EXPECT_THAT(match.added, ElementsAre(8));
    EXPECT_EQ(matchRegions(RegionSet(), b).added.size(), 3);
}

} // namespace
} // namespace pixkit::testing
