// The shared objects on their own, and the server half behind them.
#include "acquisition/testing/raw_client.hpp"
#include "acquisition/testing/scripted_server.hpp"
#include "platform/testing/files.hpp"
#include "platform/testing/unique.hpp"

#include <gmock/gmock.h>

namespace acq::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class SharedObjects : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_FALSE(anyObjectExists(channel)); }

    /// What a killed process leaves: an object that nobody uses.
    static void leaveBehind(const std::string& name, const std::vector<int32_t>& words) {
        test::writeFile("/dev/shm/" + name, {reinterpret_cast<const char*>(words.data()), words.size() * 4});
    }

    const std::string channel = test::uniqueName();
    const ObjectNames names{channel};
};

TEST_F(SharedObjects, MailboxKeepsTheLastRecordAndCountsTheWrites) {
    SharedMemSync writer(names.control, 8), reader(names.control, 8);
    writer.write(std::array{1, 2});
    writer.write(3);
    EXPECT_THROW(writer.write(std::array{4, 5, 6}), std::runtime_error);
    EXPECT_THROW((reader.read<std::array<int32_t, 3>>()), std::runtime_error);
    EXPECT_THAT(objectWords(names.control), ElementsAre(3, 2, 2));

    EXPECT_FALSE(reader.timedWait(0s));
    EXPECT_TRUE(reader.timedWait(1ms));
    EXPECT_TRUE(reader.timedWait(1ms));
    EXPECT_FALSE(reader.timedWait(1ms));
}

TEST_F(SharedObjects, LastAsLongAsTheirLastUser) {
    std::optional<SharedSemaphore> first(names.semaphore);
    SharedSemaphore second(names.semaphore);
    first.reset();
    SharedSemaphore third(names.semaphore);
    third.post();
    EXPECT_EQ(second.count(), 1u);
}

TEST_F(SharedObjects, LeftoversAreResizedResetAndMadePrivate) {
    leaveBehind(names.control, {7, 7, 7, 7, 7});
    leaveBehind(names.response, {});
    SharedMemSync control(names.control, 4), response(names.response, 4);
    EXPECT_THAT(objectWords(names.control), ElementsAre(7, 0));
    EXPECT_THAT(objectWords(names.response), ElementsAre(0, 0));
    using std::filesystem::perms;
    EXPECT_EQ(std::filesystem::status("/dev/shm/" + names.control).permissions(),
              perms::owner_read | perms::owner_write);
}

TEST_F(SharedObjects, LeftoverRingIsNotTakenForALivingServers) {
    leaveBehind(names.info, {1, 0, 0, 0, 0, 0});
    EXPECT_THROW(SharedRingBuf::open(names.info, 1), std::exception);
}

TEST_F(SharedObjects, ChannelNameCannotChangeThePath) {
    for (const std::string& suffix : {std::string("/../x"), std::string("\0x", 2)})
        EXPECT_THROW(SharedSemaphore(names.semaphore + suffix), std::exception);
}

TEST_F(SharedObjects, OpeningChecksHeaderAndRealSize) {
    const auto frames = SharedFrames::create(names.buffer, {4, 2, 3, 1});
    const auto ring = SharedRingBuf::create(names.info, 3);
    EXPECT_THAT(
        [&] {
            SharedFrames::open(names.buffer, {4, 2, 4, 1});
        },
        ::testing::ThrowsMessage<std::runtime_error>(HasSubstr("open failed. (different sizes)")));
    EXPECT_THROW(SharedRingBuf::open(names.info, 4), std::runtime_error);

    std::filesystem::resize_file("/dev/shm/" + names.buffer, 16);
    EXPECT_THROW(SharedFrames::open(names.buffer, {4, 2, 3, 1}), std::runtime_error);
}

TEST_F(SharedObjects, ReplacedBufferStaysReadableAndKnowsThatItIsOrphaned) {
    std::optional server = SharedFrames::create(names.buffer, {4, 2, 3, 1});
    std::optional client = SharedFrames::open(names.buffer, {4, 2, 3, 1});
    EXPECT_TRUE(client->serverAlive());
    server.reset();
    const auto successor = SharedFrames::create(names.buffer, {1, 1, 1, 0});
    EXPECT_FALSE(client->serverAlive());
    EXPECT_EQ(client->getView(3)(3, 1)[2], 0);
    client.reset();
    EXPECT_EQ(objectSize(names.buffer), 11u);
}

TEST_F(SharedObjects, GuardSlotsRepeatTheOtherEndOfTheRing) {
    struct Case {
        uint32_t size, extension;
        std::vector<int> slots; ///< after frames 1 to size + 1
    };
    for (const Case& c : std::vector<Case>{{8, 2, {7, 8, 9, 2, 3, 4, 5, 6, 7, 8, 9, 2}},
                                           {3, 0, {4, 2, 3}},
                                           {3, 2, {2, 3, 4, 2, 3, 4, 2}},
                                           {1, 1, {2, 2, 2}},
                                           {1, 2, {0, 2, 2, 2, 0}}}) {
        auto frames = SharedFrames::create(names.buffer, {2, 2, c.size, c.extension});
        for (uint8_t frame = 1; frame <= c.size + 1; ++frame) {
            frames.release();
            frames.write([&](auto& slot) { fill_pixels(slot, pixkit::bgr8_pixel_t(frame, frame, frame)); });
        }
        std::vector<int32_t> expected{static_cast<int32_t>(8 + 12 * c.slots.size()), 1};
        for (const int frame : c.slots)
            expected.insert(expected.end(), 3, frame * 0x01010101);
        EXPECT_EQ(objectWords(names.buffer), expected) << "size " << c.size << ", extension " << c.extension;
        EXPECT_THROW(frames.getView(c.size + c.extension), std::runtime_error);
    }
}

class Server : public SharedObjects {
protected:
    void TearDown() override {
        client.reset();
        server.reset();
        SharedObjects::TearDown();
    }

    static constexpr Geometry geometry{.width = 8, .height = 4, .size = 2, .extension = 1};
    std::optional<ScriptedServer> server{std::in_place, channel, ScriptedServer::numberedWeb, 100};
    std::optional<RawClient> client{channel};
};

TEST_F(Server, AnswersKnownCommandsOnly) {
    for (const int32_t code : {0, 7, -1})
        client->post({code});
    EXPECT_EQ(client->send({Cmd_GetCamWidth}), 100);
    EXPECT_EQ(client->send({Cmd_Alive}), 0);
    EXPECT_EQ(client->waitingAnswers(), 0u);
    EXPECT_THAT(server->logMessages(), Contains(HasSubstr("received unknown command")));
}

TEST_F(Server, RefusesImpossibleConfigurationsAndThenAStart) {
    EXPECT_EQ(client->start(), -1);
    const std::vector<std::pair<int32_t, Geometry>> refused{
        {0, {0, 4, 2, 1}},        {0, {8, 0, 2, 1}},         {0, {8, 4, 0, 1}},
        {-4, {8, 4, 2, 1}},       {INT32_MAX, {8, 4, 2, 1}}, {8, {0xFFFFFFFC, 1, 1, 0}},
        {0, {64, 1 << 25, 2, 0}}, {0, {8, 4, 2, 1u << 31}},  {93, geometry}};
    for (const auto& [xOffset, bad] : refused) {
        ASSERT_EQ(client->configure(92, geometry), 0);
        EXPECT_EQ(client->configure(xOffset, bad), -1);
        EXPECT_EQ(client->start(), -1);
        EXPECT_EQ(objectSize(names.buffer), geometry.totalBytes());
    }
}

TEST_F(Server, RetriesACreationThatFailed) {
    for (const std::string& name : {names.buffer, names.info}) {
        ASSERT_TRUE(std::filesystem::create_directory("/dev/shm/" + name));
        EXPECT_EQ(client->configure(0, geometry), -1);
        EXPECT_EQ(client->configure(0, geometry), -1);
        std::filesystem::remove("/dev/shm/" + name);
    }
    EXPECT_EQ(client->configure(0, geometry), 0);
}

TEST_F(Server, ReportsFramesAsLostWhileEverySlotIsHeld) {
    ASSERT_EQ(client->configure(0, geometry), 0);
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(client->start(), 0);
        for (uint32_t frame = 0; frame < 4; ++frame) {
            server->sendFrame(3, 500);
            EXPECT_EQ(client->nextEntry(),
                      frame < 2 ? SharedFrameInfo(1, frame, 3, 500) : SharedFrameInfo(0, frame, -1, 0));
        }
        EXPECT_THAT(objectWords(names.info), ElementsAre(2, 0, 0, 2, -1, 0, 0, 3, -1, 0));
        EXPECT_EQ(client->send({Cmd_Start}), 0);
        EXPECT_EQ(client->frames().fillCount(), 2u) << "a second start must reset nothing";
        ASSERT_EQ(client->stop(), 0);
    }
}

TEST_F(Server, ChangesNothingWhileTheInformationRingIsFull) {
    ASSERT_EQ(client->configure(0, geometry), 0);
    ASSERT_EQ(client->start(), 0);
    server->loseFrame();
    server->sendFrame();
    EXPECT_FALSE(server->sendFrame());
    EXPECT_FALSE(server->sendFrame());
    EXPECT_EQ(client->frames().fillCount(), 1u);
    EXPECT_THAT(server->logMessages(), Contains(HasSubstr("ring full")).Times(1));

    client->nextFrame();
    EXPECT_TRUE(server->sendFrame());
    const auto [entry, image] = client->nextFrame();
    EXPECT_EQ(entry.frame, 2u);
    EXPECT_TRUE(showsLines(const_view(image), 8));
}

TEST_F(Server, ConfigureAndFlipStopTheFramesAndKeepTheObjects) {
    ASSERT_EQ(client->configure(0, geometry), 0);
    for (const std::vector<int32_t>& command : {std::vector{+Cmd_SetFlipH, 1}, {Cmd_Configure, 5, 8, 4, 2, 1}}) {
        ASSERT_EQ(client->start(), 0);
        EXPECT_EQ(client->send(command), 0);
        EXPECT_FALSE(server->state().started);
    }
    EXPECT_TRUE(server->state().flipH);
    EXPECT_EQ(server->state().window, Window(5, 8, 4));
    EXPECT_TRUE(client->frames().serverAlive());
}

} // namespace
} // namespace acq::testing
