/*
 * Turns text into the host and port of a broker and back, and picks which text counts. `choose`
 * hands what it finds to `parse`, which either returns a complete endpoint or throws.
 */
#include "platform/vorn/broker/endpoint.hpp"

#include "platform/os/program.hpp"

#include <algorithm>
#include <charconv>
#include <fmt/format.h>

namespace vorn::broker {

Endpoint Endpoint::parse(std::string_view text) {
    const auto colon = text.find(':');
    Endpoint endpoint{.host = std::string(text.substr(0, colon))};
    const auto inHostName = [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '-' || c == '_'; };
    // An empty host fails here too: its `host[0]` is the terminating null character, which is not
    // alphanumeric.
    bool valid =
        std::isalnum(static_cast<unsigned char>(endpoint.host[0])) && std::ranges::all_of(endpoint.host, inHostName);
    if (colon != std::string_view::npos) {
        const char* last = text.data() + text.size();
        const auto [end, error] = std::from_chars(text.data() + colon + 1, last, endpoint.port);
        // "7000x" leaves `end` before `last`, and 70000 overflows the 16-bit port; both are
        // refused, as is port 0.
        valid = valid && error == std::errc() && end == last && endpoint.port != 0;
    }
    if (!valid)
        throw std::invalid_argument(fmt::format("'{}' is not a broker address; expected host:port", text));
    return endpoint;
}

Endpoint Endpoint::choose(std::string_view option) {
    const std::string text = option.empty() ? os::environmentVariable("VORN_BROKER").value_or("") : std::string(option);
    return text.empty() ? Endpoint() : parse(text);
}

std::string Endpoint::text() const {
    return fmt::format("{}:{}", host, port);
}

} // namespace vorn::broker
