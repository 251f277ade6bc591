/*
 * Collects printing functions while static objects are constructed, then runs them from `main`
 * once OpenCV's threading is off. `Figures` appends its function pointer to the list behind
 * `all()`, and `main` calls the entries in that order, so registration has to happen before `main`
 * starts. `noise()` makes its pictures on first use and keeps them for later callers.
 */
#include "bench/images/images_bench.hpp"
#include "bench/instruction_set.hpp"

#include <fmt/format.h>
#include <opencv2/core/utility.hpp>

#include <vector>

namespace bench::images {
namespace {

std::vector<void (*)()>& all() {
    // Local to the function, so that it exists at the first registration, whichever file's statics
    // are constructed first.
    static std::vector<void (*)()> printers;
    return printers;
}

} // namespace

const vorn::image& noise(vorn::ImageKind kind) {
    static const auto make = [](vorn::ImageKind k) {
        vorn::image picture(k, width, height);
        cv::randu(writableMatOf(picture), cv::Scalar::all(0), cv::Scalar::all(256));
        return picture;
    };
    static const vorn::image colour = make(vorn::ImageKind::Bgr);
    static const vorn::image grey = make(vorn::ImageKind::Grey);
    return kind == vorn::ImageKind::Grey ? grey : colour;
}

cv::Mat matOf(const vorn::image& picture) {
    return {picture.height(), picture.width(), CV_8UC(int(picture.bytesPerPixel())),
            const_cast<uint8_t*>(picture.bytes().data())};
}

cv::Mat writableMatOf(vorn::image& picture) {
    return {picture.height(), picture.width(), CV_8UC(int(picture.bytesPerPixel())), picture.writableBytes().data()};
}

void printRatio(const char* name, const char* reference, double ours, double theirs) {
    fmt::print("{}_vs_{} {:.2f}\n", name, reference, theirs / ours);
}

Figures::Figures(void (*print)()) {
    all().push_back(print);
}

} // namespace bench::images

int main() {
    cv::setNumThreads(0);
    bench::printInstructionSet("images");
    for (const auto print : bench::images::all())
        print();
}
