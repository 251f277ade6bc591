/*
 * Converts between images and the bytes of BMP files, and offers such a file as an image store.
 * Header numbers go through get and put, which address them by slot. Decoding checks the variant,
 * the palette and the room for pixels before it creates the image, and then converts row by row.
 * The store keeps the whole picture in memory: reading fills it in open, while writing needs open,
 * then accept, then save.
 */
#include "platform/vorn/values/bmp.hpp"

#include <array>
#include <fstream>

namespace vorn {
namespace {

/// A little-endian number in the headers.
struct Slot {
    size_t offset;
    size_t size;
};

// clang-format off
constexpr Slot signatureSlot   { 0, 2};
constexpr Slot fileSizeSlot    { 2, 4};
constexpr Slot pixelStartSlot  {10, 4};
constexpr Slot infoSizeSlot    {14, 4};
constexpr Slot widthSlot       {18, 4};
constexpr Slot heightSlot      {22, 4};
constexpr Slot planesSlot      {26, 2};
constexpr Slot bitsSlot        {28, 2};
constexpr Slot compressionSlot {30, 4};
constexpr Slot pixelSizeSlot   {34, 4};
constexpr Slot colourCountSlot {46, 4};
// The masks directly follow a 40-byte info header (14 + 40 = 54). In an uncompressed file with
// such a header these bytes belong to the palette or pixels, so they are looked at only for
// bitFields.
constexpr Slot redMaskSlot     {54, 4};
constexpr Slot greenMaskSlot   {58, 4};
constexpr Slot blueMaskSlot    {62, 4};
// clang-format on

constexpr uint32_t signature = 'B' | 'M' << 8;
constexpr size_t fileHeaderSize = 14;
constexpr size_t infoHeaderSize = 40;
constexpr size_t paletteEntrySize = 4;
constexpr uint32_t uncompressed = 0;
constexpr uint32_t bitFields = 3;

using Bytes = std::span<const uint8_t>;
using Palette = std::array<rgb24, 256>;

/// 0 beyond the end of the file.
uint32_t get(Bytes file, Slot slot) {
    uint32_t value = 0;
    // The condition tests the whole slot, so a number cut off by the end of the file gives 0
    // rather than its low bytes.
    for (size_t i = 0; i < slot.size && slot.offset + slot.size <= file.size(); ++i)
        value |= uint32_t(file[slot.offset + i]) << 8 * i;
    return value;
}

// The file must already reach past the slot, as nothing is checked here. Bits of `value` beyond
// the slot's size are dropped.
void put(mdata& file, Slot slot, size_t value) {
    for (size_t i = 0; i < slot.size; ++i)
        file[slot.offset + i] = uint8_t(value >> 8 * i);
}

/// Rows are padded to whole 32-bit words.
size_t rowStride(size_t width, size_t bits) {
    // For example, 5 pixels of 24 bits take 120 bits: (120 + 31) / 32 = 4 words, so 16 bytes with
    // one of padding.
    return (width * bits + 31) / 32 * 4;
}

bool isReadableVariant(Bytes file) {
    if (get(file, signatureSlot) != signature || get(file, infoSizeSlot) < infoHeaderSize)
        return false;
    const uint32_t bits = get(file, bitsSlot);
    // decodeRow takes the first three bytes of a pixel as blue, green and red without consulting
    // the masks, so only masks that describe this order are accepted.
    if (get(file, compressionSlot) == bitFields)
        return bits == 32 && get(file, redMaskSlot) == 0xff0000 && get(file, greenMaskSlot) == 0xff00 &&
               get(file, blueMaskSlot) == 0xff;
    return get(file, compressionSlot) == uncompressed &&
           (bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32);
}

/// `headers` is the file up to its pixels. Entries that the file does not give are black.
std::optional<Palette> readPalette(Bytes headers, uint32_t bits) {
    const size_t start = fileHeaderSize + get(headers, infoSizeSlot);
    const size_t stated = get(headers, colourCountSlot);
    // A stated count of 0 means the full palette, such as 16 entries for 4 bits. Above 8 bits the
    // pixels hold their own colours and no entries are read.
    const size_t count = bits > 8 ? 0 : stated ? stated : size_t(1) << bits;
    Palette palette{};
    // The count is limited before the loop fills the fixed array of 256. As `headers` ends where
    // the pixels start, a palette that would run into them is refused.
    if (headers.size() < fileHeaderSize + infoHeaderSize || count > palette.size() ||
        start + count * paletteEntrySize > headers.size())
        return std::nullopt;
    for (size_t i = 0; i < count; ++i) {
        const Bytes entry = headers.subspan(start + i * paletteEntrySize);
        palette[i] = {entry[0], entry[1], entry[2]};
    }
    return palette;
}

// `stored` must hold a complete row, and `picture` must already have its final kind and size.
void decodeRow(Bytes stored, size_t bits, const Palette& palette, image& picture, int32_t y) {
    const auto colourAt = [&](size_t x) -> rgb24 {
        const size_t byte = x * bits / 8;
        if (bits > 8)
            return {stored[byte], stored[byte + 1], stored[byte + 2]};
        // The leftmost pixel sits in the highest bits. With 4 bits and x = 3, the byte is 1 and
        // the shift 8 - 4 - 12 % 8 = 0, which selects the low half.
        return palette[stored[byte] >> (8 - bits - x * bits % 8) & ((1 << bits) - 1)];
    };
    const auto bytes = picture.writableRow(y);
    const auto colours = picture.writableColourRow(y);
    if (bits == 24) {
        std::copy_n(stored.begin(), bytes.size(), bytes.begin());
    } else if (picture.kind() == ImageKind::Grey) {
        // The kind is Grey only if all palette entries have equal channels, so blue stands for all
        // three.
        for (size_t x = 0; x < bytes.size(); ++x)
            bytes[x] = colourAt(x).blue;
    } else {
        for (size_t x = 0; x < colours.size(); ++x)
            colours[x] = colourAt(x);
    }
}

} // namespace

mdata encodeBmp(const image& picture) {
    const size_t bits = 8 * picture.bytesPerPixel();
    const size_t colours = picture.kind() == ImageKind::Grey ? 256 : 0;
    const size_t pixelStart = fileHeaderSize + infoHeaderSize + colours * paletteEntrySize;
    const size_t stride = rowStride(picture.width(), bits);
    const size_t fileSize = pixelStart + stride * picture.height();
    // Checked before the allocation, because the header stores the file size in 32 bits. The empty
    // result is how writeBmp learns of the failure.
    if (picture.empty() || fileSize > std::numeric_limits<uint32_t>::max())
        return {};

    // The bytes start as 0, which leaves the compression field at uncompressed and fills the row
    // padding and the fourth byte of each palette entry.
    mdata file(fileSize);
    put(file, signatureSlot, signature);
    put(file, fileSizeSlot, fileSize);
    put(file, pixelStartSlot, pixelStart);
    put(file, infoSizeSlot, infoHeaderSize);
    put(file, widthSlot, picture.width());
    put(file, heightSlot, picture.height());
    put(file, planesSlot, 1);
    put(file, bitsSlot, bits);
    put(file, pixelSizeSlot, fileSize - pixelStart);
    put(file, colourCountSlot, colours);
    // The multiplication repeats the grey level in all three channels: 0x80 becomes 0x808080.
    for (size_t grey = 0; grey < colours; ++grey)
        put(file, {fileHeaderSize + infoHeaderSize + grey * paletteEntrySize, 3}, grey * 0x010101);
    // A positive height means that the bottom row comes first, so row 0 goes into the last stride
    // of the file.
    for (int32_t y = 0; y < picture.height(); ++y)
        std::copy_n(picture.row(y).begin(), picture.bytesPerRow(), file.end() - (y + 1) * stride);
    return file;
}

std::optional<image> decodeBmp(Bytes file) {
    const size_t pixelStart = get(file, pixelStartSlot);
    if (!isReadableVariant(file) || pixelStart > file.size())
        return std::nullopt;
    const uint32_t bits = get(file, bitsSlot);
    const auto palette = readPalette(file.first(pixelStart), bits);
    const auto width = int32_t(get(file, widthSlot));
    // The cast to 32 bits restores the sign, so 0xfffffffe becomes -2. Widening to 64 bits then
    // lets abs handle even the lowest 32-bit value.
    const int64_t statedHeight = int32_t(get(file, heightSlot)); // negative when the top row comes first
    const int64_t height = std::abs(statedHeight);
    if (!palette || width <= 0 || height == 0)
        return std::nullopt;
    const Bytes pixels = file.subspan(pixelStart);
    const size_t stride = rowStride(width, bits);
    // Dividing avoids a product that could overflow. Coming before redef, the test also keeps a
    // false size in the header from causing a large allocation.
    if (size_t(height) > pixels.size() / stride)
        return std::nullopt;

    const auto isGrey = [](rgb24 colour) { return colour.red == colour.green && colour.green == colour.blue; };
    // Entries missing from the file are black and therefore count as grey.
    const bool grey = bits <= 8 && std::ranges::all_of(*palette, isGrey);
    image picture;
    if (!picture.redef(grey ? ImageKind::Grey : ImageKind::Bgr, width, int32_t(height)))
        return std::nullopt;
    for (int32_t y = 0; y < height; ++y) {
        // With a height of 3 and the bottom row first, picture row 0 comes from stored row 2.
        const size_t storedRow = statedHeight < 0 ? y : height - 1 - y;
        decodeRow(pixels.subspan(storedRow * stride, stride), bits, *palette, picture, y);
    }
    return picture;
}

std::optional<image> readBmp(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error || size > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    mdata bytes(size);
    // A file that has become shorter since its size was taken fails the read and gives nothing.
    if (!std::ifstream(file, std::ios::binary).read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size)))
        return std::nullopt;
    return decodeBmp(bytes);
}

bool writeBmp(const std::filesystem::path& file, const image& picture) {
    const mdata bytes = encodeBmp(picture);
    if (bytes.empty())
        return false;
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing flushes the buffer, so a late write error still shows in good().
    out.close();
    return out.good();
}

bool bmpstore::open(const std::filesystem::path& file, Mode mode) {
    close();
    if (mode == Mode::Write) {
        // Only the path is kept here; the file is first written by save.
        destination_ = file;
        return !file.empty();
    }
    content_ = readBmp(file).value_or(image());
    reshape(content_.kind(), content_.size());
    return !content_.empty();
}

void bmpstore::close() {
    content_.clear();
    destination_.clear();
    reshape(ImageKind::None, {});
}

bool bmpstore::accept(ImageKind kind, Lpnt size) {
    // An empty destination means closed or open for reading, and then no new picture is accepted.
    if (destination_.empty() || !content_.redef(kind, size.x, size.y))
        return false;
    reshape(kind, size);
    return !content_.empty();
}

bool bmpstore::load(const Lrect& from, image& target, const Lrect& to) {
    return copyPixels(content_, from, target, to);
}

bool bmpstore::save(const image& source, const Lrect& from, const Lrect& to) {
    // Each save rewrites the complete file, including areas copied earlier, so saving in several
    // parts costs one full write per part.
    return copyPixels(source, from, content_, to) && writeBmp(destination_, content_);
}

} // namespace vorn
