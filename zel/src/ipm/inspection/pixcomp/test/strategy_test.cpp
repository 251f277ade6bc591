/*
 * Drives the strategy from both sides, as the producer of its formats and as its client, and
 * checks what it announces, finds and logs. The fixture starts the buffer before the strategy,
 * while the Coordinator writes each callback down as text, so that a test can compare the exact
 * order. Tests mostly begin with train(), which uses up formats 1 and 2, so the next one has id 3.
 * Work runs on other threads, so helpers wait for an answer or for the last result before anything
 * is compared. The last test uses the engine's proxy alone.
 */
#include "zel/src/ipm/formatbuffer/testing/producer.hpp"
#include "zel/src/ipm/inspection/pixcomp/pixel_compare_inspect.hpp"
#include "zel/src/ipm/inspection/pixcomp/test/failing_allocation.hpp"

#include <gmock/gmock.h>

#include <latch>

namespace zel::ipm::inspection::pixcomp {
namespace {

using namespace iipmstrategy;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vorn::Drect;
using vorn::Lpnt;
using vorn::Lrect;
using vorn::Mrcrd;
using zel::testing::FormatProducer;
using zel::testing::oneChannel;

// Formats of 351 x 200 pixels, at 0.125 x 0.25 mm.
constexpr int16_t lastColumn = 511;
// In millimetres, and as high as a whole format: 50 / 0.25 = 200 lines.
constexpr Drect frame{-22, -25, 22, 25};
// In pixels: 16 columns by 10 lines, hence the area of 160 that is expected below.
constexpr Lrect spot{100, 40, 116, 50};

// An even gray with a black flaw. The default flaw has no width or height, so nothing is painted.
// Gray and flaw are captured by value, so the paint can be used after this call returns.
FormatProducer::Paint print(uint8_t gray, Lrect flaw = {}) {
    return [=](const boost::gil::bgr8_view_t& view) {
        for (int y = 0; y < view.height(); ++y)
            std::fill_n(::pixkit::row_data(view, y), 3 * view.width(), gray);
        fill_pixels(::pixkit::part_of(view, flaw.x0, flaw.y0, flaw.width(), flaw.height()), impl::black);
    };
}

// Type and ZOrder are not set, so a test that needs others changes the row afterwards.
Mrcrd masks(std::initializer_list<std::tuple<const char*, Drect, uint8_t>> rows) {
    Mrcrd list(rdfMask());
    for (const auto& [id, area, label] : rows) {
        Mrcrd contour(rdfRect());
        contour.append().set(Rect::Rect, area);
        list.append().set(Mask::Id, id).set(Mask::Contour, contour).set(Mask::Label, label);
    }
    return list;
}

/// Writes down what it hears.
struct Coordinator : Client {
    // The handlers keep `this`, so a Coordinator has to stay where it was built. They are set
    // before attach(), so that no callback can come too early to be written down.
    Coordinator() {
        const auto note = [this](const char* what) {
            return [=, this](const auto& value) { heard.push_back(fmt::format("{} {}", what, value)); };
        };
        setHandlers({
            .cbOpen = [this] { heard.push_back("open"); },
            .cbClose = [this] { heard.push_back("close"); },
            .cbRespond = note("answer"),
            .cbReferenceInfo =
                [=](const Mrcrd& info) {
                    note("reference")(fmt::format("{} of {} from {}", info[0][ReferenceInfo::State],
                                                  info[0][ReferenceInfo::NominalSet],
                                                  info[0][ReferenceInfo::StartPos]));
                },
            .cbInspectEnable = note("inspect"),
            .cbLearnEnable =
                [=, this](bool on) {
                    // Written down before the hook runs, so whatever the hook sets off is heard
                    // after it. The hook runs inside the callback, that is, in the middle of a
                    // request.
                    note("learn")(on);
                    onLearnEnable();
                },
            .cbMasklist = [=](const vorn::Mstr& ids) { note("masks")(frmw::logText(ids)); },
            .cbSensVersion = note("version"),
            .cbState = note("state"),
            .cbMaskUpdate = [=](const Update& update) { note("update")(update.Tol.size() + update.Mship.size()); },
            .cbResult =
                [=, this](const Result& result) {
                    note("result")(result.Format);
                    results.push_back(result);
                },
        });
        attach("strategy");
    }

    // Hands over the lines and starts afresh, so each comparison covers only what came since the
    // last one. `results` is not touched.
    std::vector<std::string> news() { return std::exchange(heard, {}); }

    std::vector<std::string> heard;
    std::vector<Result> results;
    std::function<void()> onLearnEnable = [] {};
};

class Strategy : public ::testing::Test {
protected:
    Strategy() {
        strategy.connect(producer.buffer.mFormatDataSvrPort);
        // Both components get the same channel, because the strategy takes formats only if the
        // buffer's image size equals its own rectangle.
        const frmw::ZelAttributes channel{
            {"IpmId", "ipm0"}, {"IpmMapping", oneChannel(lastColumn)}, {"FormatLength", 50.0}, {"ResV", 0.25}};
        // 1200 lines at 200 per format make the six windows that poolIsWhole() counts on.
        frmw::ZelAttributes pool{{"spIpmBuffer", "buffer"}, {"BufferedLines", uint32_t{1200}}};
        pool.update(channel);
        rig.start(producer.buffer, pool);

        // MaxFormatLines is exactly what 50 / 0.25 gives, so any longer format is refused. Two
        // formats complete the training, and no jitter or dynamic deepening shifts the gray limits
        // that the tests work out.
        frmw::ZelAttributes own{{"spStrategy", "strategy"},
                                {"MaxFormatLines", uint32_t{200}},
                                {"FormatsToTrain", int16_t{2}},
                                {"DynamicDeepen", 0.0},
                                {"Jitter", Lpnt{0, 0}},
                                {"StructureThreshold", int16_t{10}},
                                {"MinSizeRegions", int16_t{1}},
                                {"MinWidthRegions", int16_t{1}},
                                {"MinHeightRegions", int16_t{1}},
                                {"MinFillfactorRegions", 0.5},
                                {"MaxNumSizeRegions", int16_t{10}}};
        own.update(channel);
        rig.start(strategy, own);
        EXPECT_THAT(client.news(), ElementsAre("open"));
    }

    void request(int sent) { EXPECT_EQ(zel::testing::answer(client, sent), 0); }

    void awaitResults() {
        // Results come in the order of the formats, so once the last id is there, the earlier ones
        // have been reported too.
        ASSERT_TRUE(test::runUntil(
            [&] { return !client.results.empty() && client.results.back().Format == int32_t(producer.lastId); }));
    }

    Mrcrd feed(const FormatProducer::Paint& paint) {
        producer.publish(paint);
        awaitResults();
        return client.results.back().Defects;
    }

    std::vector<Lrect> found(const FormatProducer::Paint& paint) {
        const Mrcrd defects = feed(paint);
        // A skipped format also has no defects. The state shows that this one was really examined,
        // so an empty list means that nothing was found.
        EXPECT_EQ(client.getState(), StrategyState::Inspecting);
        return defects.column(Defect::Rect);
    }

    void train() {
        // Wider than the channel on both sides, so that the whole width is covered. With label 0
        // and the grays 100 and 140 below, what lies outside 100 to 140 counts as a defect.
        request(client.mask_update(1, masks({{"all", {-99, -25, 99, 25}, 0}}), {}));
        request(client.learn_enable(true));
        request(client.inspect_enable(true));
        feed(print(100));
        feed(print(140));
        client.news();
    }

    /// Requests are served only in stIdle, so one that is answered has come after all pending changes.
    void awaitIdle() { request(client.mask_query({})); }

    /// Afterwards the engine's thread has done, and logged, all that came before.
    void awaitEngine() {
        // Repeats a setting that train() has already made, so only the round trip matters.
        request(client.inspect_enable(true));
        client.news();
    }

    /// Whether every window of the pool can be taken at once.
    bool poolIsWhole() {
        // Published without waiting in between, so a window that was never freed leaves one of the
        // six formats without a place, and that one is skipped for its quality.
        for (int window = 0; window < 6; ++window)
            producer.publish(print(100));
        awaitResults();
        // Searches the log since it was last cleared, so a test that has already caused such a
        // skip has to clear it first.
        return !rig.log.contains("(WrpQuality)");
    }

    // Declared first, since producer and strategy are built from it, and therefore destroyed last.
    zel::testing::Rig rig;
    FormatProducer producer{rig};
    PixelCompareInspect& strategy = rig.construct<PixelCompareInspect>("pix");
    Coordinator client;
};

TEST_F(Strategy, AnnouncesEachChangeBeforeItsAnswerOrResult) {
    EXPECT_EQ(client.getFrameRect(), frame);
    request(client.learn_enable(true));
    EXPECT_THAT(client.news(), ElementsAre("learn true", "state 2", "reference 2 of 2 from 0", "answer 0"));
    EXPECT_TRUE(rig.log.contains("pix.stLearnEnable exit") && rig.log.contains("pix.stIdle exit"));
    // Learning is already on, so the repeated request brings an answer and no announcement.
    request(client.learn_enable(true));
    feed(print(100));
    feed(print(140));
    // reportFront() publishes reference and state before the result, so what format 2 completed is
    // heard ahead of "result 2".
    EXPECT_THAT(client.news(), ElementsAre("answer 0", "result 1", "reference 3 of 2 from 3", "state 3", "result 2"));

    request(client.inspect_enable(true));
    // Extending by 0 formats only gets its answer. Extending by 2 raises the nominal count from 2
    // to 4 and goes back to state 2.
    request(client.reference_extend(0));
    request(client.reference_extend(2));
    EXPECT_THAT(client.news(), ElementsAre("inspect true", "state 4", "answer 0", "answer 0", "state 2",
                                           "reference 5 of 4 from 3", "answer 0"));
    request(client.reference_clearext());
    request(client.reference_clear());
    EXPECT_THAT(client.news(), ElementsAre("state 4", "reference 3 of 2 from 3", "answer 0", "state 2",
                                           "reference 2 of 2 from 3", "answer 0"));
}

TEST_F(Strategy, ReportsADefectWithItsMeasures) {
    train();
    // Label 20 widens the learned 100 to 140 to 80 to 160, so gray 160 passes and the black spot
    // lies 80 below the limit, which is its contrast. The zone begins near column 108, the middle
    // of the spot, so 8 x 10 = 80 pixels fall on each side.
    request(client.mask_update(2, masks({{"all", frame, 20}}), masks({{"zone", {-8.46, -25, 22, 25}, 3}})));
    producer.publish(print(160, spot), {.ispEnable = true, .algQuality = 0.75});
    awaitResults();
    const Result result = client.results.back();
    EXPECT_EQ(result.AlgQuality, 0.75);
    ASSERT_EQ(result.Defects.size(), 1u);
    const auto defect = result.Defects[0];
    EXPECT_EQ(defect[Defect::Rect], spot);
    EXPECT_EQ(defect[Defect::Center], (vorn::Dpnt{108, 45}));
    EXPECT_THAT((std::array{defect[Defect::Area], defect[Defect::ContourHori], defect[Defect::ContourVert],
                            defect[Defect::ContourDiag]}),
                ElementsAre(160, 30, 18, 4));
    EXPECT_EQ(defect[Defect::Contrast], 80);
    EXPECT_THAT(defect[Defect::Membership].column(Membership::MaskId), ElementsAre(0, 3));
    EXPECT_THAT(defect[Defect::Membership].column(Membership::Area), ElementsAre(80, 80));

    // The same flaw, but with inspection switched off for this format, gives no defect.
    producer.publish(print(160, spot), {.lrnEnable = true, .ispEnable = false});
    awaitResults();
    EXPECT_TRUE(client.results.back().Defects.empty());
}

TEST_F(Strategy, KeepsMasksAsSentAndWrapsThemRoundTheFormat) {
    train();
    // At 50 mm per format, "a" reaches 5 mm beyond the start and goes on at the end; at 0.25 mm
    // per line each part has 20 lines. "b" lies outside the channel and adds no area.
    const Mrcrd tolerance = masks({{"a", {-22, -30, 22, -20}, 0}, {"b", {500, 0, 600, 1}, 0}});
    request(client.mask_update(7, tolerance, masks({{"c", frame, 1}})));
    EXPECT_THAT(client.news(),
                ElementsAre("reference 3 of 2 from 3", "masks a,b", "version 7", "update 3", "answer 0"));
    // A black format is wrong wherever it is examined, so the defects trace the outline of the
    // masks.
    EXPECT_THAT(found(print(0)), ElementsAre(Lrect{0, 0, 351, 20}, Lrect{0, 180, 351, 200}));

    // The rows follow the order of the query, not that of the update, and the unknown id is
    // dropped without failing the request.
    request(client.mask_query({"b", "c", "nowhere", "a"}));
    EXPECT_EQ(client.mask_query_readres().tol, tolerance.select(std::array<size_t, 2>{1, 0}));
    EXPECT_THAT(client.mask_query_readres().mship.column(Mask::Id), ElementsAre("c"));

    Mrcrd mixed = masks({{"round", frame, 0}, {"end", {-22, 15, 22, 27.5}, 0}});
    mixed[0].set(Mask::Type, MaskType::Ellipse).set(Mask::ZOrder, 5);
    request(client.mask_update(8, mixed, {}));
    EXPECT_TRUE(rig.log.contains("pix.product2camera() invalid Type or empty Contour"));
    EXPECT_THAT(found(print(0)), ElementsAre(Lrect{0, 0, 351, 10}, Lrect{0, 160, 351, 200}));
}

TEST_F(Strategy, AnswersQueriesForPictures) {
    train();
    request(client.reference_query());
    const Mrcrd reference = client.reference_query_readres();
    EXPECT_EQ(reference[0].get<int16_t>("NumLearned"), 2);
    // Nothing has been extended yet, so ExtMin still holds 255 and ExtRef 0.
    for (const auto& [column, gray] :
         {std::pair{"LearnMin", 100}, {"LearnMax", 140}, {"LearnRef", 140}, {"ExtMin", 255}, {"ExtRef", 0}})
        EXPECT_EQ(reference[0].get<vorn::image>(column).pixel(350, 199).green, gray) << column;

    // The corners are given in reverse. The section is 25 mm high, which is 100 lines; they are
    // asked for in 50, hence the scale of 0.5.
    request(client.refimage_query({22, 25, -22, 0}, {351, 50}));
    EXPECT_EQ(client.refimage_query_readres()[0][RefimageRes::ImgScale], 0.5);
    EXPECT_EQ(client.refimage_query_readres()[0][RefimageRes::Image].pixel(350, 49), vorn::rgb(140, 140, 140));
    request(client.sensimage_query(frame, {4, 4}));
    EXPECT_EQ(client.sensimage_query_readres()[0][SensimageRes::Image].pixel(3, 3), vorn::rgb(204, 0, 51));

    // The section starts at 100 mm, beyond the 22 mm of the frame. The request still succeeds,
    // with no row in its answer, and so does the one for an oversized picture below.
    request(client.refimage_query({100, 0, 110, 10}, {4, 4}));
    EXPECT_TRUE(client.refimage_query_readres().empty());
    request(client.sensimage_query(frame, {1'000'000, 1'000'000}));
    EXPECT_TRUE(client.sensimage_query_readres().empty());
}

TEST_F(Strategy, ABurstGetsOneResultPerFormatInOrder) {
    train();
    client.results.clear();
    rig.log.clear();
    // The second of the six, format 4, is published without a picture and arrives without quality.
    // The others carry a flaw, so an empty result can only mean a skip.
    for (int format = 0; format < 6; ++format)
        producer.publish(format == 1 ? nullptr : print(100, spot));
    awaitResults();

    ASSERT_EQ(client.results.size(), 6u);
    for (int32_t id = 3; const Result& result : client.results) {
        EXPECT_EQ(result.Format, id);
        // How many formats the engine refuses depends on timing, so the test only demands that a
        // result is empty exactly when the log reports a skip for that id.
        EXPECT_EQ(result.Defects.empty(), rig.log.contains(fmt::format("format={} was skipped", id++)));
    }
    EXPECT_TRUE(rig.log.contains("WARNING:\tpix.result_evt() format=4 was skipped (WrpQuality)"));
    // The skip of format 4 would otherwise be taken by poolIsWhole() for a missing window.
    rig.log.clear();
    EXPECT_TRUE(poolIsWhole());
}

TEST_F(Strategy, ASkippedFormatLowersTheStateUntilOneIsInspected) {
    train();
    // With 0 the engine refuses each format, so the skips no longer depend on timing.
    rig.commit(strategy, {{"DeferredBuffers", int8_t{0}}});
    EXPECT_TRUE(feed(print(100, spot)).empty());
    EXPECT_THAT(client.news(), ElementsAre("state 3", "result 3"));
    EXPECT_TRUE(rig.log.contains("format=3 was skipped (Queue)"));
    // Refused formats have to give back their windows too. The six skips from 4 to 9 bring no
    // state, because it has been lowered already.
    EXPECT_TRUE(poolIsWhole());
    EXPECT_THAT(client.news(), ElementsAre("result 4", "result 5", "result 6", "result 7", "result 8", "result 9"));

    rig.commit(strategy, {{"DeferredBuffers", int8_t{1}}});
    awaitIdle();
    EXPECT_THAT(client.news(), ElementsAre("answer 0")) << "the engine's answer to the change does not raise the state";
    EXPECT_EQ(client.getState(), StrategyState::Learned);
    // Format 10 is examined, which clears the mark in reportFront() and brings state 4 back ahead
    // of its result.
    EXPECT_THAT(found(print(100, spot)), ElementsAre(spot));
    EXPECT_THAT(client.news(), ElementsAre("state 4", "result 10"));
}

TEST_F(Strategy, ACommandThatChangesTheStateAfterASkipIsAnnouncedAsItIs) {
    train();
    rig.commit(strategy, {{"DeferredBuffers", int8_t{0}}});
    EXPECT_TRUE(feed(print(100, spot)).empty());
    EXPECT_THAT(client.news(), ElementsAre("state 3", "result 3"));
    // The skip has lowered Inspecting to Learned. The extension then moves the engine to Learning,
    // and this has to get through although no format has been examined since.
    request(client.reference_extend(2));
    EXPECT_EQ(client.getState(), StrategyState::Learning) << "the extension's own state, not one lowered";
    EXPECT_THAT(client.news(), Contains("state 2"));
}

TEST_F(Strategy, AFailureOfTheEngineCostsOnlyTheFormatOrRequestInHand) {
    train();
    tools::zelLogMan.setLevel(tools::logWARNING); // so that the engine is the first on its thread to allocate
    // What the engine's thread still had to log could otherwise allocate later and use up the
    // failure meant for the format.
    awaitEngine();

    // Training has already made the engine's thread allocate images, so its next allocation fails,
    // whatever its size.
    test::failNextAllocationOfWorker();
    EXPECT_TRUE(feed(print(100, spot)).empty());
    EXPECT_THAT(client.news(), ElementsAre("state 3", "result 3"));
    EXPECT_TRUE(rig.log.contains("pix.result_evt(): An exception occurred (std::bad_alloc)."));
    EXPECT_TRUE(rig.log.contains("format=3 was skipped (Error)"));
    EXPECT_THAT(found(print(100, spot)), ElementsAre(spot));

    test::failNextAllocationOfWorker();
    // The failed request is answered with -1, and the same masks are accepted right afterwards, so
    // the failure is not carried over.
    EXPECT_EQ(zel::testing::answer(client, client.mask_update(2, masks({{"all", frame, 0}}), {})), -1);
    request(client.mask_update(3, masks({{"all", frame, 0}}), {}));
    EXPECT_THAT(found(print(100, spot)), ElementsAre(spot));
    EXPECT_TRUE(poolIsWhole());
}

TEST_F(Strategy, StaysClosedWhileItsImagesCannotBeAllocated) {
    train();
    tools::zelLogMan.setLevel(tools::logWARNING);
    awaitEngine();

    test::failNextAllocationOfWorker();
    // The attributes themselves are valid, so the commit returns 0; that the wider images could
    // not be allocated shows only in the log and in the close.
    EXPECT_EQ(rig.commit(strategy, {{"IpmMapping", oneChannel(767)}}), 0);
    EXPECT_TRUE(rig.log.contains("pix.configureImpl(): An exception occurred (std::bad_alloc)."));
    EXPECT_THAT(client.news(), ElementsAre("close"));

    // Going back to the former mapping configures the engine again. It has to be trained again
    // before it can inspect.
    rig.commit(strategy, {{"IpmMapping", oneChannel(lastColumn)}});
    train();
    EXPECT_THAT(found(print(100, spot)), ElementsAre(spot));
}

TEST_F(Strategy, ChangesDuringARequestAreAppliedAfterIt) {
    train();
    request(client.mask_update(2, masks({{"left", {-22, -25, 0, 25}, 0}}), {}));
    // Called from within the learn_enable request, so the change arrives while that request is
    // still being served. awaitIdle() below makes sure that it has been applied.
    client.onLearnEnable = [&] { strategy.changeAttributes({{"DeepenRef", int16_t{50}}, {"KX", int16_t{-1}}}); };
    request(client.learn_enable(false));
    awaitIdle();
    // DeepenRef 50 lowers the limit from 100 to 50, so gray 50 just passes and 49 does not.
    EXPECT_THAT(found(print(50)), IsEmpty());
    const auto defects = found(print(49));
    ASSERT_EQ(defects.size(), 1u);
    // The mask covered the left half; a defect that ends at column 351 shows that it now lies on
    // the right.
    EXPECT_EQ(defects[0].x1, 351) << "the mask is mirrored";
}

TEST_F(Strategy, RequestsTakeTurnsAndAnAbortedOneStillTakesEffect) {
    Coordinator other;
    test::settle();
    // The client gives up in the middle of its own request. It hears no answer, but the state and
    // reference changes still come, and before the other client's request is served.
    client.onLearnEnable = [&] { client.abort(); };
    ASSERT_EQ(client.learn_enable(true), 0);
    EXPECT_EQ(zel::testing::answer(other, other.inspect_enable(true)), 0);
    EXPECT_THAT(client.news(), ElementsAre("learn true", "state 2", "reference 2 of 2 from 0", "inspect true"));
}

TEST_F(Strategy, AWiderChannelRestartsItWhicheverComponentHearsFirst) {
    const frmw::ZelAttributes wider{{"IpmMapping", oneChannel(767)}}, widest{{"IpmMapping", oneChannel(1023)}};
    train();
    // The buffer still delivers 351 columns while the strategy expects 607, so format 3 is skipped
    // for its data until the buffer is changed as well.
    rig.commit(strategy, wider);
    EXPECT_THAT(client.news(), ElementsAre("close", "open"));
    EXPECT_EQ(client.getState(), StrategyState::Inactive);
    feed(print(100));
    EXPECT_TRUE(rig.log.contains("format=3 was skipped (WrpData)"));
    rig.commit(producer.buffer, wider);
    train();
    // A last column of 767 instead of 511 adds 256 columns: 351 + 256 = 607.
    EXPECT_THAT(found(print(0)), ElementsAre(Lrect{0, 0, 607, 200}));

    // This time the buffer changes first. 512 more columns than at the start make 351 + 512 = 863.
    rig.commit(producer.buffer, widest);
    rig.commit(strategy, widest);
    train();
    EXPECT_THAT(found(print(0)), ElementsAre(Lrect{0, 0, 863, 200}));
}

TEST_F(Strategy, HoldsItsFormatsUntilTheEngineIsDoneAndGivesAllBackOnAFault) {
    train();
    // More than the pool's six windows, so the pool runs out before the engine's limit is reached.
    rig.commit(strategy, {{"DeferredBuffers", int8_t{10}}});
    for (int format = 0; format < 7; ++format)
        producer.publish(print(100));
    awaitResults();
    // The seven formats are 3 to 9, so 9 is the one that finds no window.
    EXPECT_TRUE(rig.log.contains("format=9 was skipped (WrpQuality)")) << "the pool has six windows";

    for (int format = 0; format < 6; ++format)
        producer.publish(print(100));
    ASSERT_EQ(client.reference_query(), 0);
    test::settle();
    // 50.5 / 0.25 = 202 lines, more than the 200 allowed. The strategy closes while formats and a
    // query are still pending.
    rig.commit(strategy, {{"FormatLength", 50.5}});
    EXPECT_TRUE(rig.log.contains("pix.cbAttributes() nok: FormatLength/ResV > MaxFormatLines"));
    EXPECT_FALSE(client.isopen());

    rig.commit(strategy, {{"FormatLength", 50.0}});
    // Format 9 was skipped for its quality above, which poolIsWhole() would find in the log.
    rig.log.clear();
    EXPECT_TRUE(poolIsWhole());
    train();
    EXPECT_THAT(found(print(100, spot)), ElementsAre(spot));
}

TEST_F(Strategy, RefusesBadAttributesAndWaitsForAMapping) {
    // The log line names the refused attribute and its value.
    const std::pair<frmw::ZelAttributes, const char*> refused[] = {
        {{{"MaxFormatLines", uint32_t{400}}}, "pix.checkAttributes() nok MaxFormatLines 200-->400"},
        {{{"FormatsToTrain", int16_t{0}}}, "pix.checkAttributes() nok FormatsToTrain=0"},
        {{{"Jitter", Lpnt{0, -1}}}, "pix.checkAttributes() nok Jitter=(0, -1)"},
        {{{"DynamicDeepen", double(NAN)}}, "pix.checkAttributes() nok DynamicDeepen=nan"},
        {{{"Rotate", int16_t{90}}}, "pix.checkAttributes() nok Rotate=90"},
        {{{"IpmId", ""}}, "pix.checkAttributes() nok IpmId="},
        {{{"ResV", int16_t{1}}}, "checkNewAttributes() ResV is missing or of the wrong kind"},
    };
    for (const auto& [change, logged] : refused) {
        // Each refusal leaves the running strategy as it was; the check after the loop shows that
        // the client heard nothing of them.
        EXPECT_EQ(rig.commit(strategy, change), -1) << change;
        EXPECT_TRUE(rig.log.contains(logged)) << logged;
    }
    EXPECT_THAT(client.news(), IsEmpty());

    // An empty mapping is no error: the commit succeeds, and the strategy closes.
    EXPECT_EQ(rig.commit(strategy, {{"IpmMapping", Mrcrd()}}), 0);
    EXPECT_THAT(client.news(), ElementsAre("close"));
}

TEST_F(Strategy, CanEndWhileFormatsAreQueued) {
    train();
    rig.commit(strategy, {{"DeferredBuffers", int8_t{10}}});
    for (int format = 0; format < 5; ++format)
        producer.publish(print(100));
    // Not waited for, so that a command is pending along with the formats when the strategy is
    // destroyed.
    client.reference_clearext();
    test::settle();
    rig.destroy(strategy);
    EXPECT_EQ(client.heard.back(), "close");
}

TEST(Proxy, AfterARefusalTakesNoFormatUntilItsQueueHasDrained) {
    const zel::testing::LogCapture log;
    // Declared before the proxy, so they outlive it; the blocked call refers to them.
    std::latch running(1), released(1);
    impl::PixCompProxy proxy("pix");
    proxy.setLimit(1);
    // Holds up the engine's thread, so that nothing leaves the queue while the limit is tried out.
    // Waiting for `running` makes sure that the call has begun and no longer stands in the queue.
    proxy.call([&](auto&) {
        running.count_down();
        released.wait();
    });
    running.wait();

    auto first = proxy.process({.number = 1}, nullptr);
    EXPECT_FALSE(proxy.process({.number = 2}, nullptr).valid());
    // A higher limit alone does not end the refusal: format 3 is turned away too, as format 1 is
    // still queued.
    proxy.setLimit(5);
    EXPECT_FALSE(proxy.process({.number = 3}, nullptr).valid());
    // A call is still accepted while formats are refused. Its exception comes out of its own
    // future and does not stop the engine's thread.
    auto failing = proxy.call([](impl::PixCompImpl& engine) { engine.resize(-1, 0); });
    released.count_down();

    EXPECT_EQ(first.get().Result.Format, 1);
    // Also shows that the queue has drained, as this call was the last one in it. Only then can
    // format 4 be accepted.
    EXPECT_THROW(failing.get(), std::invalid_argument);
    EXPECT_EQ(proxy.process({.number = 4}, nullptr).get().Result.Format, 4);
}

} // namespace
} // namespace zel::ipm::inspection::pixcomp
