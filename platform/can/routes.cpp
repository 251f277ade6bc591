/*
 * Finds the back-end and target that a channel name leads to, and opens the channel there. Each
 * lookup walks the map from its start: routeOf cuts it at blanks, parseEntry turns each piece into
 * a Route or throws BadMap, and the entry for the wanted name is kept. Opening by name does this
 * lookup first and then passes the route to the back-end's own function.
 */
#include "platform/can/channel.hpp"
#include "platform/can/socketcan_channel.hpp"
#include "platform/can/virtual_bus.hpp"
#include "platform/os/program.hpp"

#include <array>
#include <fmt/format.h>

namespace can {

namespace {

constexpr std::array<std::string_view, 4> channels{"PCI1", "PCI2", "USB1", "USB2"};

// The returned view points into the constant table, so it stays valid after the caller's string is
// gone.
std::optional<std::string_view> canonical(std::string_view channel) {
    if (channel == "USB")
        return channels[2];
    for (const auto name : channels)
        if (name == channel)
            return name;
    return std::nullopt;
}

Route parseEntry(std::string_view entry) {
    const auto bad = [&](std::string_view why) {
        return Error(ErrorCode::BadMap, fmt::format("VORN_CAN: '{}' {}", entry, why));
    };
    const auto equals = entry.find('=');
    // The search starts at '=', so only the first colon after it splits the entry, and a target
    // may hold further colons.
    const auto colon = entry.find(':', equals);
    if (equals == std::string_view::npos || colon == std::string_view::npos)
        throw bad("is not CHANNEL=BACKEND:TARGET");
    const auto channel = canonical(entry.substr(0, equals));
    if (!channel)
        throw bad("names no channel: PCI1, PCI2, USB1 or USB2");
    // For "PCI1=socketcan:can0", equals is 4 and colon 14, so this takes 9 characters from
    // position 5.
    const auto backend = entry.substr(equals + 1, colon - equals - 1);
    const auto target = entry.substr(colon + 1);
    if (target.empty())
        throw bad("lacks its target");
    if (backend == "socketcan")
        return {std::string(*channel), Backend::SocketCan, std::string(target)};
    if (backend == "virtual")
        return {std::string(*channel), Backend::Virtual, std::string(target)};
    throw bad("names no back-end: socketcan or virtual");
}

} // namespace

std::optional<Route> routeOf(std::string_view channel, std::string_view map) {
    const auto wanted = canonical(channel);
    std::optional<Route> found;
    constexpr std::string_view blanks = " \t\n";
    for (auto start = map.find_first_not_of(blanks); start != std::string_view::npos;
         start = map.find_first_not_of(blanks, start)) {
        const auto end = std::min(map.find_first_of(blanks, start), map.size());
        // Entries for other channels are parsed too, so a malformed one fails the lookup of any
        // name.
        auto route = parseEntry(map.substr(start, end - start));
        if (wanted && route.channel == *wanted) {
            // Names are compared in canonical form, so "USB=" and "USB1=" together count as a
            // duplicate.
            if (found)
                throw Error(ErrorCode::BadMap, fmt::format("VORN_CAN maps {} twice", *wanted));
            found = std::move(route);
        }
        start = end;
    }
    return found;
}

std::optional<Route> routeOf(std::string_view channel) {
    return routeOf(channel, os::environmentVariable("VORN_CAN").value_or(""));
}

std::unique_ptr<Channel> open(const Route& route, uint16_t bitTiming) {
    if (route.backend == Backend::SocketCan)
        return openSocketCan(route, bitTiming);
    return openVirtual(route, bitTiming);
}

std::unique_ptr<Channel> open(std::string_view channel, uint16_t bitTiming) {
    const auto route = routeOf(channel);
    if (!route)
        throw Error(ErrorCode::NotMapped, fmt::format("VORN_CAN maps no channel '{}'", channel));
    return open(*route, bitTiming);
}

} // namespace can
