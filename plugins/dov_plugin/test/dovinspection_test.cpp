/*
 * Plays a client and the image source around the real inspection server, and checks what the
 * client hears and what ends up in its work record. A request is answered with a status first; the
 * job then goes on with the grab or a test bitmap, the engine and the results in the record, and
 * ends in ready or fault. Learning progress travels with the client, which hands its last
 * reference back in the next request. The fixture decides through answerGrab and the script
 * whether an image comes, waits or fails. Tests that step in while the engine runs send with ask,
 * since live and finish let the work run out first.
 */
#include "ifaces/dov_ifc/idovinspection.hpp"
#include "ifaces/vistral_ifc/iimgcpt.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/values/bmp.hpp"
#include "platform/vorn/values/image_ops.hpp"
#include "plugins/dov_plugin/engine/inspection_engine.hpp"
#include "plugins/dov_plugin/engine/testing/pictures.hpp"

#include <gmock/gmock.h>

#include <filesystem>
#include <random>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using vorn::image;
using vorn::Lpnt;
using vorn::Str;

using dovtesting::shifted;

// Noise of one seed is the same print each time, so a test learns from seed 5 and takes another
// seed for a print that cannot align.
image noise(int32_t width = 320, int32_t height = 240, uint32_t seed = 5) {
    return dovtesting::noise(width, height, seed);
}

/// A client of the inspection server as the sequencer is: it registers a work record and logs what it hears.
struct Inspector {
    // The record is registered here because an inspection is refused for a client without one.
    // Clearing the log last lets a test compare it from an empty start.
    Inspector() {
        port.attach("inspection");
        test::settle();
        port.register_(&work);
        test::settle();
        log.clear();
    }

    /// Sends and waits for the answer, but not for the job.
    int16_t ask(const std::function<int()>& send) {
        // Without the reset, the answer to an earlier request would end the wait below at once.
        answer.reset();
        // A negative return means that the request did not go out, so no answer is awaited. The
        // value -100 keeps this case apart from the server's own refusal, -1.
        if (send() < 0)
            return -100;
        EXPECT_TRUE(test::runUntil([&] { return answer.has_value(); }));
        return answer.value_or(-100);
    }

    /// Asks, then lets the job run to its end.
    int16_t finish(const std::function<int()>& send) {
        // The status says only whether the request was taken; how the job ended is read from the
        // log and the record after settling.
        const int16_t status = ask(send);
        test::settle();
        return status;
    }

    // Passes the reference of the last job back in, so repeated calls go on learning: a record at
    // RefActSize 1 comes back with 2. A job whose grab is left open is still pending when this
    // returns.
    int16_t live(const Str& source = "cam1") {
        return finish([&] { return port.live_inspect(source, work.Reference, dovresultmeasure{}); });
    }

    // Empties the log as it reads it, so the next check sees only what came since.
    vorn::Mstr take() { return std::exchange(log, {}); }

    // The server writes into this record while the engine runs, not just at the end; several tests
    // watch it to find the middle of a job.
    idovinspection::Work work;
    std::optional<int16_t> answer;
    vorn::Mstr log;
    // The callbacks write to answer and log through this. The port stands last so that it is
    // destroyed before the members they use.
    idovinspection::Client port{{.cbRespond = [this](int16_t status) { answer = status; },
                                 .cbReady = [this] { log.push_back("ready"); },
                                 .cbFault = [this] { log.push_back("fault"); }},
                                vorn::Delivery::MainLoop};
};

struct Dovinspection : testing::Test {
    // The extra text is appended after the last key, so plain keys in it belong to the inspection
    // section.
    explicit Dovinspection(std::string_view extra = {}) {
        test::serveAt(grabber, "grab");
        host.configure(Str(R"(modules = ["dov_plugin"]
            [dovinspection.inspection]
            InspectionPort = "inspection"
            GrabPort = [["cam1", "grab"]]
            )") + Str(extra));
    }

    // Members are destroyed in reverse order: the host with the server under test goes first,
    // while the grabber, the picture and the script that serve it still exist.
    test::Script script;
    image picture = noise();
    // When false, a grab is accepted but stays open until the test sends the image itself through
    // grabber.cbDone.
    bool answerGrab = true;
    iimgcpt::Server grabber{{.grab =
                                 [this](const vorn::cltpctxt& client) {
                                     // Serving through the script records the call and lets a test
                                     // refuse it by name. The picture is read at the time of the
                                     // grab, so a test changes the next image by assigning to it.
                                     script.serve(client, "grab", {});
                                     if (answerGrab)
                                         grabber.cbDone(client.context(), picture);
                                 },
                             .grab_cancel = script.handler("grab_cancel")}};
    test::Host host;
};

// The first five images build the reference and the mode stays at learning; the sixth is measured
// against it. The fifth also trims the reference, from 250 by 170 to 248 by 168, and the label and
// error images later have that trimmed size.
TEST_F(Dovinspection, LearnsFiveLiveImagesAndInspectsTheSixth) {
    Inspector client;
    for (int32_t i = 1; i <= 5; ++i) {
        ASSERT_EQ(client.live(), 0);
        EXPECT_THAT(client.take(), ElementsAre("ready"));
        EXPECT_EQ(client.work.Measure.Mode, DOVMode::DOV_MOD_LRN);
        EXPECT_EQ(client.work.Reference.RefActSize, i);
        EXPECT_EQ(client.work.Reference.RefMax.size(), i < 5 ? (Lpnt{250, 170}) : (Lpnt{248, 168}));
    }
    EXPECT_EQ(client.work.Reference.RefMaster.size(), (Lpnt{248, 168}));
    EXPECT_EQ(client.work.Reference.CorChn, 3);
    // One grab for each of the five learning images.
    EXPECT_EQ(script.take().size(), 5u);

    // The same print moved by 5 and -3 must be found at exactly that offset, with full quality and
    // rating, since nothing but its position changed.
    picture = shifted(picture, {5, -3});
    ASSERT_EQ(client.live(), 0);
    EXPECT_THAT(client.take(), ElementsAre("ready"));
    const dovresultmeasure& measure = client.work.Measure;
    EXPECT_EQ(measure.Mode, DOVMode::DOV_MOD_ISP);
    EXPECT_EQ(measure.Correlation, (vorn::Dpnt{5, -3}));
    EXPECT_DOUBLE_EQ(measure.CorrQuality, 1.0);
    EXPECT_DOUBLE_EQ(measure.Rating, 1.0);
    EXPECT_EQ(measure.LabelImg.size(), (Lpnt{248, 168}));
    EXPECT_EQ(measure.ErrorImg.size(), (Lpnt{248, 168}));
}

/// The trace lines that tell of a learning image left out, and the quality that each names.
std::vector<double> unalignedLearning(const vorn::Mstr& traces, std::string_view sizes) {
    // Returns one quality for each matching line, so the size of the result also counts the images
    // left out.
    std::vector<double> qualities;
    constexpr std::string_view said = "learning image not aligned to the reference, learning does not go on with it: ";
    for (const Str& line : traces) {
        const auto at = line.find(said);
        if (at == Str::npos)
            continue;
        EXPECT_THAT(line, HasSubstr(Str(said) + Str(sizes) + " quality="));
        // The 8 skips the length of "quality=", and stod stops at the first character that is not
        // part of the number.
        qualities.push_back(std::stod(line.substr(line.find("quality=") + 8)));
    }
    return qualities;
}

TEST_F(Dovinspection, ALearningImageThatDoesNotAlignIsLeftOutAndTheTraceSaysSo) {
    Inspector client;
    const image print = picture;
    ASSERT_EQ(client.live(), 0);
    ASSERT_EQ(client.work.Reference.RefActSize, 1);
    client.take();
    // Taking the traces here also empties them, so the counts below start after the first, good
    // image.
    EXPECT_THAT(unalignedLearning(host.takeTraces(), ""), IsEmpty());

    picture = noise(320, 240, 6); // something else than the print learnt from
    // The second round proves that a rejected image leaves the reference as it was: again
    // RefActSize stays 1 and exactly one new line is traced.
    for (int32_t again = 0; again < 2; ++again) {
        ASSERT_EQ(client.live(), 0);
        EXPECT_THAT(client.take(), ElementsAre("ready"));
        EXPECT_EQ(client.work.Measure.Mode, DOVMode::DOV_MOD_NUL);
        EXPECT_EQ(client.work.Reference.RefActSize, 1);
        const std::vector<double> qualities = unalignedLearning(host.takeTraces(), "RefActSize=1 RefSize=5");
        ASSERT_EQ(qualities.size(), 1u);
        EXPECT_LE(qualities[0], 0.6); // not above MinCorr
    }

    // The print again: learning goes on where it stood, silently, and an inspected image that does not align is
    // no learning left out.
    picture = print;
    for (int32_t i = 2; i <= 5; ++i) {
        ASSERT_EQ(client.live(), 0);
        EXPECT_EQ(client.work.Reference.RefActSize, i);
    }
    // The reference is complete now, so the foreign print is inspected, not learnt: the mode still
    // tells of no result, but no learning line may appear.
    picture = noise(320, 240, 6);
    ASSERT_EQ(client.live(), 0);
    EXPECT_EQ(client.work.Measure.Mode, DOVMode::DOV_MOD_NUL);
    EXPECT_THAT(unalignedLearning(host.takeTraces(), ""), IsEmpty());
}

TEST_F(Dovinspection, RefusesWhatItCannotServeAndChangesNothing) {
    Inspector client;
    EXPECT_EQ(client.live("cam9"), -1);
    // Nothing learnt yet: an image of its own cannot start a reference.
    EXPECT_EQ(client.finish([&] { return client.port.image_learn(picture, dovreference{}); }), -1);
    EXPECT_EQ(client.finish([&] { return client.port.image_inspect(picture, dovreference{}, dovresultmeasure{}); }),
              -1);
    EXPECT_THAT(client.take(), IsEmpty());
    // None of the three refusals may have touched the record, which still equals a fresh one.
    EXPECT_EQ(client.work.Reference, dovreference{});

    Inspector unregistered;
    ASSERT_EQ(unregistered.finish([&] { return unregistered.port.unregister(); }), 0);
    EXPECT_EQ(unregistered.live(), -1);
    idovinspection::Work other;
    // While one record is registered a different one is refused, but registering the same record
    // again is accepted.
    EXPECT_EQ(client.finish([&] { return client.port.register_(&other); }), -1);
    EXPECT_EQ(client.finish([&] { return client.port.register_(&client.work); }), 0);
}

TEST_F(Dovinspection, LearnsOneMoreImageIntoACompleteReference) {
    Inspector client;
    for (int32_t i = 0; i < 5; ++i)
        ASSERT_EQ(client.live(), 0);
    // A copy is passed in, because the record itself is written while the job runs. Learning into
    // a full reference raises the target along with the count, from 5 of 5 to 6 of 6.
    const dovreference complete = client.work.Reference;
    ASSERT_EQ(complete.RefActSize, 5);
    ASSERT_EQ(client.finish([&] { return client.port.image_learn(picture, complete); }), 0);
    EXPECT_EQ(client.work.Reference.RefActSize, 6);
    EXPECT_EQ(client.work.Reference.RefSize, 6);
    EXPECT_EQ(client.work.Measure.Mode, DOVMode::DOV_MOD_LRN);
    EXPECT_THAT(client.take(), ElementsAre("ready", "ready", "ready", "ready", "ready", "ready"));
}

TEST_F(Dovinspection, ServesOneClientAtATime) {
    Inspector first, second;
    answerGrab = false;
    ASSERT_EQ(first.live(), 0); // waits for its image
    EXPECT_EQ(second.live(), -1);
    grabber.cbDone(grabber.clients().front(), picture);
    // CorPos leaves its default while the engine is at work, which shows that the job is past the
    // grab but not at its end.
    ASSERT_TRUE(test::runUntil([&] { return first.work.Reference.CorPos != Lpnt{}; }));
    // Sent with ask, since settling here would let the first job end before the refusal is
    // checked. The second client is thus refused in both phases, during the grab and during the
    // engine.
    EXPECT_EQ(second.ask([&] { return second.port.live_inspect("cam1", dovreference{}, dovresultmeasure{}); }), -1);
    test::settle();
    EXPECT_THAT(first.take(), ElementsAre("ready"));
    EXPECT_THAT(second.take(), IsEmpty());
    answerGrab = true;
    EXPECT_EQ(second.live(), 0);
    EXPECT_THAT(second.take(), ElementsAre("ready"));
}

TEST_F(Dovinspection, ACancelDuringTheEngineIsAnsweredAtOnceAndNoReadyFollows) {
    Inspector client;
    ASSERT_EQ(client.ask([&] { return client.port.live_inspect("cam1", dovreference{}, dovresultmeasure{}); }), 0);
    ASSERT_TRUE(test::runUntil([&] { return client.work.Reference.CorPos != Lpnt{}; }));
    EXPECT_EQ(client.finish([&] { return client.port.cancel(); }), 0);
    EXPECT_THAT(client.take(), IsEmpty());
    // The cancel must also free the server, so the same client can start a new job.
    EXPECT_EQ(client.live(), 0);
    EXPECT_THAT(client.take(), ElementsAre("ready"));
}

TEST_F(Dovinspection, ACancelWhileTheGrabWaitsIsAnsweredWhenTheGrabIsCancelled) {
    Inspector client;
    answerGrab = false;
    script.hold("grab_cancel");
    ASSERT_EQ(client.live(), 0);
    // The answer to live is still stored and would make the check for a missing answer fail.
    client.answer.reset();
    // Called directly and not through ask, which would wait for an answer that is held back until
    // the grab's own cancel is released.
    ASSERT_EQ(client.port.cancel(), 0);
    EXPECT_THAT(script.take(), ElementsAre("grab", "grab_cancel"));
    EXPECT_FALSE(client.answer);
    script.release("grab_cancel");
    EXPECT_EQ(client.answer, 0);
    EXPECT_THAT(client.take(), IsEmpty());
}

TEST_F(Dovinspection, AFailedGrabIsAFault) {
    Inspector client;
    script.refuse("grab");
    // The grab is refused, so no image may be sent after it. The request itself was already
    // accepted with 0; the failure reaches the client later as a fault.
    answerGrab = false;
    ASSERT_EQ(client.live(), 0);
    EXPECT_THAT(client.take(), ElementsAre("fault"));
    script.refuse("grab", false);
    answerGrab = true;
    ASSERT_EQ(client.live(), 0);
    EXPECT_THAT(client.take(), ElementsAre("ready"));
}

TEST_F(Dovinspection, TheDetachOfTheServedClientStopsTheEngine) {
    auto client = std::make_unique<Inspector>();
    ASSERT_EQ(client->ask([&] { return client->port.live_inspect("cam1", dovreference{}, dovresultmeasure{}); }), 0);
    // Destroying the client in the middle of its job also destroys the record that the engine was
    // writing to, so the server must drop the job before the next client is served.
    client.reset();
    test::settle();
    Inspector next;
    EXPECT_EQ(next.live(), 0);
    EXPECT_THAT(next.take(), ElementsAre("ready"));
    // The count of 1 shows that the new client starts its own reference.
    EXPECT_EQ(next.work.Reference.RefActSize, 1);
}

TEST_F(Dovinspection, AServedClientThatUnregistersHearsTheEndOfItsJobAndTheNextIsServed) {
    // Unregistering is tried in both phases of a job: with the engine under way, and with the grab
    // still open, where the image is delivered only afterwards. In both the client still hears
    // ready.
    for (const bool waitsForTheImage : {false, true}) {
        Inspector client, next;
        answerGrab = !waitsForTheImage;
        ASSERT_EQ(client.ask([&] { return client.port.live_inspect("cam1", dovreference{}, dovresultmeasure{}); }), 0);
        if (!waitsForTheImage) { // the engine is under way
            ASSERT_TRUE(test::runUntil([&] { return client.work.Reference.CorPos != Lpnt{}; }));
        }
        ASSERT_EQ(client.finish([&] { return client.port.unregister(); }), 0);
        if (waitsForTheImage)
            grabber.cbDone(grabber.clients().front(), picture);
        test::settle();
        EXPECT_THAT(client.take(), ElementsAre("ready")) << waitsForTheImage;
        answerGrab = true;
        EXPECT_EQ(next.live(), 0) << waitsForTheImage;
        EXPECT_THAT(next.take(), ElementsAre("ready")) << waitsForTheImage;
    }
}

TEST_F(Dovinspection, DebugImagesWithoutAFolderAreAResourceFault) {
    Inspector client;
    ASSERT_EQ(client.ask([&] { return client.port.live_inspect("cam1", dovreference{}, dovresultmeasure{}); }), 0);
    ASSERT_TRUE(host.update("inspection", {{"outputImages", true}}));
    EXPECT_EQ(host.state("inspection"), "stRscFault");
    EXPECT_EQ(client.work.Reference.RefActSize, 0); // the engine stopped writing into the record
    // The send itself fails; a request that went out without an answer would fail the expectation
    // inside ask.
    EXPECT_EQ(client.live(), -100);                 // the port is closed
    ASSERT_TRUE(host.update("inspection", {{"OutputFolder", Str("/tmp/dov")}}));
    EXPECT_EQ(host.state("inspection"), "stIdle");
    test::settle();
    // The job that the fault ended sends nothing; a new one is served as its own.
    EXPECT_THAT(client.take(), IsEmpty());
    EXPECT_EQ(client.live(), 0);
    EXPECT_THAT(client.take(), ElementsAre("ready"));
}

TEST_F(Dovinspection, ATestBitmapTakesThePlaceOfTheGrabAndAnUnreadableOneGivesNoResult) {
    const auto file = std::filesystem::temp_directory_path() / "dovinspection_test.bmp";
    ASSERT_TRUE(vorn::writeBmp(file, noise(200, 160)));
    Inspector client;
    ASSERT_TRUE(host.update("inspection", {{"TestBMP", file.string()}}));
    ASSERT_EQ(client.live(), 0);
    EXPECT_THAT(client.take(), ElementsAre("ready"));
    EXPECT_EQ(client.work.Measure.Mode, DOVMode::DOV_MOD_LRN);
    EXPECT_THAT(script.take(), IsEmpty());

    // An unreadable file is no fault: the job ends with ready, and only the mode tells that there
    // is no result.
    ASSERT_TRUE(host.update("inspection", {{"TestBMP", (file.string() + ".missing")}}));
    ASSERT_EQ(client.live(), 0);
    EXPECT_THAT(client.take(), ElementsAre("ready"));
    EXPECT_EQ(client.work.Measure.Mode, DOVMode::DOV_MOD_NUL);
    std::filesystem::remove(file);
}

} // namespace
