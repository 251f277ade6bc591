// Plays a set of PNG files as an endless web. With more files than fit into its strip it streams:
// a slot that the scan has left is refilled with the next file.
#pragma once

#include "platform/pixkit/row_pool.hpp"
#include "zel/src/simuProgs/simuSharedAcq/simulation/sim_buffer_array.hpp"

#include <filesystem>
#include <string>

namespace zel::simu {

/// For one thread at a time. A file that is no PNG of the set's size throws when its turn comes.
class ImageReader {
public:
    explicit ImageReader(const std::string& grabberName) : mName("ImageReader_" + grabberName) {}
    ~ImageReader();

    /// Loads the set that `cfgFile` describes; false if there is nothing to play.
    bool init(const std::string& cfgFile);
    int32_t getWidth() const { return static_cast<int32_t>(mImageSize.x); }

    /// Rewinds to the first line of the first file.
    void start();
    void stop() const;
    /// Fills `frame` with the lines from the current one on, beginning at column `xOffset`; with a pool, its
    /// workers share the lines. Either way the lines are in memory, past the caches, on return.
    void copyCurrView(int32_t xOffset, const ::pixkit::bgr8_view_t& frame, ::pixkit::RowPool* pool = nullptr) const;
    /// Moves on by `height` lines.
    void nextView(int32_t height);

private:
    bool readImageSize();
    void readAllImages();
    void readNextImage();
    void loadNextFile(std::size_t slot);

    const std::string mName;
    std::vector<std::filesystem::path> mFiles;
    boost::gil::point_t mImageSize{0, 0};
    bool mFlip = false;
    bool mReadOnce = true;

    std::optional<SimBufferArray> mSlots;
    std::size_t mNextFile = 0;
    uint64_t mLineNumber = 0;
    uint64_t mImagesConsumed = 0; ///< since the strip was last loaded from the first file
};

} // namespace zel::simu
