/*
 * Checks the colour analysis through its port, from pictures and field areas to one result row per
 * field. The helpers build the two input tables, and the fixture hosts the analysis and waits for
 * its answer to a compute request. The flat pictures make the expected means easy to work out by
 * hand. The later tests switch the choice of pictures on or off through the object's
 * configuration, which stays in force until it is changed again.
 */
#include "ifaces/colmeas_ifc/icmanalyse.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "plugins/colmeas_plugin/tables.hpp"

#include <gtest/gtest.h>

namespace {

using vorn::Mrcrd;
using vorn::Str;
namespace R = tables::ResultsDef;

vorn::image flat(vorn::rgb24 colour, int32_t width = 40, int32_t height = 30) {
    vorn::image picture(vorn::ImageKind::Bgr, width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            picture.setPixel(x, y, colour);
    return picture;
}

Mrcrd pictures(std::initializer_list<std::pair<Str, vorn::image>> rows) {
    Mrcrd images(tables::rdfImagesDef());
    for (const auto& [id, picture] : rows)
        images.append().set(tables::ImagesDef::PictId, id).set(tables::ImagesDef::Picture, picture);
    return images;
}

Mrcrd fields(const std::vector<std::tuple<Str, Str, vorn::Lrect>>& rows) {
    Mrcrd areas(tables::rdfFieldsDef());
    for (const auto& [field, pict, area] : rows)
        areas.append()
            .set(tables::FieldsDef::FieldId, field)
            .set(tables::FieldsDef::PictId, pict)
            .set(tables::FieldsDef::Area, area);
    return areas;
}

/// Field `f` in the same area of each picture.
Mrcrd sameField(std::initializer_list<Str> picts, vorn::Lrect area) {
    // The rows share the field id, so the analysis has one field spread over several pictures and
    // answers with a single row.
    std::vector<std::tuple<Str, Str, vorn::Lrect>> rows;
    for (const Str& pict : picts)
        rows.emplace_back("f", pict, area);
    return fields(rows);
}

/// The analysis served in a host, asked as the measurement asks it.
struct Analysis : testing::Test {
    test::Host host{R"(
        modules = ["colmeas_plugin"]
        [cmanalyse.ana]
        spAnalyse = "cm.analyse"
    )"};
    icmanalyse::Client client;

    // The host member is already configured when this body runs, so the port exists by the time
    // the client connects.
    Analysis() { test::connect(client, "cm.analyse"); }

    // A function that returns a value can't use ASSERT, so after a failed answer the test goes on
    // with whatever rows there are; check the size before reading a row.
    Mrcrd compute(const Mrcrd& images, const Mrcrd& areas) {
        Mrcrd result(tables::rdfResultsDef());
        EXPECT_EQ(test::answer(client, client.compute(images, areas, &result)), 0);
        return result;
    }

    // A failed ASSERT leaves just this function, not the calling test, which would then go on with
    // the former choice.
    void choose(bool on, const Str& type) {
        ASSERT_TRUE(host.update("ana", {{"MedianFiltOn", on}, {"MedianFiltTyp", type}}));
    }
};

TEST_F(Analysis, GivesTheMeanOfEachFieldAsRgbAndLab) {
    vorn::image picture = flat(vorn::rgb(255, 255, 255));
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 20; x < 40; ++x)
            picture.setPixel(x, y, vorn::rgb(100, 50, 0));
    // Areas run from left to right with the right edge left out: field "1_1" covers columns 0 to
    // 19 and stays pure white, although the second colour starts at column 20. Field "1_2" takes
    // ten columns of each colour, giving (255 + 100) / 2 = 177.5, (255 + 50) / 2 = 152.5 and
    // 127.5, which round up to 178, 153 and 128.
    const Mrcrd result = compute(pictures({{"pic_1", picture}}), fields({{"1_1", "pic_1", {0, 0, 20, 30}},
                                                                         {"1_2", "pic_1", {10, 0, 30, 30}},
                                                                         {"1_3", "nowhere", {0, 0, 10, 10}}}));
    // The field whose picture is unknown still gets its row, so the rows match the requested
    // fields in number and order.
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result.get(0, R::FieldId), "1_1");
    EXPECT_EQ(result.get(0, R::Act_RGB), vorn::rgb(255, 255, 255));
    EXPECT_NEAR(result.get(0, R::Act_L), 100.0, 0.01);
    EXPECT_NEAR(result.get(0, R::Act_a), 0.0, 0.02);
    EXPECT_NEAR(result.get(0, R::Act_b), 0.0, 0.02);
    EXPECT_EQ(result.get(1, R::Act_RGB), vorn::rgb(178, 153, 128)) << "half white, half (100, 50, 0), rounded";
    EXPECT_EQ(result.get(2, R::Act_RGB), vorn::rgb(0, 0, 0)) << "a picture that was not sent measures black";
    EXPECT_EQ(result.get(2, R::Act_L), 0.0);
}

TEST_F(Analysis, OneFieldInTwoPicturesAveragesBoth) {
    // The two means count equally: (100 + 200) / 2 = 150 for red and (0 + 50) / 2 = 25 for blue.
    const Mrcrd result = compute(pictures({{"p1", flat(vorn::rgb(100, 0, 0))}, {"p2", flat(vorn::rgb(200, 0, 50))}}),
                                 fields({{"f", "p1", {0, 0, 10, 10}}, {"f", "p2", {0, 0, 10, 10}}}));
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result.get(0, R::Act_RGB), vorn::rgb(150, 0, 25));
}

TEST_F(Analysis, PicturesAreChosenPerFieldByTheirDistanceToTheOthers) {
    const Mrcrd images = pictures({{"p1", flat(vorn::rgb(10, 10, 10))},
                                   {"p2", flat(vorn::rgb(12, 12, 12))},
                                   {"p3", flat(vorn::rgb(111, 111, 111))},
                                   {"p4", flat(vorn::rgb(11, 11, 11))},
                                   {"p5", flat(vorn::rgb(0, 0, 0))}});
    const Mrcrd areas = sameField({"p1", "p2", "p3", "p4", "p5"}, {0, 0, 5, 5});
    struct Case {
        bool on;
        Str type;
        vorn::rgb24 expected;
        const char* trace; ///< of the choice
    };
    // The grey levels are 10, 12, 111, 11 and 0. All five average 144 / 5 = 28.8, so 29; without
    // 111 and 0 the rest average 33 / 3 = 11. The summed grey distances to the others are 114,
    // 114, 411, 113 and 144, so the fourth picture, 11, is nearest to all. An unknown type
    // computes the distances but still averages all five.
    const Case cases[] = {
        {false, "half", vorn::rgb(29, 29, 29), ".cmanalyse_set_nofilt()"},    // all five
        {true, "half", vorn::rgb(11, 11, 11), ".cmanalyse_set_medianhalf()"}, // the two strays dropped
        {true, "full", vorn::rgb(11, 11, 11), ".cmanalyse_set_medianfull()"}, // only the one nearest to all
        {true, "other", vorn::rgb(29, 29, 29), ".cmanalyse_calculate_medianfilt()6"},
    };
    for (const Case& c : cases) {
        choose(c.on, c.type);
        // Drops the traces of the former case, which would otherwise satisfy the checks below.
        host.takeTraces();
        const Mrcrd result = compute(images, areas);
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(result.get(0, R::Act_RGB), c.expected) << c.on << " " << c.type;
        EXPECT_TRUE(host.traced(c.trace)) << c.trace;
        EXPECT_EQ(host.traced(".cmanalyse_calculate_medianfilt()6"), c.on) << "the distances only when choosing";
    }

    // The loop ends on the type "other", so "half" has to be chosen again. Both pictures then
    // count: (10 + 200) / 2 = 105 and 10 / 2 = 5.
    choose(true, "half");
    const Mrcrd two = pictures({{"p1", flat(vorn::rgb(10, 10, 10))}, {"p3", flat(vorn::rgb(200, 0, 0))}});
    const Mrcrd result = compute(two, fields({{"f", "p1", {0, 0, 5, 5}}, {"f", "p3", {0, 0, 5, 5}}}));
    EXPECT_EQ(result.get(0, R::Act_RGB), vorn::rgb(105, 5, 5)) << "with fewer than three pictures all count";
}

TEST_F(Analysis, FullChoiceAveragesAllWhenEveryPictureLiesFarFromTheOthers) {
    choose(true, "full");
    // Each channel is 255 in two of the five pictures, its own colour and white, so the mean of
    // all is 510 / 5 = 102. Choosing a single picture would give 0 or 255 in a channel.
    const Mrcrd images = pictures({{"p1", flat(vorn::rgb(255, 0, 0))},
                                   {"p2", flat(vorn::rgb(0, 255, 0))},
                                   {"p3", flat(vorn::rgb(0, 0, 255))},
                                   {"p4", flat(vorn::rgb(255, 255, 255))},
                                   {"p5", flat(vorn::rgb(0, 0, 0))}});
    const Mrcrd areas = sameField({"p1", "p2", "p3", "p4", "p5"}, {0, 0, 5, 5});
    const Mrcrd result = compute(images, areas);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result.get(0, R::Act_RGB), vorn::rgb(102, 102, 102));
}

} // namespace
