/*
 * Builds one print repeat, plans which pictures show which defect, and writes the series with a
 * table of the defects and one of the layout. The constructor settles all state: it checks the
 * settings, paints the print, turns the layout into pixels and lists the planted defects. Pictures
 * are then made on demand from that state without changing it, so the writing threads share this
 * object and need just a counter between them.
 */
#include "examples/press/labelweb/label_web.hpp"

#include "platform/pixkit/png.hpp"

#include <fmt/format.h>

#include <fstream>
#include <future>

namespace labelweb {
namespace {

void requireBetween(const char* name, int value, int lowest, int highest) {
    if (value < lowest || value > highest)
        throw std::invalid_argument(fmt::format("{} must be from {} to {}, not {}", name, lowest, highest, value));
}

} // namespace

LabelWeb::LabelWeb(const Settings& settings) : mSettings(settings), mCamera(settings.seed) {
    requireBetween("width", settings.width, 500, 16384);
    requireBetween("height", settings.height, 350, 16384);
    requireBetween("good", settings.good, 1, 5000);
    requireBetween("lasting", settings.lasting, 1, 100);
    requireBetween("gap", settings.gap, 0, 100);

    mPrint.recreate(settings.width, settings.height, pixkit::bgr8_pixel_t(0, 0, 0));
    Canvas canvas(view(mPrint));
    mLayout = paintLabels(canvas, settings.faults);
    for (Element& element : mLayout)
        element.place = canvas.toPixels(element.place);
    if (settings.flawless)
        return;
    for (const Defect& defect : defects()) {
        // The count grows with mPlanted, so before the push it is the first free index: with 12
        // good, 4 lasting and 3 gap, the defects start at 12, 19, 26 and so on.
        const int first = pictureCount();
        const Exposure exposure = mCamera.exposure(first);
        const auto column = [&](double x) { return int(std::lround(x + exposure.shiftX)); };
        const auto row = [&](double y) { return int(std::lround(y + exposure.shiftY)); };
        const Box place = canvas.toPixels(defect.place);
        // Planted refers to the defect and does not copy it, so the list behind defects() must
        // outlive this object. The corners include the camera's shift in the first picture.
        mPlanted.push_back({defect, first, column(place.x), row(place.y), column(place.right()), row(place.bottom())});
    }
}

int LabelWeb::pictureCount() const {
    return mSettings.good + int(mPlanted.size()) * (mSettings.lasting + mSettings.gap);
}

pixkit::bgr8_image_t LabelWeb::picture(int index) const {
    const auto shown = std::ranges::find_if(mPlanted, [&](const Planted& planted) {
        return index >= planted.firstPicture && index < planted.firstPicture + mSettings.lasting;
    });
    if (shown == mPlanted.end())
        return mCamera.take(const_view(mPrint), index);

    // A copy takes the defect, because mPrint is shared by the threads and stays the ground for
    // the clean pictures.
    pixkit::bgr8_image_t spoilt = mPrint;
    Canvas canvas(view(spoilt));
    shown->defect.paint(canvas, shown->defect.place);
    return mCamera.take(const_view(spoilt), index);
}

std::string LabelWeb::fileName(int index) {
    return fmt::format("web{:04}.png", index);
}

void LabelWeb::write(const std::filesystem::path& folder) const {
    create_directories(folder);
    writePictures(folder);
    // remove() returns false for a file that is not there, which ends the loop: 30 pictures
    // written over 50 delete web0030 to web0049.
    for (int stale = pictureCount(); remove(folder / fileName(stale));)
        ++stale;
    writePlanted(folder / "planted.csv");
    writeLayout(folder / "layout.csv");
}

void LabelWeb::writePictures(const std::filesystem::path& folder) const {
    std::atomic<int> next = 0;
    const auto work = [&] {
        for (int index = next++; index < pictureCount(); index = next++)
            pixkit::write_png(folder / fileName(index), const_view(picture(index)), pixkit::PngCompression::Fast);
    };
    // hardware_concurrency() may return 0, hence the lower bound of one worker.
    std::vector<std::future<void>> workers(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
    for (auto& worker : workers)
        worker = std::async(std::launch::async, work);
    // get() passes on a worker's exception, so a failed write ends the run.
    for (auto& worker : workers)
        worker.get();
}

void LabelWeb::writePlanted(const std::filesystem::path& file) const {
    std::ofstream out(file);
    out << "file,kind,class,x0,y0,x1,y1\n";
    for (const auto& [defect, first, x0, y0, x1, y1] : mPlanted)
        out << fmt::format("{},{},{},{},{},{},{}\n", fileName(first), defect.kind, defect.expectedClass, x0, y0, x1,
                           y1);
    // Flushing here shows an error in the last buffered rows, which the stream's destructor would
    // swallow.
    if (!out.flush())
        throw std::runtime_error("cannot write " + file.string());
}

/// Lanes count from 1 there, as the operator sees them.
void LabelWeb::writeLayout(const std::filesystem::path& file) const {
    std::ofstream out(file);
    out << "kind,name,unit,lane,x0,y0,x1,y1\n";
    for (const auto& [kind, name, unit, lane, place] : mLayout)
        out << fmt::format("{},{},{},{},{:.2f},{:.2f},{:.2f},{:.2f}\n", kind, name, unit, lane + 1, place.x, place.y,
                           place.right(), place.bottom());
    if (!out.flush())
        throw std::runtime_error("cannot write " + file.string());
}

} // namespace labelweb
