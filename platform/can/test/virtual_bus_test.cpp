/*
 * Tests the virtual bus, a shared-memory object through which channels in one or several processes
 * exchange frames. Most tests open members by route, write through one and read through others,
 * while VirtualBusControl plays the hardware by setting statuses and listing members. Helper
 * processes running can_probe take the part of foreign members, including ones that are killed and
 * so never leave the bus properly. Each fixture has a unique bus name, which keeps tests apart and
 * lets them check that the memory file appears and disappears.
 */
#include "platform/can/virtual_bus.hpp"
#include "platform/os/shared_segment.hpp"
#include "platform/testing/process.hpp"
#include "platform/testing/unique.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace can {
namespace {

using namespace std::chrono_literals;

/// A bus of its own for each test, and the map that names it for both PCI1 and USB1.
class VirtualBus : public ::testing::Test {
protected:
    // Opens by route instead of by name, so the map is taken from the fixture and VORN_CAN in this
    // process plays no part. The dereference relies on the channel being in the map, so only PCI1,
    // USB1 and PCI2 may be asked for.
    std::unique_ptr<Channel> member(const char* channel, uint16_t bitTiming = 0x011C) {
        return open(*routeOf(channel, map), bitTiming);
    }
    std::filesystem::path memoryFile() const { return "/dev/shm/vorn_can." + name; }
    // Child processes get the same map through their environment, which is how they find the bus
    // of this fixture.
    test::ProcessOptions options() const { return {.environment = {{"VORN_CAN", map}}}; }

    const std::string name = test::uniqueName("bus");
    const std::string map = fmt::format("PCI1=virtual:{0} USB1=virtual:{0} PCI2=virtual:{0}", name);
};

Frame dataFrame(uint32_t id, std::initializer_list<uint8_t> bytes) {
    Frame frame{.id = id, .length = static_cast<uint8_t>(bytes.size())};
    std::ranges::copy(bytes, frame.data.begin());
    return frame;
}

// Reads until the first nonzero result. That is usually an empty queue, but another status ends it
// too, so a short list can also mean that the bus reported trouble.
std::vector<Frame> drain(Channel& channel) {
    std::vector<Frame> frames;
    Frame frame;
    while (channel.read(frame) == 0)
        frames.push_back(frame);
    return frames;
}

TEST_F(VirtualBus, AFrameReachesAMemberInAnotherProcessButNotItsSender) {
    const auto reader = member("USB1");
    // The probe carries out its arguments in order and prints a line for each. Its own read after
    // the write yields a status instead of a frame, which shows that a sender does not hear
    // itself. Holding keeps it a member while this side reads.
    test::Process writer("can_probe", {"PCI1", "write:605:4008100000000000", "read", "hold"}, options());
    ASSERT_TRUE(writer.waitForLine("holding")) << writer.output();
    EXPECT_EQ(writer.output(), "open\nwritten 0x0\nstatus 0x20\nholding\n");

    Frame frame;
    ASSERT_TRUE(test::waitFor([&] { return reader->read(frame) == 0; }));
    EXPECT_EQ(frame, dataFrame(0x605, {0x40, 0x08, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(reader->read(frame), status::QueueEmpty);
}

TEST_F(VirtualBus, EveryOtherMemberGetsEveryFrameInOrder) {
    const auto a = member("PCI1");
    const auto b = member("USB1");
    const auto c = member("PCI2");
    std::vector<Frame> sent;
    // Odd frames go out through a and even ones through c, while b only listens. The two data
    // bytes hold the counter, low byte first, so frame 299 carries 0x2B 0x01 and each frame is
    // distinct. With 300 frames no queue comes near its limit of 1024.
    for (uint32_t i = 0; i < 300; ++i) {
        sent.push_back(dataFrame(i % 0x800, {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)}));
        ASSERT_EQ((i % 2 ? a : c)->write(sent.back()), 0u);
    }
    const auto fromA = [&] {
        std::vector<Frame> part;
        for (uint32_t i = 1; i < sent.size(); i += 2)
            part.push_back(sent[i]);
        return part;
    }();
    const auto fromC = [&] {
        std::vector<Frame> part;
        for (uint32_t i = 0; i < sent.size(); i += 2)
            part.push_back(sent[i]);
        return part;
    }();
    EXPECT_EQ(drain(*b), sent);
    EXPECT_EQ(drain(*a), fromC);
    EXPECT_EQ(drain(*c), fromA);
}

TEST_F(VirtualBus, AFullQueueDropsTheNewFramesAndReportsTheOverrunOnce) {
    const auto writer = member("PCI1");
    const auto reader = member("USB1");
    // One frame more than a queue holds. The identifiers stay below 0x800 and so equal the
    // counter: 0 to 1023 are kept and 1024 is lost. The writer sees success each time, as the loss
    // is the reader's to report.
    for (uint32_t i = 0; i < 1025; ++i)
        ASSERT_EQ(writer->write(dataFrame(i % 0x800, {static_cast<uint8_t>(i)})), 0u);
    EXPECT_EQ(reader->status(), status::QueueOverrun);
    EXPECT_EQ(reader->status(), 0u);
    const auto frames = drain(*reader);
    ASSERT_EQ(frames.size(), 1024u);
    EXPECT_EQ(frames.back().id, 1023u);
    EXPECT_EQ(reader->status(), status::QueueEmpty);
}

TEST_F(VirtualBus, StatusSetByATestIsReportedAndAnnouncedByAStatusFrame) {
    VirtualBusControl control(name);
    const auto pci = member("PCI1");
    const auto usb = member("USB1");
    // Statuses are set by slot, so the member's place has to be looked up after it joined.
    const uint32_t slot = control.member("USB1").slot;

    control.setMemberStatus(slot, status::BusOff);
    EXPECT_EQ(usb->status(), status::BusOff);
    Frame frame;
    ASSERT_EQ(usb->read(frame), 0u);
    EXPECT_EQ(frame.type, FrameType::Status);
    EXPECT_EQ(frame.data[3], status::BusOff);
    // The refused write must not reach the other member, whose queue is checked to be empty next.
    EXPECT_EQ(usb->write(dataFrame(0x100, {1})), status::BusOff);
    EXPECT_EQ(pci->status(), status::QueueEmpty) << "the other member is not touched";

    control.setMemberStatus(slot, status::TransmitFull);
    EXPECT_EQ(usb->write(dataFrame(0x100, {1})), status::TransmitFull);
    EXPECT_EQ(usb->status() & status::TransmitFull, status::TransmitFull) << "it lasts until the test clears it";
    control.setMemberStatus(slot, 0);
    // Status frames still queued from the changes above would be read ahead of the BusHeavy frame
    // expected below.
    drain(*usb);
    EXPECT_EQ(usb->write(dataFrame(0x100, {2})), 0u);
    EXPECT_EQ(drain(*pci), std::vector{dataFrame(0x100, {2})});

    control.setBusStatus(status::BusHeavy);
    for (auto* channel : {pci.get(), usb.get()}) {
        EXPECT_EQ(channel->status(), status::BusHeavy);
        ASSERT_EQ(channel->read(frame), 0u);
        EXPECT_EQ(frame, statusFrame(status::BusHeavy));
    }

    control.setBusStatus(status::NotResponding);
    // The status frame of this change is already queued, but a channel that does not respond hands
    // out nothing; reading resumes when the status is cleared.
    EXPECT_EQ(usb->read(frame), status::NotResponding);
    EXPECT_EQ(usb->resetClient(), status::NotResponding);
    EXPECT_EQ(usb->filter(0, 0x7FF), status::NotResponding);
    EXPECT_EQ(usb->resetFilter(), status::NotResponding);
    control.setBusStatus(0);
    EXPECT_EQ(drain(*usb).size(), 2u) << "the status frames of both changes, kept while it did not respond";
}

TEST_F(VirtualBus, TheTestSeesEachMembersChannelAndBitTiming) {
    VirtualBusControl control(name);
    const auto pci = member("PCI1", bitTimingFor(500));
    // 100 is not in the adapter table, so this member is opened with the default word 0x011C.
    const auto usb = member("USB1", bitTimingFor(100));
    const auto members = control.members();
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(control.member("PCI1").bitTiming, 0x001C);
    EXPECT_EQ(control.member("USB1").bitTiming, 0x011C);
    EXPECT_EQ(control.member("PCI1").pid, ::getpid());
    EXPECT_THROW(control.member("USB2"), std::out_of_range);
}

TEST_F(VirtualBus, WaitReturnsWhenAFrameComesOrTheDeadlinePasses) {
    const auto reader = member("USB1");
    const auto start = Clock::now();
    // Measured from the same start as the deadline, so the check below catches a wait that returns
    // too early.
    EXPECT_FALSE(reader->wait(start + 500ms));
    EXPECT_GE(Clock::now() - start, 500ms);

    // The writer waits 300 ms on its own silent channel before it writes.
    test::Process writer("can_probe", {"PCI1", "wait:300", "write:605:40", "hold"}, options());
    // The clock for the second wait starts after the writer has opened its channel, so starting
    // the process does not eat into the 500 ms. The frame is due about 300 ms after that line.
    ASSERT_TRUE(writer.waitForLine("open"));
    const auto waitStart = Clock::now();
    EXPECT_TRUE(reader->wait(waitStart + 500ms));
    EXPECT_LT(Clock::now() - waitStart, 500ms);
    ASSERT_TRUE(writer.waitForLine("holding"));
    EXPECT_EQ(writer.output(), "open\ntimeout\nwritten 0x0\nholding\n");
    Frame frame;
    EXPECT_EQ(reader->read(frame), 0u);
    // A deadline that has already come makes this a mere look: it must return false, because the
    // only frame was read just before.
    EXPECT_FALSE(reader->wait(Clock::now())) << "nothing new since";

    VirtualBusControl control(name);
    // The change comes from a second thread while this one is waiting. The thread joins when it
    // goes out of scope, before control, which it uses, is destroyed.
    std::jthread setter([&] {
        std::this_thread::sleep_for(50ms);
        control.setBusStatus(status::BusOff);
    });
    EXPECT_TRUE(reader->wait(Clock::now() + test::patience)) << "a status change wakes it too";
}

TEST_F(VirtualBus, FiltersPassStandardFramesOfTheirRangeAndStatusFrames) {
    VirtualBusControl control(name);
    const auto writer = member("PCI1");
    const auto reader = member("USB1");
    // Sends seven frames in a fixed order: five standard data frames, one remote frame and one
    // extended frame.
    const auto sendAll = [&] {
        for (const uint32_t id : {0x050u, 0x150u, 0x250u, 0x350u, 0x450u})
            writer->write(dataFrame(id, {}));
        writer->write({.id = 0x150, .type = FrameType::Remote});
        writer->write({.id = 0x12345, .type = FrameType::Extended});
    };
    const auto ids = [&] {
        std::vector<uint32_t> got;
        // Status frames are shown as 0xFFFF, which no frame sent here uses, so their position
        // among the others can be checked.
        for (const auto& frame : drain(*reader))
            got.push_back(frame.type == FrameType::Status ? 0xFFFF : frame.id);
        return got;
    };

    sendAll();
    EXPECT_EQ(ids(), (std::vector<uint32_t>{0x050, 0x150, 0x250, 0x350, 0x450, 0x150, 0x12345}));
    reader->filter(0x100, 0x1FF);
    // The second call widens the range to 0x100 to 0x3FF instead of adding a separate one, so
    // 0x250 from the gap passes as well.
    reader->filter(0x300, 0x3FF);
    sendAll();
    control.setBusStatus(status::BusHeavy);
    // 0x150 comes twice, first as the data frame and then as the remote frame. The extended frame
    // is held back, and the status frame passes although no range covers it.
    EXPECT_EQ(ids(), (std::vector<uint32_t>{0x150, 0x250, 0x350, 0x150, 0xFFFF}));
    reader->resetFilter();
    sendAll();
    EXPECT_EQ(ids().size(), 7u);

    sendAll();
    // The seven frames just sent are still unread, so the empty result below shows that resetting
    // the client discards its queue.
    EXPECT_EQ(reader->resetClient(), 0u);
    EXPECT_EQ(ids().size(), 0u);
}

TEST_F(VirtualBus, TheLastMemberToCloseRemovesIt) {
    auto a = member("PCI1");
    auto b = member("USB1");
    EXPECT_TRUE(std::filesystem::exists(memoryFile()));
    a.reset();
    EXPECT_TRUE(std::filesystem::exists(memoryFile()));
    b.reset();
    EXPECT_FALSE(std::filesystem::exists(memoryFile()));
}

TEST_F(VirtualBus, ABusWhoseMembersAllDiedIsMadeAfresh) {
    test::Process first("can_probe", {"PCI1", "hold"}, options());
    // The frame written here lands in the queue of the first process and is never read; it is what
    // must not show up on the new bus.
    test::Process second("can_probe", {"USB1", "write:123:01", "hold"}, options());
    ASSERT_TRUE(first.waitForLine("holding"));
    ASSERT_TRUE(second.waitForLine("holding"));
    // Killed processes run no destructors, so neither of them can remove the memory file. The next
    // member to open has to notice that nobody is left.
    first.kill();
    second.kill();
    ASSERT_TRUE(std::filesystem::exists(memoryFile())) << "nobody removed it";

    const auto restarted = member("PCI1");
    EXPECT_EQ(restarted->status(), status::QueueEmpty) << "the frame of the old bus is gone with it";
    VirtualBusControl control(name);
    EXPECT_EQ(control.members().size(), 1u);
}

TEST_F(VirtualBus, AnObjectOfAnotherKindIsTakenOverOnlyWhenNobodyUsesIt) {
    auto foreign = *os::SharedSegment::createNew("vorn_can." + name);
    foreign.resize(4096);
    // A pattern that is no valid bus, so an opening member cannot read the object as one of its
    // own kind.
    std::ranges::fill(foreign.map(), std::byte{0x5A});
    // The held lock marks the object as in use; without it, the member below would be free to
    // replace it.
    ASSERT_TRUE(foreign.tryLock(1)); // someone holds a place on it
    try {
        member("PCI1");
        ADD_FAILURE() << "joined a bus it cannot read";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("in use by programs of another version"), std::string::npos)
            << error.what();
    }
    ASSERT_TRUE(foreign.named()) << "the bus of the others is left alone";

    foreign.unlock(1);
    // With the lock gone, the same opening succeeds. The old object still exists through this
    // handle but has lost its name to the new bus.
    const auto channel = member("PCI1");
    EXPECT_FALSE(foreign.named()) << "nobody used it: a new bus took its name";
    EXPECT_EQ(channel->status(), status::QueueEmpty);
}

TEST_F(VirtualBus, AMemberThatDiesInTheMiddleOfAWriteStopsNobody) {
    const auto a = member("PCI1");
    const auto b = member("USB1");
    test::Process dying("can_probe", {"PCI2", "die-locked"}, options());
    // The probe ends by SIGKILL while it holds the lock of the bus, and the wait reports that as
    // 128 plus the signal number. A lock left behind for good would block the write that follows.
    ASSERT_EQ(dying.wait(), 128 + SIGKILL);
    EXPECT_EQ(a->write(dataFrame(0x100, {7})), 0u);
    EXPECT_EQ(drain(*b), std::vector{dataFrame(0x100, {7})});
}

TEST_F(VirtualBus, AMemberThatDiedLeavesItsPlaceToTheNext) {
    // Opened before any member, so that the bus is made with three places. The control takes one
    // of them although members() does not list it.
    VirtualBusControl control(name, 3);
    const auto survivor = member("PCI1");
    {
        test::Process dead("can_probe", {"USB1", "hold"}, options());
        ASSERT_TRUE(dead.waitForLine("holding"));
        EXPECT_EQ(control.members().size(), 2u);
        dead.kill();
    }
    EXPECT_EQ(control.members().size(), 1u);
    // Fits only because the dead member's place is given out again: control, survivor and this one
    // now fill all three.
    const auto next = member("USB1");
    EXPECT_EQ(control.members().size(), 2u);
    try {
        member("PCI2");
        ADD_FAILURE() << "a bus of three places took a fourth participant";
    } catch (const Error& error) {
        EXPECT_EQ(error.code(), ErrorCode::OpenFailed);
        EXPECT_NE(std::string(error.what()).find("has all its 3 places taken"), std::string::npos) << error.what();
    }
}

TEST_F(VirtualBus, MembersComingAndGoingAtOnceShareOneBusAndLeaveNothingBehind) {
    // Each thread's members have descriptors of their own, so they meet as members of other processes would.
    std::atomic<int> failures = 0;
    std::atomic<int> heard = 0;
    {
        // Declared in an inner block so that all threads are joined, and their channels closed,
        // before the counters and the memory file are checked.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 6; ++t)
            threads.emplace_back([&] {
                for (int round = 0; round < 40; ++round) {
                    // An exception that left the thread's function would end the whole test
                    // program, so failures are counted instead.
                    try {
                        const auto a = member("PCI1");
                        const auto b = member("USB1");
                        a->write(dataFrame(0x100, {1}));
                        Frame frame;
                        // Other threads may share the bus at that moment, so more than the
                        // partner's frame can arrive. The sure minimum is one for each round: 6
                        // threads times 40 rounds is 240.
                        while (b->read(frame) == 0)
                            heard += frame.id == 0x100 && frame.data[0] == 1;
                    } catch (const std::exception&) {
                        ++failures;
                    }
                }
            });
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GE(heard, 240) << "each member heard at least the frame of its own partner";
    EXPECT_FALSE(std::filesystem::exists(memoryFile()));
}

} // namespace
} // namespace can
