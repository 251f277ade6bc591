/*
 * Plays a folder of PNG files as one endless web of lines. Decoded images lie in slots that
 * together form a strip, and a running line number, taken modulo the strip's height, says where
 * the next frame starts. init() must succeed before anything else; after start(), the caller
 * copies a frame with copyCurrView() and then moves on with nextView(), which in streaming mode
 * also replaces images that have been passed by the next files.
 */
#include "zel/src/simuProgs/simuSharedAcq/simulation/image_reader.hpp"

#include "platform/pixkit/bytewise.hpp"
#include "platform/pixkit/png.hpp"
#include "zel/src/tools/config_reader.hpp"
#include "zel/src/tools/log.hpp"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace zel::simu {

namespace {

namespace fs = std::filesystem;

// Images held in memory when files are read while playing; a set of up to this many is loaded
// whole instead.
constexpr std::size_t streamingSlots = 8;
/// Lines that a copy worker takes at a time: a few hundred kilobytes of a wide camera.
constexpr int copyBandRows = 8;

bool compare_nocase(const fs::path& a, const fs::path& b) {
    // Taking unsigned char keeps bytes above 127 from reaching std::tolower as negative values,
    // for which it is undefined.
    const auto lower = [](unsigned char c) { return std::tolower(c); };
    return std::ranges::lexicographical_compare(a.native(), b.native(), {}, lower, lower);
}

/// The matching files in the order in which they are played.
std::vector<fs::path> fileFinder(const std::string& dir, const std::string& prefix, const std::string& fileType) {
    // A relative name is looked up from the working directory; an absolute one replaces it.
    const fs::path folder = fs::current_path() / dir;
    if (!fs::exists(folder)) {
        ZEL_LOG(ERROR) << "ImageReader  fileFinder() Not found: " << folder.native();
        return {};
    }
    if (!fs::is_directory(folder)) {
        ZEL_LOG(ERROR) << "ImageReader  fileFinder() Must be directory: " << folder.native();
        return {};
    }
    ZEL_LOG(DEBUG) << "ImageReader fileFinder() In directory: " << folder.native();
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        // With an error code, an entry that cannot be examined is skipped instead of ending the
        // search with an exception.
        std::error_code unreadable;
        if (!entry.is_regular_file(unreadable))
            continue;
        const std::string name = entry.path().filename();
        // For a name shorter than the type, the subtraction wraps to a huge position and substr()
        // throws: "im1" with type ".png" gives 3 - 4. Names without the prefix never get that far.
        try {
            // A name that begins with the prefix but is too short for the type is shown, to help
            // whoever set the image set up.
            if (name.substr(0, prefix.size()) == prefix && name.substr(name.size() - fileType.size()) == fileType)
                files.push_back(entry.path());
        } catch (const std::out_of_range& error) {
            std::cout << name << ' ' << error.what() << std::endl;
        }
    }
    ZEL_LOG(DEBUG2) << "ImageReader fileFinder(): found " << files.size() << " files.";
    std::ranges::sort(files); // settles names that differ in case only
    // Being stable, it keeps the order of the first sort among equals, so B.png stays before
    // b.png.
    std::ranges::stable_sort(files, compare_nocase);
    return files;
}

} // namespace

ImageReader::~ImageReader() {
    ZEL_LOG(INFO) << "~~~~~~~~~~~" << mName;
}

bool ImageReader::init(const std::string& cfgFile) {
    ZEL_LOG(STARTUP) << mName << ".init() cfgfile=" << cfgFile;
    tools::ConfigReader config;
    for (const char* label : {"DIRECTORY", "PREFIX", "FILETYPE", "FLIP_RIGHT_LEFT", "READ_ONCE", "NUMBER_OF_FILES"})
        config.addLabel(label);
    if (config.read(cfgFile) < 0)
        return false;
    config.warnUnknownLabels();
    const bool readOnce = config.get<bool>("READ_ONCE");
    mFlip = config.get<bool>("FLIP_RIGHT_LEFT");
    mFiles = fileFinder(config.getString("DIRECTORY"), config.getString("PREFIX"), config.getString("FILETYPE"));

    // With 20 files, streaming uses 8 slots, while READ_ONCE with NUMBER_OF_FILES 5 loads and
    // plays just the first 5. Zero means no matching file or a requested number of 0.
    const std::size_t slots =
        std::min(mFiles.size(), readOnce ? config.get<uint32_t>("NUMBER_OF_FILES") : streamingSlots);
    if (slots == 0) {
        ZEL_LOG(ERROR) << mName << ".init(): No image to play.";
        return false;
    }
    const bool readable = readImageSize();
    ZEL_LOG(STARTUP) << mName << ".init() W:" << mImageSize.x << "  H:" << mImageSize.y;
    if (!readable)
        return false;

    // If each file has its own slot, nothing needs to be read again, so streaming turns into the
    // read-once case.
    mReadOnce = readOnce || mFiles.size() == slots;
    ZEL_LOG(DEBUG) << mName << ".createFrames(): RGBA size=" << slots << "  (W=" << mImageSize.x
                   << " H=" << mImageSize.y << ")";
    // All slots get the size of the first file.
    mSlots.emplace(slots, mImageSize);
    readAllImages();
    return true;
}

bool ImageReader::readImageSize() {
    try {
        // Needs at least one file, which init() has made sure of by its check for zero slots.
        mImageSize = ::pixkit::read_png_dimensions(mFiles.front());
        return true;
    } catch (const std::exception& error) {
        ZEL_LOG(ERROR) << mName << ".init(): Could not read image: " << error.what();
        return false;
    }
}

void ImageReader::start() {
    mLineNumber = 0;
    // Once images have been replaced, the slots no longer start with the first file and are filled
    // anew. Otherwise they still hold what init() loaded, as in read-once mode, where this count
    // stays 0.
    if (mImagesConsumed > 0) {
        mSlots->resetIndex();
        readAllImages();
    }
    ZEL_LOG(STARTUP) << mName << ".start()";
}

void ImageReader::stop() const {
    ZEL_LOG(STARTUP) << mName << ".stop()";
}

void ImageReader::copyCurrView(int32_t xOffset, const ::pixkit::bgr8_view_t& frame, ::pixkit::RowPool* pool) const {
    const ::pixkit::bgr8c_view_t strip = mSlots->strip();
    const auto top = static_cast<std::ptrdiff_t>(mLineNumber % strip.height());
    ZEL_LOG(DEBUG) << mName << ".getCurrView() o=" << xOffset << " w=" << frame.width() << " h=" << frame.height()
                   << " top=" << top << " BufImage.height=" << strip.height();

    // The frame is for another process, which reads it long after this thread's caches have been filled again.
    const auto copyRows = [&](int first, int end, int) {
        // Each row depends on y alone, so bands can be copied in any order and by several workers.
        // The offset is in pixels of 3 bytes.
        for (std::ptrdiff_t y = first; y < end; ++y)
            ::pixkit::copy_streaming(::pixkit::row_data(strip, (top + y) % strip.height()) + 3 * xOffset,
                                     ::pixkit::row_data(frame, y), frame.width() * sizeof(::pixkit::bgr8_pixel_t));
        ::pixkit::end_streaming(); // before the pool hands the rows back
    };
    const int rows = static_cast<int>(frame.height());
    if (pool)
        pool->run(rows, copyBandRows, copyRows);
    else
        copyRows(0, rows, 0);
}

// Call after the frame has been copied, since passed images may be overwritten here. In read-once
// mode, moving the line number is enough, because the modulo in copyCurrView() repeats the strip.
void ImageReader::nextView(int32_t height) {
    mLineNumber += height;
    if (mReadOnce)
        return;
    const uint64_t currentImage = mLineNumber / mImageSize.y;
    ZEL_LOG(DEBUG) << mName << ".nextView() lineNumber=" << mLineNumber
                   << " m_index=" << mImagesConsumed % mSlots->size() << " i=" << currentImage % mSlots->size();
    // A loop, because a frame higher than an image can pass several at once. The slot is unlocked
    // first, as readNextImage() needs a free one.
    while (mImagesConsumed < currentImage) {
        mSlots->unlock(mImagesConsumed++ % mSlots->size());
        readNextImage();
    }
}

void ImageReader::readAllImages() {
    mNextFile = 0;
    mImagesConsumed = 0;
    // Ends when no slot is free, so the slots must be new or reset beforehand.
    while (const std::optional<std::size_t> slot = mSlots->nextIndex()) {
        ZEL_LOG(INFO) << mName << ".readAllImage() i=" << *slot << " " << mFiles[mNextFile].native();
        loadNextFile(*slot);
    }
}

void ImageReader::readNextImage() {
    // Throws if no slot is free.
    const std::size_t slot = mSlots->nextIndex().value();
    ZEL_LOG(DEBUG) << mName << ".readNextImage() i=" << slot << " " << mFiles[mNextFile].native();
    loadNextFile(slot);
}

void ImageReader::loadNextFile(std::size_t slot) {
    const fs::path& file = mFiles[mNextFile];
    // Checked separately so that the error names the file.
    if (!std::ifstream(file))
        throw std::runtime_error(file.native() + ": file_mgr: failed to open file");
    const ::pixkit::bgr8_view_t image = mSlots->getElement(slot);
    ::pixkit::read_png(file, image);
    // Mirrored once on loading, so copying a frame needs no extra step for it.
    if (mFlip)
        for (std::ptrdiff_t y = 0; y < image.height(); ++y)
            std::reverse(image.row_begin(y), image.row_end(y));
    // After the last file comes the first again, which makes streaming endless.
    mNextFile = (mNextFile + 1) % mFiles.size();
}

} // namespace zel::simu
