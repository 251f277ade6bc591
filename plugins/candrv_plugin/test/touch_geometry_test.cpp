#include "plugins/candrv_plugin/touch/touch_geometry.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace canbus::touch;
using Centres = std::vector<int32_t>;

/// The beam bytes of an axis of `leds` beams with these beams interrupted.
std::vector<uint8_t> interrupted(uint16_t leds, std::initializer_list<int> beams) {
    std::vector<uint8_t> bytes(bytesPerSegment * segmentCount(leds));
    for (const int beam : beams)
        bytes[beam / 8] |= static_cast<uint8_t>(1u << (beam % 8));
    return bytes;
}

TEST(TouchGeometry, RunsOfInterruptedBeamsGiveTheirCentres) {
    struct Case {
        uint16_t leds;
        std::initializer_list<int> beams;
        std::initializer_list<int> masked;
        Centres centres;
    };
    for (const Case& c : {
             Case{100, {10}, {}, {63}}, Case{100, {10, 11}, {}, {66}}, Case{100, {10, 12}, {}, {63, 75}},
             Case{100, {10, 11, 12}, {11}, {63, 75}},
             Case{100, {93, 94, 95, 96, 97}, {}, {567}}, // closed at beam 95, the last of a whole byte
             Case{100, {98}, {}, {}}, Case{7, {0, 1}, {}, {}}, Case{120, {60}, {}, {363}}, // in the second segment
         }) {
        std::vector<uint8_t> mask(bytesPerSegment * segmentCount(c.leds), 0xFF);
        for (const int beam : c.masked)
            mask[beam / 8] &= static_cast<uint8_t>(~(1u << (beam % 8)));
        EXPECT_EQ(runCentres(interrupted(c.leds, c.beams), mask, c.leds), c.centres)
            << c.leds << " " << c.centres.size();
    }
    EXPECT_EQ(segmentCount(100), 2u);
    EXPECT_EQ(segmentCount(7), 1u);
    EXPECT_TRUE(runCentres({}, {}, 100).empty()) << "an axis without its bytes";
    EXPECT_TRUE(runCentres(interrupted(40, {10}), std::vector<uint8_t>(7, 0xFF), 100).empty())
        << "bytes of a smaller count";
}

TEST(TouchGeometry, AFieldAtTheFarEndKeepsItsWidth) {
    EXPECT_EQ(fieldOffset(Anchor::End, 20, 80, 100, 7), 540);
    EXPECT_EQ(fieldOffset(Anchor::Start, 20, 80, 100, 7), 20);
    EXPECT_EQ(fieldOffset(Anchor::None, 20, 80, 100, 7), 7);
}

TEST(TouchGeometry, ATouchIsOnAKeyWhenAllItsPointsAreInThatKeyAlone) {
    const std::vector<Key> keys{{1, {0, 0, 60, 60}}, {1, {60, 0, 120, 30}}, {2, {60, 30, 120, 60}}};
    struct Case {
        Centres xs, ys;
        std::optional<int16_t> key;
    };
    for (const Case& c : {
             Case{{30}, {30}, 1},
             Case{{30, 90}, {15}, 1}, // in both rectangles of key 1
             Case{{90}, {45}, 2},
             Case{{90}, {15, 45}, std::nullopt},  // on keys 1 and 2
             Case{{30, 150}, {30}, std::nullopt}, // one point off every key
             Case{{60}, {15}, std::nullopt},      // on the border
             Case{{}, {30}, std::nullopt},
         })
        EXPECT_EQ(keyUnder(keys, c.xs, c.ys), c.key) << c.xs.size() << " " << c.ys.size();
    EXPECT_EQ(keyUnder({}, Centres{30}, Centres{30}), std::nullopt);
}

TEST(TouchGeometry, AnEnableFieldMayTakeXFromOneRectangleAndYFromAnother) {
    const std::vector<vorn::Drect> rects{{0, 0, 60, 60}, {100, 100, 160, 160}};
    EXPECT_TRUE(touchesAny(rects, Centres{30}, Centres{130}));
    EXPECT_FALSE(touchesAny(rects, Centres{80}, Centres{30}));
    EXPECT_FALSE(touchesAny(rects, Centres{60}, Centres{30})) << "on the border";
}

TEST(TouchGeometry, TheMeanTruncatesAndAnAreaGrowsByItsPoints) {
    EXPECT_EQ(meanPosition(Centres{3, 6}, Centres{9}), (vorn::Dpnt{4, 9}));
    const vorn::Drect area = extended(extended({50, 50, 50, 50}, {20, 70}), {60, 10});
    EXPECT_EQ(area, (vorn::Drect{20, 10, 60, 70}));
    EXPECT_EQ(normalised({60, 70, 20, 10}), area);
}

} // namespace
