// Feeds arbitrary files to the Intel HEX and S-record readers, as canloader opens them. The first byte chooses the
// format: even for HEX, odd for S-records. The image keeps its blocks apart, so records far apart cost no more than
// near ones; its blocks never hold more than it spans.
#include "canloader/records.hpp"
#include "platform/testing/fuzzing.hpp"

#include <fmt/format.h>

#include <cassert>
#include <numeric>

using namespace canloader;

namespace {

/// One record line, with its checksum.
std::string hexLine(uint8_t type, uint16_t address, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> bytes{uint8_t(data.size()), uint8_t(address >> 8), uint8_t(address), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    std::string line = ":";
    for (const uint8_t byte : bytes)
        line += fmt::format("{:02X}", byte);
    return line + fmt::format("{:02X}\n", uint8_t(-std::accumulate(bytes.begin(), bytes.end(), 0)));
}

std::string srecLine(char type, uint32_t address, int addressBytes, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> bytes{uint8_t(addressBytes + data.size() + 1)};
    for (int i = addressBytes - 1; i >= 0; --i)
        bytes.push_back(uint8_t(address >> (8 * i)));
    bytes.insert(bytes.end(), data.begin(), data.end());
    std::string line = fmt::format("S{}", type);
    for (const uint8_t byte : bytes)
        line += fmt::format("{:02X}", byte);
    return line + fmt::format("{:02X}\n", uint8_t(~std::accumulate(bytes.begin(), bytes.end(), 0)));
}

test::FuzzSeeds seeds() {
    const std::vector<uint8_t> code{0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0x03, 0x04};
    return {
        {"hex", test::selected(0, hexLine(0, 0x0010, code) + hexLine(0, 0x0020, code) + hexLine(1, 0, {}))},
        {"hex_extended",
         test::selected(0, hexLine(4, 0, {0x00, 0x01}) + hexLine(0, 0x8000, code) + hexLine(2, 0, {0x12, 0x00}) +
                               hexLine(0, 0, code) + hexLine(3, 0, {0, 0, 0x10, 0}) + hexLine(1, 0, {}))},
        {"srec", test::selected(1, srecLine('0', 0, 2, {'H', 'D', 'R'}) + srecLine('1', 0x10, 2, code) +
                                       srecLine('2', 0x010010, 3, code) + srecLine('3', 0x00010018, 4, code) +
                                       srecLine('5', 3, 2, {}) + srecLine('9', 0, 2, {}))},
    };
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    test::writeSeedsIfAsked(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto input = test::selection(data, size);
    if (!input)
        return 0;
    static test::MemoryFile file;
    const auto format = input->selector % 2 == 0 ? RecordFormat::Hex : RecordFormat::Srec;
    const auto read = readImage(file.hold(input->text), format);
    if (const auto* image = std::get_if<Image>(&read))
        assert(image->dataSize() <= image->size());
    return 0;
}
