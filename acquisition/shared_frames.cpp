#include "acquisition/shared_frames.hpp"

#include "platform/pixkit/bytewise.hpp"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace acq {

namespace {

// Both objects begin with a word that describes their size, followed by a count.
constexpr std::size_t countOffset = 4;
constexpr std::size_t headerBytes = 8;

os::SharedMemory createWithHeader(const std::string& name, std::size_t bytes, uint32_t sizeWord) {
    auto memory = os::SharedMemory::create(name, bytes);
    std::memcpy(memory.bytes().data(), &sizeWord, sizeof sizeWord);
    return memory;
}

os::SharedMemory openWithHeader(const std::string& name, std::size_t bytes, uint32_t sizeWord, const char* mismatch) {
    auto memory = os::SharedMemory::open(name);
    if (memory.bytes().size() != bytes || std::memcmp(memory.bytes().data(), &sizeWord, sizeof sizeWord) != 0)
        throw std::runtime_error(mismatch);
    return memory;
}

uint32_t checkedTotal(const Geometry& geometry) {
    const std::optional<uint32_t> total = geometry.totalBytes();
    if (!total)
        throw std::runtime_error("SharedFrames() constructor: the buffer would be empty or exceed 4 GiB.");
    return *total;
}

std::size_t ringBytes(uint32_t capacity) {
    return headerBytes + sizeof(SharedFrameInfo) * capacity;
}

} // namespace

std::optional<uint32_t> Geometry::totalBytes() const {
    constexpr uint64_t room = std::numeric_limits<uint32_t>::max() - headerBytes;
    const uint64_t pixels = uint64_t{width} * height;
    const uint64_t slots = size + 2 * uint64_t{extension};
    if (pixels == 0 || size == 0 || pixels > room / bytesPerPixel / slots)
        return std::nullopt;
    return static_cast<uint32_t>(headerBytes + pixels * bytesPerPixel * slots);
}

SharedFrames SharedFrames::create(const std::string& name, const Geometry& geometry) {
    const uint32_t total = checkedTotal(geometry);
    return {createWithHeader(name, total, total), geometry};
}

SharedFrames SharedFrames::open(const std::string& name, const Geometry& geometry) {
    const uint32_t total = checkedTotal(geometry);
    return {openWithHeader(name, total, total, "SharedFrames() constructor: open failed. (different sizes)"), geometry};
}

SharedFrames::SharedFrames(os::SharedMemory memory, const Geometry& geometry)
    : mMemory(std::move(memory)), mGeometry(geometry), mFillCount(mMemory, countOffset) {
    reset();
}

void SharedFrames::reset() {
    mFillCount.drain();
    mWriteIndex = 0;
}

void SharedFrames::write(const FramePainter& paint) {
    const int64_t index = mWriteIndex;
    const int64_t size = mGeometry.size;
    const int64_t extension = mGeometry.extension;
    paint(getView(index));

    // A slot of a short ring lies in both guard zones.
    const std::span<const std::byte> frame = slot(index);
    for (const int64_t guard : {index + size, index - size})
        if (-extension <= guard && guard < size + extension)
            pixkit::copy_streaming(reinterpret_cast<const uint8_t*>(frame.data()),
                                   reinterpret_cast<uint8_t*>(slot(guard).data()), frame.size());
    pixkit::end_streaming(); // the painter may have streamed as well

    mWriteIndex = (mWriteIndex + 1) % mGeometry.size;
    mFillCount.post();
}

pixkit::bgr8_view_t SharedFrames::getView(int64_t index) const {
    if (index >= int64_t{mGeometry.size} + mGeometry.extension)
        throw std::runtime_error("read() index out of bounds. (above size)");
    if (index < -int64_t{mGeometry.extension})
        throw std::runtime_error("read() index out of bounds. (below extension)");
    auto* pixels = reinterpret_cast<pixkit::bgr8_pixel_t*>(slot(index).data());
    return boost::gil::interleaved_view(mGeometry.width, mGeometry.height, pixels, mGeometry.width * bytesPerPixel);
}

std::span<std::byte> SharedFrames::slot(int64_t index) const {
    const std::size_t frameBytes = std::size_t{mGeometry.width} * mGeometry.height * bytesPerPixel;
    return mMemory.bytes().subspan(headerBytes + (index + mGeometry.extension) * frameBytes, frameBytes);
}

SharedRingBuf SharedRingBuf::create(const std::string& name, uint32_t capacity) {
    return {createWithHeader(name, ringBytes(capacity), capacity), capacity};
}

SharedRingBuf SharedRingBuf::open(const std::string& name, uint32_t capacity) {
    constexpr auto mismatch = "SharedRingBuf() constructor: open failed. (different sizes)";
    return {openWithHeader(name, ringBytes(capacity), capacity, mismatch), capacity};
}

SharedRingBuf::SharedRingBuf(os::SharedMemory memory, uint32_t capacity)
    : mMemory(std::move(memory)), mCapacity(capacity), mUnread(mMemory, countOffset) {
    reset();
}

void SharedRingBuf::reset() {
    mUnread.drain();
    mWriteIndex = mReadIndex = 0;
}

void SharedRingBuf::push(const SharedFrameInfo& entry) {
    std::memcpy(advance(mWriteIndex), &entry, sizeof entry);
    mUnread.post();
}

SharedFrameInfo SharedRingBuf::pop() {
    SharedFrameInfo entry;
    std::memcpy(&entry, advance(mReadIndex), sizeof entry);
    mUnread.take();
    return entry;
}

std::byte* SharedRingBuf::advance(uint32_t& index) const {
    std::byte* entry = mMemory.bytes().data() + headerBytes + sizeof(SharedFrameInfo) * index;
    index = (index + 1) % mCapacity;
    return entry;
}

} // namespace acq
