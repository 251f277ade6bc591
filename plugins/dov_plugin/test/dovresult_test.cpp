/*
 * Checks how inspection results are graded, counted, listed and kept in an album. The fixture
 * plays the store behind the album and attaches three clients: one sends results, one reads the
 * counts and the list, one follows the album. A test sends a result, gets its status back, and
 * then reads the traces from the panel texts, the queries, the callbacks and the calls noted by
 * the script. The callbacks are delivered on the main loop, so a call has to be followed by a
 * settle before its effect can be read.
 */
#include "ifaces/dov_ifc/idovresult.hpp"
#include "ifaces/dov_ifc/iimagealbum.hpp"
#include "ifaces/vistral_ifc/idatamap.hpp"
#include "ifaces/vistral_ifc/iimagesvr.hpp"
#include "platform/vorn/interfaces/iresult.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/values/image_ops.hpp"
#include "plugins/dov_plugin/tables.hpp"
#include "plugins/dov_plugin/test/config_sections.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using vorn::Drect;
using vorn::Mrcrd;
using vorn::Str;

/// An inspected result; a warning or error carries its two images.
dovresultmeasure inspected(double rating, Drect sheet = {0, 0, 40, 20}, int32_t posId = 7) {
    dovresultmeasure measure;
    // Mode 2 results are graded by their rating; the tests use Mode 1 for a learnt result and a
    // default measure for an empty one.
    measure.Mode = 2;
    measure.Rating = rating;
    measure.SheetRect = sheet;
    measure.PosId = posId;
    measure.SrcKey = "cam1";
    measure.Correlation = {1, 2};
    measure.ErrorImg = vorn::image(vorn::ImageKind::Bgr, 60, 40);
    vorn::fillPixels(measure.ErrorImg, measure.ErrorImg.rect(), vorn::rgb(9, 9, 9));
    // The label image has the same 60 by 40 size as the error image, with one patch labelled 1.
    measure.LabelImg = vorn::image(vorn::ImageKind::Grey, 60, 40);
    vorn::fillPixels(measure.LabelImg, {25, 15, 30, 20}, vorn::rgb(1, 1, 1));
    return measure;
}

// Members are destroyed in reverse order, so the host ends before the script, the store and the
// variables that the callbacks write to.
struct Dovresult : testing::Test {
    // The sizes go last into the configuration text so that a test can pass others. By default the
    // album holds 2 entries and the list 3 results.
    explicit Dovresult(std::string_view sizes = "AlbumSize = 2\nListSize = 3") {
        test::serveAt(store, "albumdata");
        host.configure(Str(R"(modules = ["dov_plugin"])" + resultSection + R"(
            OkValDspIf = "res.ok"
            WrnValDspIf = "res.wrn"
            ErrValDspIf = "res.err"
            XCorrDspIf = "res.x"
            YCorrDspIf = "res.y"
            CorrOkDspIf = "res.corr"
            )") + Str(sizes));
        // The settle after the attachments lets them complete before the album client registers.
        sender.attach("result");
        results.attach("result.results");
        albums.attach("result.album");
        test::settle();
        // The client is handed the table itself, so the tests read album directly after a change
        // without asking for it again.
        albums.register_(&album);
        test::settle();
        script.take();
    }

    // Sends one result and returns the status answered to it. The value -100 stands for no answer
    // once the loop is quiet, and so differs from the 0 of an accepted and the -1 of a refused
    // result.
    int16_t store_(const dovresultmeasure& measure) {
        answer.reset();
        // This 0 says only that the call went out; the status of the result arrives through
        // cbRespond.
        EXPECT_EQ(sender.store(measure), 0);
        test::settle();
        return answer.value_or(-100);
    }

    Str shown(const Str& address) { return panel.text(address).refresh().value(); }

    // The query only starts the request, and its counts are fetched with stats_query_readres after
    // the loop has settled. An empty rectangle asks for the running counts.
    iresult::stats_query_results stats(Drect rect) {
        EXPECT_EQ(results.stats_query(rect), 0);
        test::settle();
        return results.stats_query_readres();
    }

    test::Script script;
    idatamap::Server store{{.store =
                                [this](const vorn::cltpctxt& client, const Mrcrd& rows) {
                                    // Puts the key of the stored row into the script, as in "store
                                    // 0", so that the order of writing and erasing can be checked.
                                    // A call without rows would show as -1.
                                    script.serve(client, "store", {},
                                                 rows.size() ? rows.get(0, tables::AlbumData::KeyId) : -1);
                                },
                            .erase = script.handler("erase"),
                            .eraseAll = script.handler("eraseAll")}};
    std::optional<int16_t> answer;
    idovresult::Client sender{{.cbRespond = [this](int16_t status) { answer = status; }}, vorn::Delivery::MainLoop};
    int modes = 0;
    int albumChanges = 0;
    vorn::Mstr details;
    iresult::Client results{
        {.cbMode = [this](int16_t) { ++modes; },
         .cbDetail =
             [this](const Mrcrd& rows) { details.push_back(std::to_string(rows.get(0, iresult::Detail::PosId))); }},
        vorn::Delivery::MainLoop};
    Mrcrd album;
    iimagealbum::Client albums{{.cbAlbumChange = [this] { ++albumChanges; }}, vorn::Delivery::MainLoop};
    test::Host host;
    test::Operator panel;
};

// With room for 2 entries, the third warning pushes out the oldest: entry 0 is erased before entry
// 2 is stored, and the album then reads 2, 1, newest first. The counts are not bound by the album
// size and reach 3.
TEST_F(Dovresult, KeepsTheNewestWarningsInTheAlbumAndErasesWhatFallsOut) {
    EXPECT_THAT(script.take(), IsEmpty()); // the store was cleared at the start
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(store_(inspected(0.7)), 0);
        EXPECT_EQ(albumChanges, i + 1);
    }
    EXPECT_THAT(script.take(), ElementsAre("store 0", "store 1", "erase 0", "store 2"));
    ASSERT_EQ(album.size(), 2u);
    EXPECT_EQ(album.get(0, tables::ImageAlbum::Pict), 2);
    EXPECT_EQ(album.get(1, tables::ImageAlbum::Pict), 1);
    EXPECT_EQ(album.get(0, tables::ImageAlbum::Status), 1);
    EXPECT_EQ(album.get(0, tables::ImageAlbum::Thumbnail).size(), (vorn::Lpnt{100, 75}));
    EXPECT_EQ(shown("res.wrn"), "3");
    EXPECT_EQ(shown("res.ok"), "0");
    const auto counts = stats({});
    EXPECT_EQ(std::tie(counts.ok, counts.wrn, counts.err, counts.lrn), std::make_tuple(0, 3, 0, 0));
    // Three results of the same mode bring a single mode callback.
    EXPECT_EQ(modes, 1);
}

// A rating of 0.5 is an error, 0.9 still a warning and 0.95 is OK, while Mode 1 raises the
// learning count. Five results go in but the four counts add up to 4, because the empty one is not
// counted.
TEST_F(Dovresult, GradesByTheTolerancesAndCountsLearningButNoEmptyResult) {
    dovresultmeasure learnt;
    learnt.Mode = 1;
    dovresultmeasure nothing;
    for (const dovresultmeasure& measure : {inspected(0.5), inspected(0.9), inspected(0.95), learnt, nothing})
        ASSERT_EQ(store_(measure), 0);
    EXPECT_EQ(shown("res.err"), "1");
    EXPECT_EQ(shown("res.wrn"), "1");
    EXPECT_EQ(shown("res.ok"), "1");
    const auto counts = stats({});
    EXPECT_EQ(std::tie(counts.ok, counts.wrn, counts.err, counts.lrn), std::make_tuple(1, 1, 1, 1));
    // The mode is that of the empty result, which was stored last, although it was not counted.
    EXPECT_EQ(results.getMode(), 0);
    // Newest first again: the 0.9 warning with status 1 stands before the older 0.5 error with
    // status 2.
    EXPECT_EQ(album.get(0, tables::ImageAlbum::Status), 1);
    EXPECT_EQ(album.get(1, tables::ImageAlbum::Status), 2);
}

// A correlation of {5, -3} is shown as 5 and 3, so only y changes its sign. The empty result
// afterwards replaces the display with 0 and NOK instead of leaving the old values.
TEST_F(Dovresult, ShowsTheLastCorrelationWithItsYTurned) {
    dovresultmeasure shifted = inspected(0.95);
    shifted.Correlation = {5, -3};
    ASSERT_EQ(store_(shifted), 0);
    EXPECT_EQ(shown("res.x"), "5");
    EXPECT_EQ(shown("res.y"), "3");
    EXPECT_EQ(shown("res.corr"), "OK");
    ASSERT_EQ(store_(dovresultmeasure{}), 0);
    EXPECT_EQ(shown("res.x"), "0");
    EXPECT_EQ(shown("res.corr"), "NOK");
}

// The ratings run from 0.91 to 0.95 and the rectangles start at 100, 200 and so on to 500. With a
// list of 3, the results from i = 3 to 5 remain.
TEST_F(Dovresult, ListsTheLatestResultsAndAnswersQueriesOnThem) {
    for (int i = 1; i <= 5; ++i)
        ASSERT_EQ(store_(inspected(0.9 + i / 100.0, {i * 100.0, 0, i * 100.0 + 40, 20})), 0);
    const auto newest = results.getResult();
    ASSERT_TRUE(newest);
    EXPECT_DOUBLE_EQ(newest->Value, 0.95);
    EXPECT_EQ(newest->Rect, (Drect{500, 0, 540, 20}));

    vorn::Mrcrd rows(iresult::rdfRes());
    for (int i = 0; i < 10; ++i)
        rows.append();
    // The table goes in with ten rows and comes back with the three listed results, newest first:
    // 0.95, 0.94, 0.93.
    ASSERT_EQ(results.results_query({0, 0, 10000, 20}, &rows), 0);
    test::settle();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_DOUBLE_EQ(rows.get(0, iresult::Res::Res), 0.95);
    EXPECT_DOUBLE_EQ(rows.get(2, iresult::Res::Res), 0.93);

    // One position's rectangle counts only the listed results there; the running counts keep all.
    const auto there = stats({400, 0, 440, 20});
    // Only the result of i = 4 lies at 400. The first two results have left the list, yet they are
    // still in the total of 5 below.
    EXPECT_EQ(std::tie(there.ok, there.wrn), std::make_tuple(1, 0));
    const auto all = stats({});
    EXPECT_EQ(std::tie(all.ok, all.wrn), std::make_tuple(5, 0));
}

// Of the first two results only the warning at position 2 sends its details; 0.95 at position 1 is
// OK and sends none.
TEST_F(Dovresult, SendsTheDetailsOfWarningsToRegisteredClientsAndRefusesAWarningWithoutImages) {
    ASSERT_EQ(results.register_(), 0);
    test::settle();
    ASSERT_EQ(store_(inspected(0.95, {}, 1)), 0);
    ASSERT_EQ(store_(inspected(0.7, {}, 2)), 0);
    EXPECT_THAT(details, ElementsAre("2"));
    dovresultmeasure bare = inspected(0.7, {}, 3);
    bare.LabelImg.clear();
    bare.ErrorImg.clear();
    EXPECT_EQ(store_(bare), -1);
    EXPECT_EQ(shown("res.wrn"), "2"); // counted all the same
    // The refused result leaves no entry behind: the one in the album is that of position 2.
    EXPECT_EQ(album.size(), 1u);
}

// The first result is answered while its own entry is still held in the store, but the second gets
// no answer until that write has ended. The writes follow one another, so the two warnings take
// the separate numbers 0 and 1.
TEST_F(Dovresult, AWarningThatComesWhileAnEntryIsWrittenGetsItsOwnEntry) {
    script.hold("store");
    ASSERT_EQ(store_(inspected(0.7, {}, 1)), 0);
    // The answer to the first result is still in here and would hide that the second one is
    // waiting.
    answer.reset();
    ASSERT_EQ(sender.store(inspected(0.7, {}, 2)), 0);
    test::settle();
    EXPECT_FALSE(answer); // waits for the entry being written
    script.release("store");
    EXPECT_EQ(answer, 0);
    script.release("store");
    EXPECT_THAT(script.take(), ElementsAre("store 0", "store 1"));
    ASSERT_EQ(album.size(), 2u);
    EXPECT_EQ(album.get(0, tables::ImageAlbum::PosId), 2);
    EXPECT_EQ(albumChanges, 2);
}

// With AlbumSize at 2, a list length of 1 is refused and 2 is accepted, so the list may be as long
// as the album but not shorter.
TEST_F(Dovresult, AnAlbumSmallerThanTheListIsRefused) {
    EXPECT_FALSE(host.update("result", {{"ListSize", 1}}));
    EXPECT_TRUE(host.update("result", {{"ListSize", 2}}));
}

// A changed JobDataBase clears the store, the counts and the list of results. The numbering starts
// again too: the next warning becomes entry 0, not 1.
TEST_F(Dovresult, ANewJobClearsEverything) {
    ASSERT_EQ(store_(inspected(0.7)), 0);
    script.take();
    ASSERT_TRUE(host.update("result", {{"JobDataBase", Str("job2")}}));
    EXPECT_THAT(script.take(), ElementsAre("eraseAll"));
    EXPECT_EQ(shown("res.wrn"), "0");
    EXPECT_FALSE(results.getResult());
    ASSERT_EQ(store_(inspected(0.7)), 0);
    EXPECT_EQ(album.get(0, tables::ImageAlbum::Pict), 0);
}

} // namespace
