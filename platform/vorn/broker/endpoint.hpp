// Where a broker listens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn::broker {

struct Endpoint {
    std::string host = "127.0.0.1";
    std::uint16_t port = 49152;

    /// Reads "host:port" or "host". Throws `std::invalid_argument`.
    static Endpoint parse(std::string_view text);
    /// The broker of this process: `option` unless it is empty, else VORN_BROKER, else the default.
    static Endpoint choose(std::string_view option);

    std::string text() const;
};

} // namespace vorn::broker
