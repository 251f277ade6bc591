#include "canloader/transfers.hpp"

#include "canloader/signals.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace canloader {

namespace {

constexpr uint32_t requestBase = 0x600;
constexpr uint8_t abortCommand = 0x80;
constexpr uint8_t segmentedUpload = 0x41;

uint32_t littleEndian(const can::Frame& frame, int from) {
    return frame.data[from] | frame.data[from + 1] << 8 | frame.data[from + 2] << 16 |
           static_cast<uint32_t>(frame.data[from + 3]) << 24;
}

/// An expedited upload answer with its size: 0x43, 0x47, 0x4B or 0x4F.
bool expedited(uint8_t command) {
    return (command & 0xF3) == 0x43;
}

std::span<const uint8_t> bytesOf(const can::Frame& frame, int from, int count) {
    return {frame.data.data() + from, static_cast<std::size_t>(count)};
}

} // namespace

void Progress::printHeader() {
    std::fputs("\n  0% completed:  0% .................................................. 100%", stdout);
}

void Progress::count(uint64_t bytes) {
    counted_ += bytes;
    const auto percent = static_cast<unsigned>(total_ == 0 ? 100 : std::min<uint64_t>(100, counted_ * 100 / total_));
    if (percent <= percent_)
        return;
    percent_ = percent;
    print();
}

void Progress::print() const {
    fmt::print("\r{:3}% completed:  0% {}", percent_, std::string(percent_ / 2, '#'));
    std::fflush(stdout);
}

void FileSink::take(std::span<const uint8_t> bytes, bool last) {
    if (failed_)
        return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() || std::fflush(file_) != 0) {
        fmt::print(stderr, "canloader: cannot write {}: {}\n", path_, std::strerror(errno));
        failed_ = true;
        return;
    }
    progress_.count(7); // a segment's worth, as the node announced whole segments
    if (last)
        progress_.print();
}

void CompareSink::take(std::span<const uint8_t> bytes, bool last) {
    const auto taken = static_cast<std::size_t>(std::min<uint64_t>(bytes.size(), expected_.size() - compared_));
    std::vector<uint8_t> expected(taken);
    expected_.copy(compared_, expected);
    mismatch_ = mismatch_ || !std::ranges::equal(bytes.first(taken), expected);
    compared_ += taken;
    fileEnd_ = fileEnd_ || (!bytes.empty() && compared_ == expected_.size());
    progress_.count(taken);
    if (!last)
        return;
    if (compared_ < expected_.size()) // the file goes on where the program ends
        mismatch_ = true;
    progress_.print();
}

std::string TextSink::text() const {
    const auto end = std::ranges::find(bytes_, 0);
    return {bytes_.begin(), end};
}

UploadResult upload(Link& link, const can::Frame& request, Sink& sink) {
    if (!link.send(request))
        return {false};
    const signals::TransferUnderWay underWay(request.id);
    // The node's transfer is open from an answer that starts a segmented upload to its last segment.
    bool open = true;
    const auto abortTransfer = [&](const can::Frame& current) {
        can::Frame frame = current;
        frame.data[0] = abortCommand;
        if (open)
            link.send(frame);
    };
    const auto first = link.await(request);
    if (first.outcome == Link::Outcome::TimedOut) {
        abortTransfer(request);
        return {false};
    }
    if (!first.answered())
        return {false};

    UploadResult result{true};
    can::Frame segment{.id = request.id, .length = 8};
    const uint8_t command = first.frame.data[0];
    if (expedited(command)) {
        open = false;
        sink.take(bytesOf(first.frame, 4, 4 - (command & 0x0C) / 4), true);
        result.expedited = first.frame;
    } else if (command == segmentedUpload) {
        const uint32_t size = littleEndian(first.frame, 4);
        if (size == 0) {
            std::fputs("\nSize of the data is 0 byte long! Can not upload the data!", stdout);
            const can::Frame abort{.id = request.id, .length = 8, .data = {abortCommand}};
            if (link.send(abort))
                link.await(abort);
            return {false};
        }
        sink.announce(size);
        for (uint8_t toggle = 0; open && !sink.fileEnd(); toggle ^= 1) {
            if (sink.refused()) {
                abortTransfer(segment);
                return {false};
            }
            segment.data = {static_cast<uint8_t>(toggle ? 0x70 : 0x60)};
            if (!link.send(segment))
                return {false};
            const auto answer = link.await(segment);
            if (!answer.answered())
                return {false};
            const uint8_t got = answer.frame.data[0];
            if (got == 0x00 || got == 0x10) {
                sink.take(bytesOf(answer.frame, 1, 7), false);
            } else if (got % 2 == 1 && got <= 0x1F) {
                open = false;
                sink.take(bytesOf(answer.frame, 1, 7 - (got & 0x0E) / 2), true);
            }
        }
    } else {
        open = false; // such as the confirmation of a write
    }
    if (sink.refused()) {
        abortTransfer(segment);
        return {false};
    }
    if (sink.fileEnd())
        abortTransfer(segment); // the node has more than the file
    return result;
}

bool download(Link& link, uint8_t node, uint8_t program, const Image& image) {
    const uint32_t id = requestBase + node;
    const auto length = static_cast<uint32_t>(image.size());
    const can::Frame initiate{.id = id,
                              .length = 8,
                              .data = {0x21, 0x50, 0x1F, program, static_cast<uint8_t>(length),
                                       static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length >> 16),
                                       static_cast<uint8_t>(length >> 24)}};
    if (!link.send(initiate))
        return false;
    const signals::TransferUnderWay underWay(id);
    if (!link.await(initiate).answered())
        return false;
    const uint64_t segments = (image.size() + 6) / 7;
    Progress progress(image.size());
    for (uint64_t k = 1; k <= segments; ++k) {
        const auto toggle = static_cast<uint8_t>(k % 2 == 0 ? 0x10 : 0x00);
        const uint64_t offset = (k - 1) * 7;
        const auto count = static_cast<std::size_t>(std::min<uint64_t>(7, image.size() - offset));
        can::Frame segment{.id = id, .length = 8, .data = {toggle}};
        image.copy(offset, std::span(segment.data).subspan(1, count));
        if (k == segments) {
            segment.data[0] = static_cast<uint8_t>(toggle + 1 + 2 * (7 - count));
            link.setLastSegmentCommand(segment.data[0]);
        }
        progress.count(count);
        if (!link.send(segment) || !link.await(segment).answered())
            return false;
    }
    std::fputs("\nDownload completed!", stdout);
    std::fputs(dashLine, stdout);
    return true;
}

can::Frame readRequest(uint8_t node, uint16_t index, uint8_t subIndex) {
    return {.id = requestBase + node,
            .length = 8,
            .data = {0x40, static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8), subIndex}};
}

void printNodes(Link& link, const std::vector<uint8_t>& nodes) {
    static constexpr std::array<std::pair<uint16_t, const char*>, 3> identity{
        {{0x1008, "Dev-name:\t"}, {0x1009, "Hw-ver:\t\t"}, {0x100A, "Sw-ver:\t\t"}}};
    link.setQuietAborts(true);
    std::puts("\nDevice(s) found in the net");
    std::puts("Available node-numbers:");
    const auto listed = [&](uint8_t node) {
        fmt::print("\nNode {:03} (0x{:02X}) :\n", node, node);
        for (const auto& [index, label] : identity) {
            TextSink text;
            if (!upload(link, readRequest(node, index, 0), text).ok)
                return false;
            fmt::print("{}{}\n", label, text.text());
        }
        return true;
    };
    for (const uint8_t node : nodes)
        if (!listed(node))
            break;
    link.setQuietAborts(false);
}

void printValue(uint32_t type, const UploadResult& result, const TextSink& text) {
    if (type == 0) {
        if (result.expedited || !text.empty())
            fmt::print("{}\n", text.text());
        return;
    }
    if (!result.expedited)
        return;
    const can::Frame& answer = *result.expedited;
    const int unused = (answer.data[0] & 0x0C) / 4;
    const uint32_t value = littleEndian(answer, 4);
    if (type == 1) {
        const int digits = unused == 3 ? 2 : unused == 2 ? 4 : 8;
        fmt::print("{} (0x{:0{}X})\n", value, value, digits);
        return;
    }
    // The hexadecimal form shows the bytes received.
    if (unused == 3)
        fmt::print("{} (0x{:02X})\n", static_cast<int8_t>(value), static_cast<uint8_t>(value));
    else if (unused == 2)
        fmt::print("{} (0x{:04X})\n", static_cast<int16_t>(value), static_cast<uint16_t>(value));
    else
        fmt::print("{} (0x{:08X})\n", static_cast<int32_t>(value), value);
}

} // namespace canloader
