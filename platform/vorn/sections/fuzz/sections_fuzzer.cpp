// Feeds arbitrary text to the section parser. What it read, written out again, must read the same.
#include "platform/vorn/sections/parser.hpp"

#include <cassert>
#include <cstdint>

using namespace vorn;

namespace {

std::optional<std::string> rewrite(std::string_view text) {
    std::string written;
    const auto writeLine = [&](std::span<const std::string> fields) {
        for (const std::string& field : fields)
            written += escapeField(field) + ' ';
        written += '\n';
    };
    const auto begin = [&](std::string_view name) { written += '[' + std::string(name) + "]\n"; };
    const auto data = [&](const DataLine& line) {
        assert(!line.values.empty() && line.values.size() <= line.names.size());
        if (line.index == 0)
            writeLine(line.names);
        writeLine(line.values);
    };
    if (parseSections(text, {begin, data, [&] { written += '\n'; }}))
        return std::nullopt;
    return written;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (const auto written = rewrite({reinterpret_cast<const char*>(data), size}))
        assert(rewrite(*written) == written);
    return 0;
}
