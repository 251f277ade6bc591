// BMP files. Grey images are written with 8 bits and a grey palette, colour images with 24 bits. Uncompressed files of
// 1, 4, 8, 24 or 32 bits are read; they give a grey image if they have a palette of greys only.
#pragma once

#include "platform/vorn/values/image_store.hpp"

#include <filesystem>

namespace vorn {

/// No bytes for an empty image, which the format cannot hold.
mdata encodeBmp(const image& picture);
/// Nothing for a file that is damaged or of a variant we do not read.
std::optional<image> decodeBmp(std::span<const uint8_t> file);

std::optional<image> readBmp(const std::filesystem::path& file);
/// False for an empty image, and unless every byte was written.
bool writeBmp(const std::filesystem::path& file, const image& picture);

/// A BMP file as an image store, for callers that want its size first or only an area of it.
class bmpstore : public imgstore {
public:
    enum class Mode { Read, Write };

    /// For reading, fails unless the file is a sound BMP file. For writing, `image_write` makes the file.
    bool open(const std::filesystem::path& file, Mode mode = Mode::Read);
    void close();

    bool accept(ImageKind kind, Lpnt size) override;
    bool load(const Lrect& from, image& target, const Lrect& to) override;
    bool save(const image& source, const Lrect& from, const Lrect& to) override;

private:
    image content_;
    std::filesystem::path destination_; ///< empty unless open for writing
};

} // namespace vorn
