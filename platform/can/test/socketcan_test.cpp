/*
 * Tests the SocketCAN channel mostly without a CAN interface, by calling the parts behind it
 * directly. Frames are converted to the kernel's layout and back, ErrorState turns kernel error
 * frames into status bits, and Reception combines filter, error state and drop counter to decide
 * what a reader gets. Only the opening test touches the real socket layer, and it expects to fail.
 * The state tests depend on their order, because take changes what later reports return.
 */
#include "platform/can/socketcan_channel.hpp"

#include <gtest/gtest.h>

#include <linux/can/error.h>
#include <sys/socket.h>
#include <unistd.h>

namespace can {
namespace {

// Tries a raw CAN socket and closes it at once, since the expected message of a failed opening
// depends on whether the running kernel has the protocol.
bool kernelHasCanSockets() {
    const int fd = ::socket(PF_CAN, SOCK_RAW, CAN_RAW);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Returns the error text of an opening that should fail. If the opening succeeds, the word
// "opened" comes back, which matches no expected message, so the caller's comparison fails and
// shows why.
std::string openFailure(const Route& route, uint16_t bitTiming) {
    try {
        open(route, bitTiming);
    } catch (const Error& error) {
        EXPECT_EQ(error.code(), ErrorCode::OpenFailed);
        return error.what();
    }
    return "opened";
}

TEST(SocketCan, OpenNamesWhyTheInterfaceCannotBeUsed) {
    const Route route{"PCI1", Backend::SocketCan, "vorncan7"};
    if (kernelHasCanSockets())
        EXPECT_EQ(openFailure(route, 0x011C), "socketcan:vorncan7: there is no such network interface");
    else
        EXPECT_EQ(openFailure(route, 0x011C), "socketcan:vorncan7: this kernel has no CAN sockets");
    // The same message is expected with or without CAN sockets in the kernel, so the bit-timing
    // word has to be judged before the socket and the interface are.
    EXPECT_EQ(openFailure(route, 0x1234), "socketcan:vorncan7: the bit-timing word 0x1234 names no rate");
}

TEST(SocketCan, FramesKeepIdentifierTypeAndBytesThroughTheSocket) {
    const Frame frames[] = {
        {.id = 0x605, .type = FrameType::Data, .length = 8, .data = {0x40, 0x08, 0x10, 0, 0, 0, 0, 0xFF}},
        {.id = 0x7FF, .type = FrameType::Remote, .length = 2},
        {.id = 0x1ABCDEF0, .type = FrameType::Extended, .length = 3, .data = {1, 2, 3}},
        {.id = 0x1FFFFFFF, .type = FrameType::ExtendedRemote},
    };
    for (const auto& frame : frames)
        EXPECT_EQ(fromSocketFrame(toSocketFrame(frame)), frame) << std::hex << frame.id;
    EXPECT_EQ(toSocketFrame(frames[0]).can_id, 0x605u);
    EXPECT_EQ(toSocketFrame(frames[2]).can_id, 0x1ABCDEF0u | CAN_EFF_FLAG);
    // Only the low 11 bits survive: 0x805 & 0x7FF is 0x005. A length of 12 is cut to the 8 bytes a
    // classic frame can hold.
    EXPECT_EQ(toSocketFrame({.id = 0x805, .length = 12}).can_id, 0x005u) << "a standard identifier has 11 bits";
    EXPECT_EQ(toSocketFrame({.id = 0x805, .length = 12}).len, 8);
}

// Builds an error frame as the kernel would deliver it: the class of the error sits in the
// identifier, and for CAN_ERR_CRTL the second data byte tells the controller's state.
can_frame errorFrame(canid_t kind, uint8_t controller = 0) {
    can_frame frame{.can_id = CAN_ERR_FLAG | kind, .len = CAN_ERR_DLC};
    frame.data[1] = controller;
    return frame;
}

TEST(SocketCan, ErrorFramesDecodeToStatusBits) {
    struct Case {
        const char* what;
        can_frame frame;
        Status reported;
    };
    const Case cases[] = {
        {"receive overflow", errorFrame(CAN_ERR_CRTL, CAN_ERR_CRTL_RX_OVERFLOW), status::Overrun},
        {"transmit overflow", errorFrame(CAN_ERR_CRTL, CAN_ERR_CRTL_TX_OVERFLOW), status::Overrun},
        {"receive warning", errorFrame(CAN_ERR_CRTL, CAN_ERR_CRTL_RX_WARNING), status::BusHeavy},
        {"transmit passive", errorFrame(CAN_ERR_CRTL, CAN_ERR_CRTL_TX_PASSIVE), status::BusHeavy},
        {"bus error", errorFrame(CAN_ERR_BUSERROR), status::BusHeavy},
        {"protocol violation", errorFrame(CAN_ERR_PROT | CAN_ERR_BUSERROR), status::BusHeavy},
        {"bus off", errorFrame(CAN_ERR_BUSOFF), status::BusOff},
        {"lost arbitration", errorFrame(CAN_ERR_LOSTARB), 0},
        {"back to error active", errorFrame(CAN_ERR_CRTL, CAN_ERR_CRTL_ACTIVE), 0},
    };
    for (const auto& [what, frame, reported] : cases) {
        // A fresh state for each case, because passive, warning and bus-off conditions would
        // otherwise carry over into the next one.
        ErrorState state;
        EXPECT_EQ(state.take(frame), reported) << what;
        EXPECT_EQ(state.report(), reported) << what;
    }
}

TEST(SocketCan, ControllerStatesLastUntilTheControllerLeavesThem) {
    ErrorState state;
    state.take(errorFrame(CAN_ERR_CRTL, CAN_ERR_CRTL_RX_PASSIVE));
    state.take(errorFrame(CAN_ERR_CRTL, CAN_ERR_CRTL_RX_OVERFLOW));
    // The overflow does not displace the passive state: both bits are reported together, and the
    // first report uses up the overflow only.
    EXPECT_EQ(state.report(), status::BusHeavy | status::Overrun);
    EXPECT_EQ(state.report(), status::BusHeavy); // the overflow was an event, the passive state is a state
    state.take(errorFrame(CAN_ERR_CRTL, CAN_ERR_CRTL_ACTIVE));
    EXPECT_EQ(state.report(), 0u);

    state.take(errorFrame(CAN_ERR_BUSOFF));
    EXPECT_EQ(state.report(), status::BusOff);
    EXPECT_EQ(state.report(), status::BusOff);
    // Bus-off survives repeated reports and ends when the kernel says that the controller was
    // restarted.
    state.take(errorFrame(CAN_ERR_RESTARTED));
    EXPECT_EQ(state.report(), 0u);
}

can_frame dataFrame(canid_t id) {
    return toSocketFrame({.id = id, .type = FrameType::Data, .length = 2, .data = {0xAB, 0xCD}});
}

TEST(SocketCan, TheReaderGetsFramesThatPassTheFilterAndErrorsAsStatusFrames) {
    Reception reception;
    Frame frame;
    // The second argument is the kernel's running count of dropped frames; zero throughout this
    // test keeps overruns out of the results.
    ASSERT_TRUE(reception.take(dataFrame(0x605), 0, frame));
    EXPECT_EQ(frame, fromSocketFrame(dataFrame(0x605)));

    reception.filter(0x180, 0x1FF);
    reception.filter(0x580, 0x5FF); // widens the range to 0x180 to 0x5FF
    const struct {
        can_frame got;
        bool passes;
    } cases[] = {
        {dataFrame(0x17F), false},
        {dataFrame(0x180), true},
        {dataFrame(0x400), true},
        {dataFrame(0x5FF), true},
        {dataFrame(0x600), false},
        {toSocketFrame({.id = 0x181, .type = FrameType::Remote}), true},
        {toSocketFrame({.id = 0x181, .type = FrameType::Extended}), false},
        {errorFrame(CAN_ERR_BUSOFF), true},
    };
    // Both ends of the range are inclusive: 0x17F and 0x600 fail while 0x180 and 0x5FF pass. An
    // extended frame fails even with an identifier inside the range, and an error frame passes
    // whatever the filter is.
    for (const auto& [got, passes] : cases) {
        // 0xDEAD is in none of the frames, so finding it afterwards proves that take did not write
        // to the output.
        Frame taken{.id = 0xDEAD};
        EXPECT_EQ(reception.take(got, 0, taken), passes) << std::hex << got.can_id;
        EXPECT_EQ(taken.id == 0xDEAD, !passes) << "a frame that does not pass is left alone";
    }
    ASSERT_TRUE(reception.take(errorFrame(CAN_ERR_BUSOFF), 0, frame));
    EXPECT_EQ(frame, statusFrame(status::BusOff));
    EXPECT_EQ(frame.data[3], status::BusOff);
    // Bus-off is a lasting state, so it is still joined to the empty-queue bit after its status
    // frame was handed out.
    EXPECT_EQ(reception.empty(), status::BusOff | status::QueueEmpty);

    reception.resetFilter();
    EXPECT_TRUE(reception.take(dataFrame(0x7FF), 0, frame));
}

TEST(SocketCan, DroppedFramesAndRefusedWritesAreReportedOnce) {
    Reception reception;
    Frame frame;
    reception.take(dataFrame(0x100), 0, frame);
    EXPECT_EQ(reception.report(), 0u);
    reception.take(dataFrame(0x100), 3, frame); // the kernel's count grows: it dropped frames for us
    // Asking through empty does not use up the overrun, as the report on the next line still has
    // it; report is what clears it.
    EXPECT_EQ(reception.empty(), status::QueueOverrun | status::QueueEmpty);
    EXPECT_EQ(reception.report(), status::QueueOverrun);
    reception.take(dataFrame(0x100), 3, frame);
    EXPECT_EQ(reception.report(), 0u) << "the same count: nothing new was dropped";

    const struct {
        int error;
        Status bits;
    } refusals[] = {
        {EAGAIN, status::TransmitFull},
        {ENOBUFS, status::TransmitFull},
        {ENETDOWN, status::NotResponding},
        {ENODEV, status::NotResponding},
    };
    // A refused write returns its status bits and also leaves them for the next report, which
    // clears them. A full queue and a dead interface must stay distinguishable.
    for (const auto& [error, bits] : refusals) {
        EXPECT_EQ(reception.refused(error), bits) << error;
        EXPECT_EQ(reception.report(), bits) << error;
        EXPECT_EQ(reception.report(), 0u) << error;
    }
}

} // namespace
} // namespace can
