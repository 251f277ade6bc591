// The web holds what the functions of the press measure, and they measure it with the press's own code: each bar code
// decodes and grades, the register marks are found where the print-mark measurement of the sample press looks for
// them, and the faults change what each function sees.

#include "examples/press/labelweb/label_web.hpp"
#include "platform/pixkit/resize.hpp"
#include "platform/pixkit/testing/images.hpp"
#include "platform/testing/files.hpp"
#include "platform/vorn/loop/loop.hpp"
#include "plugins/barcode_plugin/grade/analyse.hpp"
#include "plugins/colmeas_plugin/colour/colour_math.hpp"
#include "plugins/dov_plugin/engine/inspection_engine.hpp"
#include "plugins/dov_plugin/engine/testing/pictures.hpp"
#include "plugins/pmmeas_plugin/evaluation/pmevalcore.hpp"
#include "plugins/pmmeas_plugin/pattern/columns.hpp"
#include "plugins/pmmeas_plugin/pattern/pmevalbuild.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <toml++/toml.h>

#include <map>

namespace labelweb {
namespace {

using namespace std::chrono_literals;

// About 4.545. It holds for pictures of the default size, where a pixel is one sheet unit.
constexpr double pixelsPerMm = 1 / mmPerUnit;

const Element& only(const LabelWeb& web, std::string_view kind, int lane) {
    // Lanes count from 0 here, unlike in layout.csv. The first match is returned as a reference
    // into the web's layout, so the web must outlive it. A missing element throws, which fails the
    // test with the element's name.
    const auto found =
        std::ranges::find_if(web.layout(), [&](const Element& e) { return e.kind == kind && e.lane == lane; });
    if (found == web.layout().end())
        throw std::logic_error(fmt::format("no {} in lane {}", kind, lane));
    return *found;
}

/// The pixels of a camera picture around a box of the print, the camera's wander and `margin` beside it.
pixkit::bgr8c_view_t around(const pixkit::bgr8_image_t& picture, const Box& box, double margin) {
    // Rounds outward, so pixels that the box covers in part belong to the view, and stops at the
    // picture's borders. A negative margin shrinks the box. The view borrows the picture's memory:
    // a temporary picture serves just within the same expression.
    const Box area = box.grown(margin);
    const int x0 = std::max(0, int(area.x)), y0 = std::max(0, int(area.y));
    const int x1 = std::min<int>(picture.width(), int(std::ceil(area.right())));
    const int y1 = std::min<int>(picture.height(), int(std::ceil(area.bottom())));
    return subimage_view(const_view(picture), x0, y0, x1 - x0, y1 - y0);
}

vorn::image copied(const pixkit::bgr8c_view_t& pixels) {
    std::vector<uint8_t> bytes;
    // Goes row by row because a view's rows need not adjoin in memory: they may be part of a wider
    // picture. The result is packed, with 3 bytes a pixel and nothing between the rows.
    for (int y = 0; y < pixels.height(); ++y)
        bytes.insert(bytes.end(), &pixels(0, y)[0], &pixels(0, y)[0] + 3 * pixels.width());
    return vorn::image(vorn::ImageKind::Bgr, int32_t(pixels.width()), int32_t(pixels.height()), bytes);
}

/// Grades the symbol of a lane, in the line camera's pixels magnified by `zoom` as a view of them shows them.
verify_data grade(const pixkit::bgr8_image_t& picture, const Box& lane, double zoom) {
    const auto pixels = around(picture, lane, 0);
    pixkit::bgr8_image_t shown(int(pixels.width() * zoom), int(pixels.height() * zoom));
    pixkit::resize_view_bilinear_wrap(pixels, view(shown));
    verify_data result{};
    result.Orientation = -1;
    // Magnifying raises the pixels per millimetre by the same factor: 4.545 at zoom 1, about 10.23
    // at 2.25. Without it the symbol would seem to be 2.25 times its printed size.
    result.ZoomFakX = result.ZoomFakY = pixelsPerMm * zoom;
    // Borrows the pixels of `shown`. The stride comes from the view, as its rows may be longer
    // than 3 bytes times the width.
    const barcode::ImageView image{.bytesPerPixel = 3,
                                   .width = int(shown.width()),
                                   .height = int(shown.height()),
                                   .data = &const_view(shown)(0, 0)[0],
                                   .stride = ptrdiff_t(const_view(shown).pixels().row_size())};
    constexpr int8_t ean8 = 2;
    barcode::analyseImage(image, ean8, 255, 0, 1.0f, result);
    return result;
}

std::string digitsOf(const verify_data& result) {
    std::string digits;
    // EAN-8 leaves the record's first entry 0.
    for (int i = 1; i <= 8; ++i)
        digits += result.Digits[i] < 0 ? '?' : char('0' + result.Digits[i]);
    return digits;
}

TEST(Functions, EveryBarCodeDecodesWithItsDigitsAndGradesWellButTheDamagedOne) {
    const LabelWeb sound({.flawless = true});
    const LabelWeb damaged({.flawless = true, .faults = {.damagedCode = 2}});
    for (const double zoom : {1.0, 2.25}) {
        SCOPED_TRACE(zoom);
        // Follows the worst grade among the sound symbols. As these must reach 30 and the start
        // value caps it at 40, the damaged code has to stay below a bound between 10 and 20.
        int lowestSound = 40;
        for (int lane = 0; lane < laneCount; ++lane) {
            const Element& symbol = only(sound, "barcode", lane);
            // An EAN-8 symbol is 67 modules wide: two guards of 3, a middle of 5 and eight digits
            // of 7. At 3 pixels a module it needs at least 201 pixels.
            EXPECT_GE(symbol.place.width / 67, 3) << "pixels a module";
            for (int picture : {0, 5}) {
                const auto result = grade(sound.picture(picture), only(sound, "lane", lane).place, zoom);
                EXPECT_EQ(digitsOf(result), symbol.name) << lane;
                EXPECT_GE(result.Overall, 30) << lane;
                lowestSound = std::min<int>(lowestSound, result.Overall);
            }
        }
        // The damage has to cost grade but not legibility, so the digits must still match.
        const auto result = grade(damaged.picture(0), only(damaged, "lane", 2).place, zoom);
        EXPECT_EQ(digitsOf(result), only(damaged, "barcode", 2).name);
        EXPECT_LT(result.Overall, lowestSound - 20);
    }
    // Spots reaching beyond the symbol would spoil the print around it as well, and the lower
    // grade could not be put down to its bars alone.
    const Box &spots = only(damaged, "damaged code", 2).place, &symbol = only(damaged, "barcode", 2).place;
    EXPECT_TRUE(spots.x >= symbol.x && spots.right() <= symbol.right() && spots.y >= symbol.y &&
                spots.bottom() <= symbol.bottom());
}

/// The print-mark pattern of the sample press's host, as its array converter writes it: the marks with the unit of
/// their group's print form, their roles and their types.
struct SamplePattern {
    vorn::Mrcrd types{
        {pmmeas::columns::TypId, pmmeas::columns::Shape, pmmeas::columns::Extension, pmmeas::columns::Coverage}};
    vorn::Mrcrd marks{
        {pmmeas::columns::PmId, pmmeas::columns::TypId, pmmeas::columns::PuId, pmmeas::columns::Position}};
    vorn::Mrcrd roles{{pmmeas::columns::PmId, pmmeas::columns::Role}};
    toml::table host = toml::parse_file((test::sourceDir() / "examples/press/pmmeas.toml").string());

    SamplePattern() {
        using namespace pmmeas::columns;
        const toml::table& automatic = *host["pmauto"]["pmauto"].as_table();
        const auto pair = [](const toml::node& n) {
            const toml::array& a = *n.as_array();
            return vorn::Dpnt{a[0].value_or(0.0), a[1].value_or(0.0)};
        };
        // A mark names its group, the group its print form, and the form its unit. The maps
        // resolve this from the far end, so forms are read before groups and groups before marks.
        // An unknown id yields an empty unit.
        std::map<std::string, std::string> unitOfForm, unitOfGroup;
        for (const toml::node& row : *automatic["PrintFormCfg"].as_array())
            unitOfForm[row.at_path("PfId").value_or("")] = row.at_path("PuId").value_or("");
        for (const toml::node& row : *automatic["PmgrpPformCfg"].as_array())
            unitOfGroup[row.at_path("PgId").value_or("")] = unitOfForm[row.at_path("PfId").value_or("")];
        for (const toml::node& row : *automatic["PmTypeCfg"].as_array())
            types.append()
                .set(TypId, row.at_path("TypId").value_or(""))
                .set(Shape, row.at_path("Shape").value_or(""))
                .set(Extension, pair(*row.at_path("Extension").node()))
                .set(Coverage, row.at_path("Coverage").value_or(0.0));
        for (const toml::node& row : *automatic["PmMarkCfg"].as_array())
            marks.append()
                .set(PmId, row.at_path("PmId").value_or(""))
                .set(TypId, row.at_path("TypId").value_or(""))
                .set(PuId, unitOfGroup[row.at_path("PgId").value_or("")])
                .set(Position, pair(*row.at_path("Position").node()));
        for (const toml::node& row : *automatic["PmPatternCfg"].as_array())
            roles.append().set(PmId, row.at_path("PmId").value_or("")).set(Role, row.at_path("Role").value_or(""));
    }

    // A key missing from the sample's file reads as 0, without an error.
    double evaluation(const char* key) const { return host["pmeval"]["pmeval1"][key].value_or(0.0); }
};

struct RegisterMarks : ::testing::Test {
    SamplePattern sample;
    std::unique_ptr<pmmeas::pmevalpttn> pattern;
    std::map<std::string, std::pair<int16_t, vorn::Dpnt>> units;
    pmmeas::pmevalcore::EvalState state = pmmeas::pmevalcore::NoResult;
    bool ended = false;
    // `core` is declared last, so what its callback writes to is built before it and destroyed
    // after it. The callback copies the result out for the tests and sets `ended`, for which
    // evaluate() waits.
    pmmeas::pmevalcore core{[this] {
        ended = true;
        state = core.evalState();
        for (const pmmeas::rmarkgrp* group : core.pattern()->regGroups)
            units[group->name] = {group->regState, group->deviation};
    }};

    void SetUp() override {
        pmmeas::pmevalbuild builder;
        // The clip size goes to the pattern builder and, with the pattern's offset added, into the
        // search margin further down; both have to come from the same values.
        const double xClip = sample.evaluation("xClipSize"), yClip = sample.evaluation("yClipSize");
        builder.config({"Alignment", "Register", "Impression", "Substrat"}, xClip, yClip);
        pattern = builder.execute(sample.marks, sample.roles, sample.types);
        // Stops the setup, and with it the test, before the null pattern would be used for the
        // mark size.
        ASSERT_TRUE(pattern);
        ASSERT_EQ(core.regmrkfilt_config(sample.evaluation("Threshold"), sample.evaluation("FiltRi"),
                                         sample.evaluation("FiltRa")),
                  0);
        ASSERT_EQ(core.ptsync_config(sample.evaluation("SyncTol"), sample.evaluation("ZoomTol")), 0);
        ASSERT_EQ(core.set_sareamargin(xClip + sample.evaluation("xPttnOffs"), yClip + sample.evaluation("yPttnOffs")),
                  0);
        ASSERT_EQ(core.set_regmrksize(pattern->get_regmrksize().x), 0);
        // Millimetres per pixel here, pixels per millimetre in the next call: the two are
        // reciprocals and change together.
        ASSERT_EQ(core.set_pixratio(mmPerUnit, mmPerUnit), 0);
        ASSERT_EQ(core.set_zoom(pixelsPerMm), 0);
    }

    /// Evaluates the picture where the sensor looks: the marks and 5 mm beside them.
    void evaluate(const LabelWeb& web, int index) {
        // Any mark would do as the start; the loop widens this box until it encloses all of them.
        Box marks = only(web, "mark", 1).place;
        for (const Element& e : web.layout())
            if (e.kind == "mark") {
                // The far edges are worked out before x and y move, because right() and bottom()
                // derive from them. Take a box from 10 to 15 joined with one from 4 to 8: right
                // stays 15, x becomes 4 and the width 11. With x set first, right() would give 9
                // and the box would lose its end.
                const double right = std::max(marks.right(), e.place.right());
                const double bottom = std::max(marks.bottom(), e.place.bottom());
                marks.x = std::min(marks.x, e.place.x);
                marks.y = std::min(marks.y, e.place.y);
                marks.width = right - marks.x;
                marks.height = bottom - marks.y;
            }
        // 5 mm are about 22.7 pixels on each side. copied() gives the image pixels of its own, as
        // the generated picture is gone after this line.
        const vorn::image image = copied(around(web.picture(index), marks, 5 * pixelsPerMm));
        // Cleared before execute(), so that the result of an earlier picture can neither end the
        // wait nor be taken for this one's.
        ended = false;
        units.clear();
        ASSERT_EQ(core.set_pttndev(std::nullopt), 0);
        ASSERT_EQ(core.execute(image, *pattern), 0);
        // The result arrives through the callback while the loop runs; if it has not come after 20
        // seconds, the test fails instead of hanging.
        ASSERT_TRUE(vorn::loop().runUntil([&] { return ended; }, 20s));
    }

    /// µm, of a unit against the key unit.
    vorn::Dpnt deviation(const std::string& unit) {
        // Taking the difference cancels what moves all units alike, such as the camera's shift. A
        // unit that was not measured would enter as zero, since the map adds missing entries.
        return {units[unit].second.x - units["PU1"].second.x, units[unit].second.y - units["PU1"].second.y};
    }
};

TEST_F(RegisterMarks, AreFoundWhereTheSamplePressLooksForThemAndInRegister) {
    // Twelve pictures are one full cycle of the camera, so the marks are tried at each shift it
    // produces.
    const LabelWeb web({.good = 12, .flawless = true});
    for (int index = 0; index < 12; ++index) {
        SCOPED_TRACE(index);
        evaluate(web, index);
        ASSERT_EQ(state, pmmeas::pmevalcore::Complete);
        // Without this check a unit that was not found would simply be absent from the loop below
        // and pass unnoticed.
        ASSERT_EQ(units.size(), 3u);
        for (const auto& [unit, value] : units)
            EXPECT_EQ(value.first, 0) << unit;
        for (const char* unit : {"PU2", "PU3"}) {
            // 25 µm are about a ninth of a pixel of 0.22 mm, so the marks have to be located well
            // below pixel size.
            EXPECT_NEAR(deviation(unit).x, 0, 25) << unit;
            EXPECT_NEAR(deviation(unit).y, 0, 25) << unit;
        }
    }
}

TEST_F(RegisterMarks, MeasureAUnitsMoveAgainstTheKeyUnit) {
    Faults faults;
    // Index 1 is PU2 and index 2 is PU3. Faults are in millimetres and the deviations in µm, so
    // 0.3 is expected as 300, which is about 1.4 pixels.
    faults.units[1] = {.moveX = 0.3, .moveY = -0.2};
    faults.units[2] = {.moveX = -0.5};
    const LabelWeb web({.good = 12, .flawless = true, .faults = faults});
    evaluate(web, 2);
    ASSERT_EQ(state, pmmeas::pmevalcore::Complete);
    EXPECT_NEAR(deviation("PU2").x, 300, 25);
    EXPECT_NEAR(deviation("PU2").y, -200, 25);
    EXPECT_NEAR(deviation("PU3").x, -500, 25);
    EXPECT_NEAR(deviation("PU3").y, 0, 25);

    // The units' print moves with their marks, the black stays.
    const LabelWeb sound({.good = 12, .flawless = true});
    // Both webs have the same seed and the pictures the same index, so shift and noise agree, and
    // pixels can differ just where the print does.
    const auto before = sound.picture(2), after = web.picture(2);
    for (const Element& e : web.layout()) {
        // The moved units must leave the bar codes identical to the pixel, while the lanes, which
        // hold their print, must change. Other kinds of element are not judged.
        const bool same = pixkit::testing::samePixels(around(after, e.place, 0), around(before, e.place, 0));
        if (e.kind == "barcode" || e.kind == "lane") {
            EXPECT_EQ(same, e.kind == "barcode") << e.kind << " " << e.lane;
        }
    }
}

/// The mean L*a*b* of the middle of a patch.
colmeas::Lab meanColour(const pixkit::bgr8_image_t& picture, const Box& patch) {
    // Leaves out 8 pixels along each side, so that the softened edge and the camera's wander bring
    // in no neighbouring colour. A patch must therefore be more than 16 pixels wide and high.
    const auto pixels = around(picture, patch, -8);
    double red = 0, green = 0, blue = 0;
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x) {
            // The channels lie in the order blue, green, red.
            blue += pixels(x, y)[0];
            green += pixels(x, y)[1];
            red += pixels(x, y)[2];
        }
    const double count = double(pixels.width() * pixels.height());
    // The mean is taken before the conversion, because L*a*b* is not linear and noise would shift
    // a mean of converted pixels.
    return colmeas::xyzToLab(colmeas::rgbToXyz(red / count, green / count, blue / count));
}

TEST(Functions, ThinningAUnitsInkDriftsOnlyItsOwnPatches) {
    Faults faults;
    // Index 2 is PU3, the unit whose patches are expected to drift below.
    faults.units[2].thinning = 0.2;
    const LabelWeb sound({.flawless = true}), drifted({.flawless = true, .faults = faults});
    const auto before = sound.picture(0), after = drifted.picture(0);
    int patches = 0;
    for (const Element& patch : sound.layout()) {
        if (patch.kind != "patch")
            continue;
        ++patches;
        // Both pictures have index 0 and the same seed, so the colour difference comes from the
        // ink and not from the camera's light.
        const double delta = colmeas::deltaE2000(meanColour(after, patch.place), meanColour(before, patch.place), {});
        if (patch.unit == "PU3")
            EXPECT_GT(delta, 2) << patch.lane;
        else
            EXPECT_LT(delta, 0.5) << patch.lane << patch.unit;
    }
    // Guards the loop above, which would pass without checking anything if the layout held no
    // patches.
    EXPECT_EQ(patches, 3 * (laneCount - 1));
}

/// x0, y0, x1, y1 of the pixels where two pictures differ by more than 30 grey values.
std::array<int, 4> differing(const pixkit::bgr8_image_t& a, const pixkit::bgr8_image_t& b) {
    // Starts inside out, so the first differing pixel sets all four edges; two equal pictures
    // return width, height, 0, 0. The last edge needs no max, as the rows are visited downwards.
    // Both pictures must have the same size.
    std::array<int, 4> area{int(a.width()), int(a.height()), 0, 0};
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs(const_view(a)(x, y)[c] - const_view(b)(x, y)[c]) > 30)
                    area = {std::min(area[0], x), std::min(area[1], y), std::max(area[2], x + 1), y + 1};
    return area;
}

/// The sheet inspection of a lane's front: learnt from five pictures, then inspected.
struct LaneInspection {
    // The engine is cleared for each picture, while `reference` lives on between calls and carries
    // what was learnt. One object therefore serves one lane.
    DOVInspectionFuncC engine;
    dovreference reference;

    LaneInspection() { engine.SetAttributes(dovtesting::serverDefaults()); }

    static Box front(const LabelWeb& web, int lane) {
        const Box& column = only(web, "lane", lane).place;
        // The lane's width and the top 440 lines, so y in this cut equals y in the picture,
        // whereas x has to be offset by the lane's left edge.
        return {column.x, 0, column.width, 440};
    }

    dovresultmeasure process(const LabelWeb& web, int lane, int index) {
        const vorn::image picture = copied(around(web.picture(index), front(web, lane), 0));
        dovresultmeasure measure;
        engine.Clear();
        // ProcessImage works in steps and returns true while there is more to do. The bound turns
        // an inspection that does not finish into a failure.
        for (int steps = 0; engine.ProcessImage(picture, reference, measure); ++steps)
            if (steps > 1000)
                throw std::logic_error("the inspection does not end");
        return measure;
    }
};

TEST(Functions, TheSheetInspectionFindsTheLaneDefectInItsLaneOnly) {
    const LabelWeb sound({.good = 12, .flawless = true}),
        spoilt({.good = 12, .flawless = true, .faults = {.laneDefect = 3}});
    const Box defect = only(spoilt, "lane defect", 3).place;
    for (int lane : {2, 3}) {
        SCOPED_TRACE(lane);
        // A new object for each lane, because the reference learnt from one front does not fit
        // another.
        LaneInspection inspection;
        for (int index = 0; index < 5; ++index)
            ASSERT_EQ(inspection.process(sound, lane, index).Mode, DOVMode::DOV_MOD_LRN);
        // Shows first that a clean picture outside the learnt five rates well; otherwise a low
        // rating below could come from the camera's changes alone.
        EXPECT_GT(inspection.process(sound, lane, 7).Rating, 0.9);
        // The same index as the clean picture just rated, so the splash is all that differs. Lane
        // 2, beside it, must keep its good rating.
        const dovresultmeasure found = inspection.process(spoilt, lane, 7);
        ASSERT_EQ(found.Mode, DOVMode::DOV_MOD_ISP);
        if (lane != 3) {
            EXPECT_GT(found.Rating, 0.9);
            continue;
        }
        EXPECT_LE(found.Rating, 0.5);
        // Where the labels differ from the reference, in the picture.
        int x0 = found.LabelImg.width(), y0 = found.LabelImg.height(), x1 = 0, y1 = 0;
        // Grows the box around the labelled pixels from an inside-out start, as differing() does.
        for (int32_t y = 0; y < found.LabelImg.height(); ++y)
            for (int32_t x = 0; x < found.LabelImg.width(); ++x)
                if (found.LabelImg.row(y)[x] != 0) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = y + 1;
                }
        // The labels lie in the inspected clip, which the correlation's range takes off each border, and reach
        // further than the splash by the filters' sizes.
        const double border = 36, acrossMiddle = (x0 + x1) / 2.0 + border, alongMiddle = (y0 + y1) / 2.0 + border;
        // Middles are compared because the labels spread beyond the splash on all sides. The
        // border leads from the clip back to the front, and the lane's edge is taken off the
        // defect's x to match. The layout knows nothing of the camera's shift, which the tolerance
        // of 12 pixels has to take in.
        EXPECT_NEAR(acrossMiddle, defect.centreX() - LaneInspection::front(spoilt, lane).x, 12);
        EXPECT_NEAR(alongMiddle, defect.y + defect.height / 2, 12);
    }
}

TEST(Functions, TheLaneDefectLastsInItsLaneWhereTheLayoutSays) {
    const LabelWeb sound({.flawless = true}), spoilt({.flawless = true, .faults = {.laneDefect = 3}});
    const Element& defect = only(spoilt, "lane defect", 3);
    const Box& lane = only(spoilt, "lane", 3).place;
    EXPECT_GT(defect.place.x, lane.x);
    EXPECT_LT(defect.place.right(), lane.right());
    // The first and last picture of a camera cycle, to show that the splash stays through the
    // series.
    for (int index : {0, 11}) {
        const auto area = differing(spoilt.picture(index), sound.picture(index));
        // 1 is the default seed in Settings, which both webs use, so this camera repeats the shift
        // in their pictures. With another seed there, the two would no longer agree.
        const Exposure seen = Camera(1).exposure(index);
        // The layout gives places on the print, so the shift is added. The 2 pixels allow for the
        // softened edge, where the difference passes 30 grey values a little off the true border.
        EXPECT_NEAR(area[0], defect.place.x + seen.shiftX, 2) << index;
        EXPECT_NEAR(area[1], defect.place.y + seen.shiftY, 2) << index;
        EXPECT_NEAR(area[2], defect.place.right() + seen.shiftX, 2) << index;
        EXPECT_NEAR(area[3], defect.place.bottom() + seen.shiftY, 2) << index;
    }
}

} // namespace
} // namespace labelweb
