/*
 * Plays the SDO client and the NMT master against simulated nodes on a virtual bus, frame by
 * frame. exchange() covers the requests that are answered and compares whole answers, while send()
 * is for frames that get none, after which a test waits for the node's state or events to change,
 * or for silence. The raw bytes in the tables follow the SDO protocol of CiA 301, so they check
 * the node against the standard and not against an encoder of its own. The last test needs no bus
 * and checks the text form of the dictionary.
 */
#include "platform/can/testing/canopen_node.hpp"
#include "platform/can/virtual_bus.hpp"
#include "platform/testing/unique.hpp"

#include <gtest/gtest.h>

namespace test {
namespace {

using namespace std::chrono_literals;
using Data = std::array<uint8_t, 8>;

/// The client's end of the bus.
class CanopenNodeTest : public ::testing::Test {
protected:
    CanopenNodeTest() : client(can::openVirtual({"PCI1", can::Backend::Virtual, bus}, 0x011C)) {}

    void send(uint32_t id, std::initializer_list<uint8_t> bytes) {
        can::Frame frame{.id = id, .length = static_cast<uint8_t>(bytes.size())};
        std::ranges::copy(bytes, frame.data.begin());
        ASSERT_EQ(client->write(frame), 0u);
    }

    /// The next frame of the bus, if one comes within the time.
    std::optional<can::Frame> next(std::chrono::milliseconds limit = patience) {
        // The deadline is fixed once, so waking up without a frame does not prolong the wait.
        // Reading comes first, which returns a frame that is already queued without waiting.
        const auto deadline = can::Clock::now() + limit;
        can::Frame frame;
        while (client->read(frame) != 0)
            if (!client->wait(deadline))
                return std::nullopt;
        return frame;
    }

    /// Sends each request to `node` and expects each answer on its SDO answer identifier.
    void exchange(uint8_t node, const std::vector<std::pair<Data, Data>>& steps) {
        // Data is filled up with zeros, so {0x60} stands for eight bytes, and answer bytes that a
        // table leaves out must be zero. A failed ASSERT leaves only this helper, and the test
        // goes on after it.
        for (const auto& [request, expected] : steps) {
            // Requests go to 0x600 plus the node and answers come from 0x580 plus the node: 0x641
            // and 0x5C1 for node 0x41.
            can::Frame frame{.id = 0x600u + node, .length = 8, .data = request};
            ASSERT_EQ(client->write(frame), 0u);
            const auto answer = next();
            ASSERT_TRUE(answer) << "no answer to " << toHex({request.begin(), request.end()});
            EXPECT_EQ(answer->id, 0x580u + node);
            EXPECT_EQ(toHex({answer->data.begin(), answer->data.end()}), toHex({expected.begin(), expected.end()}))
                << "answer to " << toHex({request.begin(), request.end()});
        }
    }

    // Must stay declared before `client`, whose initializer uses the name.
    const std::string bus = uniqueName("canopen");
    std::unique_ptr<can::Channel> client;
};

// Fifteen bytes make segments of 7, 7 and 1, so a transfer has full segments, both toggle values
// and a nearly empty last segment.
const Bytes program{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

TEST_F(CanopenNodeTest, UploadsExpeditedAndSegmented) {
    CanopenNode node(
        bus, 5,
        ObjectDictionary().setText({0x1008, 0}, "ABCD").setText({0x1009, 0}, "Hardware 1.2").set({0x1F50, 1}, program));
    // 0x43 answers with four bytes at once, while 0x41 announces a size and leaves the data to
    // segments. The segment requests alternate 0x60 and 0x70, and the answers repeat the toggle
    // bit 0x10. The low bits of an answer hold the unused bytes and the end mark: five bytes leave
    // two unused, so 0x10 + (2 << 1) + 1 = 0x15, and one byte leaves six, so (6 << 1) + 1 = 0x0D.
    exchange(5, {
                    {{0x40, 0x08, 0x10, 0x00}, {0x43, 0x08, 0x10, 0x00, 'A', 'B', 'C', 'D'}},
                    {{0x40, 0x09, 0x10, 0x00}, {0x41, 0x09, 0x10, 0x00, 12, 0, 0, 0}},
                    {{0x60}, {0x00, 'H', 'a', 'r', 'd', 'w', 'a', 'r'}},
                    {{0x70}, {0x15, 'e', ' ', '1', '.', '2'}},
                    {{0x40, 0x50, 0x1F, 0x01}, {0x41, 0x50, 0x1F, 0x01, 15, 0, 0, 0}},
                    {{0x60}, {0x00, 1, 2, 3, 4, 5, 6, 7}},
                    {{0x70}, {0x10, 8, 9, 10, 11, 12, 13, 14}},
                    {{0x60}, {0x0D, 15}},
                });
}

TEST_F(CanopenNodeTest, DownloadsExpeditedAndSegmented) {
    CanopenNode node(bus, 0x41, ObjectDictionary().setNumber({0x2512, 0}, 0, 2));
    // 0x2B is an expedited download with two of its four data bytes unused, and 0x21 announces a
    // segmented one of 15 bytes. 0x20 and 0x30 confirm segments with their toggle bit. Object 1F50
    // sub 1 is not in the dictionary beforehand; the download creates it.
    exchange(0x41, {
                       {{0x2B, 0x12, 0x25, 0x00, 0x34, 0x12}, {0x60, 0x12, 0x25, 0x00}},
                       {{0x21, 0x50, 0x1F, 0x01, 15, 0, 0, 0}, {0x60, 0x50, 0x1F, 0x01}},
                       {{0x00, 1, 2, 3, 4, 5, 6, 7}, {0x20}},
                       {{0x10, 8, 9, 10, 11, 12, 13, 14}, {0x30}},
                       {{0x0D, 15}, {0x20}},
                   });
    EXPECT_EQ(node.entry({0x2512, 0}), (Bytes{0x34, 0x12}));
    EXPECT_EQ(node.entry({0x1F50, 1}), program);
    // There is one event per download and not per segment, so events[1] is the segmented one,
    // whose time spans four requests.
    const auto events = node.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].kind, NodeEvent::Kind::Written);
    EXPECT_GT(events[1].took, 0us);

    // What was written is read back as it was.
    exchange(0x41, {{{0x40, 0x12, 0x25, 0x00}, {0x4B, 0x12, 0x25, 0x00, 0x34, 0x12}}});
}

TEST_F(CanopenNodeTest, AbortsWhatItCannotServe) {
    CanopenNode node(bus, 5, ObjectDictionary().set({0x1F50, 1}, program));
    // Abort codes travel least significant byte first: 00 00 02 06 is 0x06020000, no such object.
    // The first segment must have toggle 0, so 0x10 aborts. 0x01 marks the end after 7 of the 15
    // announced bytes, a length mismatch. The final 0x60 finds no transfer open, because each
    // abort ended its own, and is refused with address zero.
    exchange(5, {
                    {{0x40, 0x00, 0x20, 0x00}, {0x80, 0x00, 0x20, 0x00, 0x00, 0x00, 0x02, 0x06}},
                    {{0x21, 0x50, 0x1F, 0x01, 15}, {0x60, 0x50, 0x1F, 0x01}},
                    {{0x10, 1, 2, 3, 4, 5, 6, 7}, {0x80, 0x50, 0x1F, 0x01, 0x00, 0x00, 0x03, 0x05}},
                    {{0x21, 0x50, 0x1F, 0x01, 15}, {0x60, 0x50, 0x1F, 0x01}},
                    {{0x01, 1, 2, 3, 4, 5, 6, 7}, {0x80, 0x50, 0x1F, 0x01, 0x10, 0x00, 0x07, 0x06}},
                    {{0x60}, {0x80, 0, 0, 0, 0x01, 0x00, 0x04, 0x05}},
                });
    EXPECT_EQ(node.entry({0x1F50, 1}), program) << "a failed download changes nothing";

    exchange(5, {{{0x40, 0x50, 0x1F, 0x01}, {0x41, 0x50, 0x1F, 0x01, 15, 0, 0, 0}}});
    send(0x605, {0x80, 0x50, 0x1F, 0x01, 0, 0, 0, 0});
    // Four aborts by the node came before, so the client's is the fifth event. It gets no answer
    // to wait for, hence the polling.
    ASSERT_TRUE(waitFor([&] { return node.events().size() == 5; }));
    EXPECT_EQ(node.events().back().kind, NodeEvent::Kind::Aborted);
    EXPECT_EQ(node.events().back().code, 0u) << "the client's abort";
    exchange(5, {{{0x60}, {0x80, 0, 0, 0, 0x01, 0x00, 0x04, 0x05}}});
}

TEST_F(CanopenNodeTest, FollowsNmtCommandsForItselfOrAll) {
    CanopenNode node(bus, 5, ObjectDictionary().setText({0x1008, 0}, "ABCD"));
    CanopenNode other(bus, 6, ObjectDictionary().setText({0x1008, 0}, "WXYZ"));
    // An NMT command has identifier 0 and carries the command byte and then the node, where node 0
    // addresses all.
    send(0, {0x01, 5});
    ASSERT_TRUE(waitFor([&] { return node.state() == NmtState::Operational; }));
    send(0, {0x02, 0});
    ASSERT_TRUE(waitFor([&] { return node.state() == NmtState::Stopped && other.state() == NmtState::Stopped; }));
    send(0x605, {0x40, 0x08, 0x10, 0x00, 0, 0, 0, 0});
    // Silence shows only by waiting out the limit, so this step costs the full 200 ms whenever it
    // passes.
    EXPECT_FALSE(next(200ms)) << "a stopped node serves no SDO";

    // The reset is addressed to node 5 alone, so it serves SDO requests again while the other node
    // stays stopped.
    send(0, {0x81, 5});
    ASSERT_TRUE(waitFor([&] { return node.state() == NmtState::PreOperational; }));
    EXPECT_EQ(other.state(), NmtState::Stopped);
    EXPECT_EQ(node.events().back().code, 0x81u);
    exchange(5, {{{0x40, 0x08, 0x10, 0x00}, {0x43, 0x08, 0x10, 0x00, 'A', 'B', 'C', 'D'}}});
}

TEST(ObjectDictionaryText, ReadsBackWhatItWrites) {
    const auto dictionary =
        ObjectDictionary().setText({0x1008, 0}, "ABCD").set({0x1F50, 0x7F}, {}).setNumber({0x2000, 3}, 0x1234, 4);
    // The lines come in address order, and the empty value leaves a line that ends in the space
    // after the sub-index.
    EXPECT_EQ(dictionary.toText(), "1008 00 41424344\n1f50 7f \n2000 03 34120000\n");
    EXPECT_EQ(ObjectDictionary::fromText(dictionary.toText()).entries(), dictionary.entries());
    // The first text has an odd count of address digits, the second a character that is no digit.
    EXPECT_THROW(ObjectDictionary::fromText("1008 0 41\n"), std::invalid_argument);
    EXPECT_THROW(ObjectDictionary::fromText("1008 00 4G\n"), std::invalid_argument);
}

} // namespace
} // namespace test
