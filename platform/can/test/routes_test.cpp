/*
 * Checks how a channel name becomes a route and how adapter bit-timing words pair with bit rates.
 * Names go through routeOf with the map given as text, so most cases need no environment. One test
 * goes through open, which reads the map from VORN_CAN and must report an unmapped name and a
 * failing channel with different codes. Nothing here needs CAN hardware.
 */
#include "platform/can/channel.hpp"

#include <gtest/gtest.h>

namespace can {
namespace {

TEST(ChannelNames, MapChannelsToTheirBackends) {
    // A leading space, a tab, a newline and a trailing space show that whitespace separates the
    // entries and that empty stretches between them are no entries.
    const std::string_view map = " PCI1=socketcan:can0\tUSB1=virtual:bench\nPCI2=virtual:b-2 ";
    struct Case {
        std::string_view name;
        std::optional<Route> route;
    };
    const Case cases[] = {
        {"PCI1", Route{"PCI1", Backend::SocketCan, "can0"}},
        {"PCI2", Route{"PCI2", Backend::Virtual, "b-2"}},
        {"USB1", Route{"USB1", Backend::Virtual, "bench"}},
        {"USB", Route{"USB1", Backend::Virtual, "bench"}},
        {"USB2", std::nullopt}, // a channel that the map leaves out
        {"usb1", std::nullopt}, // names are compared exactly
        {"PISO", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, route] : cases)
        EXPECT_EQ(routeOf(name, map), route) << name;
    EXPECT_EQ(routeOf("PCI1", ""), std::nullopt);
    // A name without a number means number 1 in the map too: the entry USB answers for USB1, just
    // as asking for USB above finds USB1.
    EXPECT_EQ(routeOf("USB1", "USB=virtual:x"), (Route{"USB1", Backend::Virtual, "x"}));
}

TEST(ChannelNames, RefuseAMapThatCannotBeRead) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"PCI1virtual:b", "'PCI1virtual:b' is not CHANNEL=BACKEND:TARGET"},
        {"PCI3=virtual:b", "'PCI3=virtual:b' names no channel"},
        {"PCI1=serial:b", "'PCI1=serial:b' names no back-end"},
        {"PCI1=virtual:", "'PCI1=virtual:' lacks its target"},
        {"PCI1=virtual:a PCI1=virtual:b", "VORN_CAN maps PCI1 twice"},
    };
    for (const auto& [map, text] : cases) {
        try {
            routeOf("PCI1", map);
            ADD_FAILURE() << map;
        } catch (const Error& error) {
            EXPECT_EQ(error.code(), ErrorCode::BadMap);
            // The expected text is searched within the message, so the message may carry more
            // around it.
            EXPECT_NE(std::string(error.what()).find(text), std::string::npos) << error.what();
        }
    }
    // A bad entry spoils the map for every name, so that the mistake cannot go unnoticed.
    EXPECT_THROW(routeOf("USB2", "USB1=virtual:b PCI2=serial:x"), Error);
}

TEST(ChannelNames, OpenTellsAnUnmappedNameFromAChannelThatFails) {
    ::setenv("VORN_CAN", "PCI1=virtual:bad/name", 1);
    // The target is malformed on purpose. Asking for PCI2 still yields NotMapped rather than
    // BadMap, so reading the map does not judge targets; that is left to the opening of PCI1.
    try {
        open("PCI2", 0x011C);
        ADD_FAILURE();
    } catch (const Error& error) {
        EXPECT_EQ(error.code(), ErrorCode::NotMapped);
        EXPECT_STREQ(error.what(), "VORN_CAN maps no channel 'PCI2'");
    }
    try {
        open("PCI1", 0x011C);
        ADD_FAILURE();
    } catch (const Error& error) {
        EXPECT_EQ(error.code(), ErrorCode::OpenFailed);
        EXPECT_NE(std::string(error.what()).find("'bad/name' is no name for a virtual bus"), std::string::npos);
    }
}

TEST(BitTiming, FollowsTheAdapterTableWith250AsTheDefault) {
    const std::pair<int, uint16_t> table[] = {{10, 0x672F},  {20, 0x532F},  {50, 0x472F},  {125, 0x031C},
                                              {250, 0x011C}, {500, 0x001C}, {1000, 0x0014}};
    for (const auto& [rate, word] : table) {
        EXPECT_EQ(bitTimingFor(rate), word) << rate;
        EXPECT_EQ(bitRateOf(word), rate) << rate;
    }
    // Rates outside the table fall back to the word of 250, but the reverse lookup has no
    // fallback: an unknown word gives no rate.
    for (const int other : {0, 100, 800, -5})
        EXPECT_EQ(bitTimingFor(other), 0x011C) << other;
    EXPECT_EQ(bitRateOf(0x1234), std::nullopt);
}

} // namespace
} // namespace can
