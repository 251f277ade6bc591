/*
 * Runs a whole format buffer with a test producer, two readers in the same process and clients of
 * the remote port, and checks who hears of a format, who holds it and when its window is free
 * again. The fixture connects the local readers before it starts the buffer. Its publish() sends a
 * format from a separate thread and then lets the main loop settle, so the callbacks have run
 * before a test looks at the results.
 */
#include "zel/src/ipm/formatbuffer/testing/producer.hpp"

#include <gmock/gmock.h>

namespace zel {
namespace {

using namespace iipmbuffer;
using testing::answer;
using ::testing::ElementsAre;
using vorn::Lpnt;
using vorn::Lrect;

/// Marks the corner in which the sections are taken: blue is the column, green the line.
void paintRamp(const boost::gil::bgr8_view_t& view) {
    // The coordinates stay below 200 and so fit into a byte, which lets a test read the source
    // position from a colour.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            view(x, y) = boost::gil::bgr8_pixel_t(x, y, 7);
}

struct RemoteReader : Client {
    RemoteReader() : Client({.cbBuffer = [this](const vorn::Mrcrd& info) { last = info; }}) {
        // For the fixture's own client this runs before the buffer is started, because members are
        // constructed before the constructor's body.
        attach("buffer");
        test::settle();
    }

    int release(uint32_t id) {
        vorn::Mrcrd rows(rdfFree());
        rows.append().set(Free::Id, id);
        return answer(*this, free(rows));
    }

    vorn::Mrcrd last;
};

// Joins whenever the port opens and frees each format within the callback, so it keeps no window
// in use after that.
struct LocalReader final : IFormatDataCallb {
    void cbOpen(const FormatDataSvrPort&) override { port.join(); }
    void cbClose(const FormatDataSvrPort&) override { port.abort(); }
    void cbBuffer(uint32_t id, FormatInfo::quality_) override {
        heard.push_back(id);
        port.free(id);
        // Throws only after the free, so a window that stayed in use could not be blamed on this
        // reader's hold.
        if (failing)
            throw ZelException("reader fails");
    }

    FormatDataCltPort port{this};
    std::vector<uint32_t> heard;
    bool failing = false;
};

vorn::Mrcrd sections(std::initializer_list<std::pair<Lrect, Lpnt>> wanted) {
    vorn::Mrcrd rows(rdfImageQry());
    // append() is evaluated before size(), so the ids count from 1.
    for (const auto& [section, size] : wanted)
        rows.append().set(ImageQry::Id, rows.size()).set(ImageQry::Section, section).set(ImageQry::Imgsize, size);
    return rows;
}

class FormatBufferTest : public ::testing::Test {
protected:
    FormatBufferTest() {
        first.port.connect(producer.buffer.mFormatDataSvrPort);
        second.port.connect(producer.buffer.mFormatDataSvrPort);
        // A format of 660.0 has 3000 lines here, so 30000 buffered lines make a pool of ten
        // windows.
        rig.start(producer.buffer, {{"spIpmBuffer", "buffer"},
                                    {"BufferedLines", 30000u},
                                    {"FormatLength", 660.0},
                                    {"IpmId", "ipm0"},
                                    {"IpmMapping", testing::oneChannel()}});
    }

    uint32_t publish(FormatInfo info = {}) {
        // The thread is joined before settle(), so the format is already queued when the main loop
        // runs.
        std::jthread([&] { producer.publish(paintRamp, info); }).join();
        test::settle();
        return producer.lastId;
    }

    int commit(const frmw::ZelAttributes& change) { return rig.commit(producer.buffer, change); }

    testing::Rig rig;
    testing::FormatProducer producer{rig};
    LocalReader first, second;
    RemoteReader remote;
};

TEST_F(FormatBufferTest, AFormatStaysUntilItsLastHolderHasFreedIt) {
    EXPECT_EQ(remote.getSize(), 10);
    EXPECT_EQ(remote.getImageSize(), (Lpnt{1887, 3000}));
    RemoteReader other;
    answer(remote, remote.join());
    answer(other, other.join());

    // With ten windows, 25 rounds work only if windows are reused; a leak would show as quality 0
    // from round 11 at the latest.
    for (uint32_t round = 1; round <= 25; ++round) {
        const bool trained = round > 3;
        const uint32_t id = publish({.lrnEnable = trained, .ispEnable = trained, .algQuality = 0.5});
        EXPECT_EQ(remote.last.get(0, Info::Id), round);
        EXPECT_EQ(remote.last.get(0, Info::Quality), 2);
        EXPECT_EQ(remote.last.get(0, Info::AlgMode), trained ? 3 : 0);
        remote.release(id);
        // The second release must not count against the other client, so the query below still
        // finds the format.
        remote.release(id);
        EXPECT_EQ(answer(remote, remote.info_query(id)), 0);
        EXPECT_EQ(remote.info_query_readres(), other.last);
        other.release(id);
        EXPECT_EQ(answer(remote, remote.info_query(id)), -1);
    }
}

TEST_F(FormatBufferTest, AFailingReaderKeepsTheFormatFromNobodyAndLeaksNoWindow) {
    first.failing = true;
    answer(remote, remote.join());
    remote.release(publish());
    // Without a painter no window is requested, and format 2 goes out with quality 0.
    producer.publish(nullptr);
    test::settle();
    EXPECT_THAT(second.heard, ElementsAre(1, 2));
    EXPECT_EQ(remote.last.get(0, Info::Id), 2);
    EXPECT_EQ(remote.last.get(0, Info::Quality), 0);
    // Format 1 is gone although a reader threw, which shows that the buffer released its own hold
    // too.
    EXPECT_EQ(answer(remote, remote.info_query(1)), -1);
}

TEST_F(FormatBufferTest, SectionsAreScaledAndBadOnesComeBackEmpty) {
    answer(remote, remote.join());
    const uint32_t id = publish();
    // In order: a plain section, the same with swapped corners, one that sticks out at the top
    // left, one that begins just past the last column, an invalid size and a size too large to
    // make.
    const auto wanted = sections({{{20, 30, 120, 80}, {50, 50}},
                                  {{120, 80, 20, 30}, {50, 50}},
                                  {{-10, -10, 10, 10}, {20, 10}},
                                  {{1887, 0, 1900, 10}, {50, 50}},
                                  {{0, 0, 10, 10}, {0, -4}},
                                  {{0, 0, 10, 10}, {2'000'000'000, 2'000'000'000}}});
    RemoteReader other;
    // The second query is sent before the first is answered, so the buffer has to serve both
    // although it scales one at a time.
    remote.image_query(id, wanted);
    EXPECT_EQ(answer(other, other.image_query(id, wanted)), 0);
    const vorn::Mrcrd result = remote.image_query_readres();
    EXPECT_EQ(result, other.image_query_readres());

    EXPECT_EQ(result.column(ImageRes::Id), wanted.column(ImageQry::Id));
    // The first section is 100 by 50 for an image of 50 by 50, which gives 0.5 and 1, and the
    // larger counts. The third is cut to 10 by 10 for 20 by 10, which gives 2.
    EXPECT_THAT(result.column(ImageRes::Scale), ElementsAre(1, 1, 2, 0, 0, 0));
    const auto images = result.column(ImageRes::Image);
    EXPECT_EQ(images[0], images[1]);
    EXPECT_NEAR(images[0].pixel(10, 10).blue, 40.5, 0.5);
    EXPECT_EQ(images[0].pixel(10, 10).green, 40);
    EXPECT_TRUE(images[3].empty() && images[4].empty() && images[5].empty());

    // The other client never joined, so this was the last hold. The query is still answered with
    // 0, but its image is grey.
    remote.release(id);
    EXPECT_EQ(answer(remote, remote.image_query(id, wanted)), 0);
    EXPECT_EQ(remote.image_query_readres().get(0, ImageRes::Scale), 0);
    EXPECT_EQ(remote.image_query_readres().get(0, ImageRes::Image).pixel(49, 49), (vorn::rgb24{128, 128, 128}));
}

TEST_F(FormatBufferTest, AClientThatNeverFreesStarvesThePoolUntilReclaimedOrGone) {
    auto hoarder = std::make_unique<RemoteReader>();
    answer(*hoarder, hoarder->join());
    answer(remote, remote.join());
    const auto qualities = [&](int count) {
        std::string seen;
        while (count-- > 0) {
            // This client frees each format at once, which leaves the hoarder as the only holder.
            remote.release(publish());
            seen += std::to_string(remote.last.get(0, Info::Quality));
        }
        return seen;
    };
    // The hoarder's first ten formats fill the pool and the next ten find no window. Then the ten
    // old ones are reclaimed, ten more fit, and the 31st finds the pool full again.
    EXPECT_EQ(qualities(31), "2222222222"
                             "0000000000"
                             "2222222222"
                             "0");
    EXPECT_EQ(rig.log.count("WARNING:\tFormatContainer::garbageCollector  formatId="), 10);
    // Destroying the client drops its holds. Twelve formats, two more than the pool has windows,
    // then all get an image.
    hoarder.reset();
    test::settle();
    EXPECT_EQ(qualities(12), "222222222222");
}

TEST_F(FormatBufferTest, ANewGeometryReopensThePortsAndForgetsTheClients) {
    answer(remote, remote.join());
    remote.image_query(publish(), sections({{{0, 0, 1000, 1000}, {2000, 2000}}}));
    // Delivers the query without waiting for its answer, so the change of geometry can meet a
    // scaling pass under way.
    vorn::loop().dispatchPending();
    EXPECT_EQ(commit({{"FormatLength", 440.0}}), 0);
    // 440 instead of 660 shortens the format from 3000 to 2000 lines, and 30000 lines then hold 15
    // windows.
    EXPECT_EQ(remote.getImageSize(), (Lpnt{1887, 2000}));
    EXPECT_EQ(remote.getSize(), 15);
    publish();
    // The client has not joined again since the ports reopened, so it does not hear of format 2
    // and still shows 1.
    EXPECT_EQ(remote.last.get(0, Info::Id), 1);

    // 512 more columns widen the image from 1887 to 2399.
    EXPECT_EQ(commit({{"IpmMapping", testing::oneChannel(2559)}}), 0);
    EXPECT_EQ(remote.getImageSize(), (Lpnt{2399, 2000}));
    answer(remote, remote.join());
    rig.log.clear();
    EXPECT_EQ(commit({{"YDir", int16_t{-1}}}), 0);
    EXPECT_TRUE(rig.log.contains("formatbuffer.cbAttributes() still fault"));
    publish();
    EXPECT_EQ(remote.last.get(0, Info::Id), 3) << "the same size changes nothing";
}

TEST_F(FormatBufferTest, ACorrectedConfigurationMakesAFaultyBufferReadyAgain) {
    // Each pair holds a fault and its correction: one line too few for a single window, a format
    // shorter than one line, an id that the mapping lacks, and an empty mapping. The corrections
    // stay in force, so from the first one on the pool has one window.
    const std::pair<frmw::ZelAttributes, frmw::ZelAttributes> faults[] = {
        {{{"BufferedLines", 2999u}}, {{"BufferedLines", 3000u}}},
        {{{"FormatLength", 0.1}}, {{"FormatLength", 660.0}}},
        {{{"IpmId", "ipm9"}}, {{"IpmId", "ipm0"}}},
        {{{"IpmMapping", vorn::Mrcrd{}}}, {{"IpmMapping", testing::oneChannel()}}},
    };
    for (const auto& [fault, correction] : faults) {
        EXPECT_EQ(commit(fault), 0);
        EXPECT_FALSE(remote.isopen() || producer.port.isOpen() || first.port.isOpen()) << fault;
        EXPECT_EQ(commit(correction), 0);
        EXPECT_TRUE(remote.isopen() && producer.port.isOpen() && first.port.isOpen()) << fault;
    }
    // These values are refused by the commit itself, while the faults above are accepted and close
    // the ports.
    EXPECT_EQ(commit({{"BufferedLines", 0u}}), -1);
    EXPECT_EQ(commit({{"Rotate", int16_t{90}}}), -1);
}

} // namespace
} // namespace zel
