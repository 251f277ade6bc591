/*
 * Runs reference generations against a scripted camera and compares the callbacks, the result
 * record and the module's state with what the delivered grabs must give. The fixture registers its
 * result record once; a test then starts a generation, feeds the grabs and waits for Done or Fault
 * before it reads the record. Most grabs are shifted views of one texture, so a right alignment
 * can be checked pixel for pixel against the window of a known grab.
 */
#include "ifaces/colmeas_ifc/icmrefgen.hpp"
#include "platform/vorn/images/correlation.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/testing/loop.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "plugins/colmeas_plugin/testing/camera.hpp"
#include "plugins/colmeas_plugin/testing/pictures.hpp"

#include <gmock/gmock.h>

#include <tuple>

namespace {

using testing::ElementsAre;
using vorn::Str;

vorn::image flat() {
    // One grey value everywhere leaves a model nothing to be taught from.
    vorn::image picture(vorn::ImageKind::Bgr, 752, 572);
    for (int32_t y = 0; y < 572; ++y)
        for (int32_t x = 0; x < 752; ++x)
            picture.setPixel(x, y, vorn::rgb(90, 90, 90));
    return picture;
}

/// A patch larger than the picture, whose one straight side runs down column `side`.
vorn::image straightSide(int32_t side) {
    // Columns 0 to side - 1 are painted over the grey, so the two colours meet only at that one
    // vertical line.
    vorn::image picture = flat();
    for (int32_t y = 0; y < 572; ++y)
        for (int32_t x = 0; x < side; ++x)
            picture.setPixel(x, y, vorn::rgb(200, 40, 30));
    return picture;
}

/// The reference generation with a scripted camera, and a client that generates as the reference store does.
struct Generation : testing::Test {
    test::Host host{R"(
        modules = ["colmeas_plugin"]
        [cmrefgen.gen]
        spControl = "cm.refgen"
        mcpGrab = [["cam1", "cam1.grab"]]
    )"};
    test::Camera camera{"cam1.grab"};
    std::vector<Str> calls;
    icmrefgen::Client client{
        {.cbDone = [this] { calls.push_back("Done"); }, .cbFault = [this] { calls.push_back("Fault"); }}};
    icmrefgen::Result result;
    const test::Texture texture;

    Generation() {
        test::connect(client, "cm.refgen");
        // The record is handed over by address and must be registered before a start, since the
        // tests read the outcome from it and not from the callbacks.
        EXPECT_EQ(test::answer(client, client.register_(&result)), 0);
    }

    bool ended() const { return !calls.empty(); }

    void generate(const std::vector<vorn::image>& pictures, const vorn::Mrcrd* model = nullptr) {
        // Callbacks of an earlier generation would make ended() true at once. The number of
        // pictures is also the count asked for, so the last one delivered completes the
        // generation. A failing ASSERT leaves only this helper, not the calling test.
        calls.clear();
        const int16_t count = int16_t(pictures.size());
        ASSERT_EQ(
            test::answer(client, model ? client.start_aligned("cam1", count, *model) : client.start("cam1", count)), 0);
        ASSERT_TRUE(camera.deliver(pictures, [this] { return ended(); }));
    }
};

TEST_F(Generation, TeachesOnTheFirstGrabAndCombinesTheOthersAligned) {
    generate({texture.grab(0, 0), texture.grab(5, -4), texture.grab(-12, 9)});
    EXPECT_THAT(calls, ElementsAre("Done"));
    EXPECT_TRUE(result.ModelDefined);
    // The first grab sets the origin: the grabs shifted by (5, -4) and (-12, 9) are brought back
    // onto it, so the combined picture equals the first window exactly.
    EXPECT_EQ(result.ResultPict, test::Texture::window(texture.grab(0, 0)));
    EXPECT_EQ(result.MedianQuality, 100.0);
    EXPECT_GE(result.AlignQuality, 0.75);
    EXPECT_LE(result.AlignQuality, 1.0);
    const auto model = vorn::CorrelationModel::fromRows(result.Model);
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->defined());
    // The fixture's configuration names no range, so this is the default one.
    EXPECT_EQ(model->Range, (vorn::Dpnt{36, 36}));
    EXPECT_EQ(host.state("gen"), "stIdle");
}

TEST_F(Generation, OneGrabGivesItsWindowAndAStrayGrabLowersTheShareKept) {
    generate({texture.grab(3, 3)});
    EXPECT_THAT(calls, ElementsAre("Done"));
    EXPECT_EQ(result.ResultPict, test::Texture::window(texture.grab(3, 3)));
    EXPECT_EQ(result.MedianQuality, 100.0);

    generate({texture.grab(0, 0), texture.grab(2, 2), test::Texture::noise(9)});
    EXPECT_THAT(calls, ElementsAre("Done"));
    // Two of the three grabs fit the pattern and the noise does not: 2 / 3 of 100 is about 66.67.
    EXPECT_NEAR(result.MedianQuality, 200.0 / 3.0, 1e-9);
}

TEST_F(Generation, AGivenModelAlignsEveryGrabIncludingTheFirst) {
    vorn::Correlation teacher({1, 15, 15, 100.0, 0.8, 0.75});
    ASSERT_EQ(teacher.teach(texture.grab(0, 0), 36), 0);
    const vorn::Mrcrd model = teacher.model().rows();
    generate({texture.grab(6, 0), texture.grab(-4, 7)}, &model);
    EXPECT_THAT(calls, ElementsAre("Done"));
    EXPECT_TRUE(result.ModelDefined);
    EXPECT_EQ(result.MedianQuality, 100.0);
    // Neither delivered grab lies at (0, 0). That the result does shows that the given model sets
    // the origin, not the first grab.
    EXPECT_EQ(result.ResultPict, test::Texture::window(texture.grab(0, 0)));
}

// A flat first grab has no pattern; one straight side has none that tells where along the side the picture lies.
TEST_F(Generation, WithoutAPatternThePicturesAreCombinedUnaligned) {
    // The sides at columns 376 and 382 lie six columns apart, so a picture moved by mistake would
    // differ from the second grab's window.
    for (const auto& [name, first, second] :
         {std::tuple{"flat", flat(), flat()}, std::tuple{"one straight side", straightSide(376), straightSide(382)}}) {
        SCOPED_TRACE(name);
        generate({first, second});
        EXPECT_THAT(calls, ElementsAre("Done"));
        EXPECT_FALSE(result.ModelDefined);
        EXPECT_EQ(result.AlignQuality, 0.0);
        EXPECT_EQ(result.MedianQuality, 0.0);
        EXPECT_EQ(result.ResultPict, test::Texture::window(second)) << "the window where the grab lies";
        ASSERT_EQ(result.Model.size(), 1u);
        EXPECT_FALSE(vorn::CorrelationModel::fromRows(result.Model)->defined());
    }
}

TEST_F(Generation, RefusesWhatItCannotStartAndCancelsOnlyForTheRequester) {
    EXPECT_EQ(test::answer(client, client.start("cam2", 3)), -1) << "no such camera";
    EXPECT_EQ(test::answer(client, client.start("cam1", 0)), -1) << "no picture to make it of";

    // No picture is delivered for this start, so the generation stays open and the module busy for
    // the checks that follow.
    ASSERT_EQ(test::answer(client, client.start("cam1", 3)), 0);
    EXPECT_THAT(camera.requests(), ElementsAre("grab"));
    icmrefgen::Client other;
    test::connect(other, "cm.refgen");
    EXPECT_EQ(test::answer(other, other.start("cam1", 2)), -1) << "busy";
    EXPECT_EQ(test::answer(other, other.cancel()), -1) << "not its generation";
    camera.script.hold("grab_cancel");
    // The cancel is sent without waiting for its answer, so that the request to the camera can be
    // checked while the camera's own answer is held back.
    const int sent = client.cancel();
    EXPECT_THAT(camera.requests(), ElementsAre("grab_cancel"));
    camera.script.release("grab_cancel");
    EXPECT_EQ(test::answer(client, sent), 0);
    // A cancelled generation reports neither Done nor Fault; the answer to the cancel is all the
    // client gets.
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(host.state("gen"), "stIdle");
    // An absent value counts as busy, so the check passes only on a real answer of not busy.
    EXPECT_FALSE(client.getBusy().value_or(true));
}

TEST_F(Generation, AFailedGrabEndsWithFault) {
    ASSERT_EQ(test::answer(client, client.start("cam1", 2)), 0);
    EXPECT_THAT(camera.requests(), ElementsAre("grab"));
    camera.server.cbFault();
    ASSERT_TRUE(test::runUntil([this] { return ended(); }));
    EXPECT_THAT(calls, ElementsAre("Fault"));

    calls.clear();
    camera.script.refuse("grab");
    // The camera's refusal does not refuse the start: it is still answered with 0, and the failure
    // arrives as Fault.
    ASSERT_EQ(test::answer(client, client.start("cam1", 2)), 0);
    ASSERT_TRUE(test::runUntil([this] { return ended(); }));
    EXPECT_THAT(calls, ElementsAre("Fault"));
}

} // namespace
