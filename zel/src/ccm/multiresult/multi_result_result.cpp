/*
 * Writes a result to disk for diagnosis: a text report and, if asked, the defect images as PNG
 * files. The first call of diagnose creates one run folder, which later calls share. Format 12
 * gives result_12.txt there, and its images, such as imageNew_5.png, go into the subfolder
 * result_12.
 */
#include "zel/src/ccm/multiresult/multi_result_result.hpp"

#include "platform/pixkit/png.hpp"
#include "platform/vorn/values/text.hpp"
#include "zel/src/pixkit/img_convert.hpp"
#include "zel/src/tools/clock.hpp"
#include "zel/src/tools/log.hpp"
#include "zel/src/tools/zel_exception.hpp"
#include "zel/src/zel/defect_class.hpp"

#include <fstream>

namespace zel::ccm::multiresult {
namespace {

namespace fs = std::filesystem;

/// Named like "2010-03-15_14-05-09".
fs::path makeRunFolder() {
    std::string name = tools::localTimeText();
    if (name.empty())
        throw ZelException("MultiResultResult::diagnose() The local time is not available.");
    // Turns "2010-03-15T14:05:09" into "2010-03-15_14-05-09", since Windows allows no colon in
    // file names.
    std::ranges::replace(name, 'T', '_');
    std::ranges::replace(name, ':', '-');
    fs::create_directory(name);
    return name;
}

void writeImage(const vorn::image& image, const fs::path& file) {
    // Checked before the folder is created, so a result without any image leaves no empty folder
    // behind.
    if (image.empty()) {
        ZEL_LOG(WARNING) << "MRR.diagnose() Write file failed: size of image is zero.";
        return;
    }
    fs::create_directory(file.parent_path());
    ZEL_LOG(DEBUG) << "MRR.diagnose() Write file: " << file.string() << " Image-size: " << image.width() << ", "
                   << image.height();
    ::pixkit::write_png(file, boost::gil::view(image));
}

void writeDefects(std::ostream& out, const char* kind, const std::vector<MrsDefectInfo>& defects,
                  const std::optional<fs::path>& imageFolder) {
    out << '\n' << kind << "Defects (Size=" << defects.size() << ")\n";
    for (const MrsDefectInfo& defect : defects) {
        // The label ClustId stands before mId, the number that also names the image file, and not
        // before mClustId.
        out << "\tClustId=" << defect.mId << "\n\tClass=" << iface::ZelDefectClass::getString(defect.mClass)
            << "\n\tMagnitude=" << defect.mMagnitude << "\n\tRect=" << toRectangle(defect.mRect).toString()
            << "\n\tImgScale=" << defect.mImgScale << "\n\tImgRect=" << toRectangle(defect.mPlan.mImgRect).toString()
            << "\n\tStrategy=" << vorn::toText(defect.mStrategy) << std::endl;
        if (imageFolder)
            writeImage(defect.mImage, *imageFolder / fmt::format("image{}_{}.png", kind, defect.mId));
    }
}

} // namespace

int MultiResultResult::diagnose(bool withImages) const {
    // Set by the first call only; if that throws, the next call tries again. The path is relative,
    // so the working directory must not change between calls.
    static const fs::path rootPath = makeRunFolder();
    const std::string baseName = fmt::format("result_{}", mFormatId);
    std::ofstream out(rootPath / (baseName + ".txt"));
    if (!out) {
        // Read at once, before another call can overwrite errno.
        const std::string reason = std::generic_category().message(errno);
        ZEL_LOG(ERROR) << "MultiResultResult::diagnose() '" << baseName << ".txt' open failed :" << reason;
        return -1;
    }
    // From here on a failed write throws instead of passing unnoticed.
    out.exceptions(std::ios::badbit);

    const auto imageFolder = withImages ? std::optional(rootPath / baseName) : std::nullopt;
    out << "FormatId=" << mFormatId << "\nAligned=" << std::boolalpha << mAligned << '\n';
    writeDefects(out, "New", mNewDefects, imageFolder);
    writeDefects(out, "Upd", mUpdDefects, imageFolder);
    out << "\nOldDefects (Size=" << mEndedIds.size() << ")\n";
    if (!mEndedIds.empty())
        out << fmt::format("\tClustIds={}", fmt::join(mEndedIds, ", "));
    // Brings out a write error while it can still throw; the stream's destructor would swallow it.
    out.flush();
    return 0;
}

} // namespace zel::ccm::multiresult
