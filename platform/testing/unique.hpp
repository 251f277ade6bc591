// Names and ports that no other test uses, in this checkout or any other on the machine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace test {

/// `prefix` followed by letters, digits and underscores. Shared-memory objects whose names end in one are removed
/// when the test program ends.
std::string uniqueName(std::string_view prefix = "test");

/// A TCP port on 127.0.0.1 that stays reserved until this process ends, so that a server can be stopped and
/// started on it again. The server must bind with SO_REUSEADDR, as ZeroMQ does.
std::uint16_t freePort();

} // namespace test
