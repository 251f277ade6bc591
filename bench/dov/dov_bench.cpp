// The sheet inspection of one 1280 x 1024 image against a learnt reference, alignment to rating, against the same
// steps in plain OpenCV, both on one thread. Prints dov_inspect_ms and dov_inspect_vs_opencv, OpenCV's time over
// ours, after checking that both give the same label image.
#include "bench/instruction_set.hpp"
#include "bench/timing.hpp"
#include "platform/vorn/values/image_ops.hpp"
#include "plugins/dov_plugin/engine/inspection_engine.hpp"
#include "plugins/dov_plugin/engine/testing/pictures.hpp"

#include <fmt/format.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>

namespace {

using vorn::image;

constexpr int width = 1280, height = 1024;

// The header borrows the image's bytes, so `picture` must outlive it. No step is passed, so the
// rows must follow each other without padding.
cv::Mat matOf(const image& picture) {
    return {picture.height(), picture.width(), CV_8UC(int(picture.bytesPerPixel())),
            const_cast<uint8_t*>(picture.bytes().data())};
}

using dovtesting::serverDefaults;

/// A print: noise smoothed a little, so that it has structure at more than one scale.
image print() {
    image picture(vorn::ImageKind::Bgr, width, height);
    cv::Mat mat(height, width, CV_8UC3, picture.writableBytes().data());
    cv::randu(mat, cv::Scalar::all(0), cv::Scalar::all(250));
    cv::GaussianBlur(mat, mat, {3, 3}, 0.8);
    return picture;
}

/// The same steps as the engine's inspection, in OpenCV.
class Reference {
public:
    Reference(const dovreference& reference, const DOVInspAttr& attributes, int16_t sensitivity)
        : ref_(reference), a_(attributes), sensitivity_(sensitivity) {}

    /// The label image; empty when the alignment fails.
    cv::Mat inspect(const cv::Mat& picture) {
        const int s = a_.m_CorrSize, r = a_.m_CorrRange;
        const cv::Point p(ref_.CorPos.x, ref_.CorPos.y);
        // The square reaches the template size plus the search range to each side of the learnt
        // position, and is cut at the picture's edges.
        const cv::Rect area =
            cv::Rect(p.x - r - s, p.y - r - s, 2 * (r + s), 2 * (r + s)) & cv::Rect(0, 0, picture.cols, picture.rows);
        const cv::Mat templ = matOf(ref_.CorImg);
        cv::resize(picture(area), half_, {area.width / 2, area.height / 2}, 0, 0, cv::INTER_AREA);
        cv::resize(templ, halfTemplate_, {templ.cols / 2, templ.rows / 2}, 0, 0, cv::INTER_AREA);
        cv::matchTemplate(half_, halfTemplate_, coarse_, cv::TM_CCOEFF_NORMED);
        cv::Point coarseBest;
        cv::minMaxLoc(coarse_, nullptr, nullptr, nullptr, &coarseBest);
        // `coarseBest` is the template's top left corner at half size. Adding half the small
        // template gives its centre, doubling returns to full size, and the area's corner leads
        // back to picture coordinates.
        const cv::Point centre =
            area.tl() + (coarseBest + cv::Point(halfTemplate_.cols / 2, halfTemplate_.rows / 2)) * 2;
        // Four pixels more than the template in each direction leave 5 x 5 positions, two to each
        // side of the coarse centre. The rectangle must lie inside the picture, as OpenCV rejects
        // a view beyond it.
        const cv::Rect fine(centre.x - 2 - templ.cols / 2, centre.y - 2 - templ.rows / 2, templ.cols + 4,
                            templ.rows + 4);
        cv::matchTemplate(picture(fine), templ, fine_, cv::TM_CCOEFF_NORMED);
        double quality = 0;
        cv::Point fineBest;
        cv::minMaxLoc(fine_, nullptr, &quality, nullptr, &fineBest);
        // A quality equal to the minimum fails too. `main` takes the empty result as a difference
        // between the two inspections.
        if (quality <= a_.m_MinCorr)
            return {};
        // The displacement of the print from its learnt position. With a coarse centre at p + (4,
        // -4) and a fine best of (3, 3), it is (4 - 2 + 3, -4 - 2 + 3) = (5, -3).
        const cv::Point offset = cv::Point(centre.x - 2, centre.y - 2) + fineBest - p;
        // The picture less `r` on each side, moved with the print. It stays inside the picture
        // while the offset is at most `r` in each direction, and its size must equal that of the
        // reference's band images for the subtractions below.
        const cv::Rect clip(offset.x + r, offset.y + r, picture.cols - 2 * r, picture.rows - 2 * r);

        cv::cvtColor(picture, grey_, cv::COLOR_BGR2GRAY);
        // The mean is taken over the whole picture, not the clip. The clamp limits the correction:
        // with a range of 0.2, a quotient of 1.5 becomes 1.2.
        const double quotient = ref_.RefLuminance / cv::mean(grey_)[0];
        picture.convertTo(working_, -1, std::clamp(quotient, 1.0 - a_.m_AdjLumRng, 1.0 + a_.m_AdjLumRng));

        // Both subtractions stop at 0, so a value inside the band gives 0 and one outside gives
        // its distance from the nearer limit. For a band of 50 to 60, the value 65 gives 5 above
        // and 0 below.
        cv::subtract(working_(clip), matOf(ref_.RefMax), above_);
        cv::subtract(matOf(ref_.RefMin), working_(clip), below_);
        cv::add(above_, below_, band_);
        band_.convertTo(squares_, CV_32F);
        cv::multiply(squares_, squares_, squares_);
        // The row of ones adds the three squared channels into one, so the root is the Euclidean
        // length: distances of 3, 4 and 12 give 13. The conversion to bytes caps it at 255.
        cv::transform(squares_, sum_, cv::Matx13f(1, 1, 1));
        cv::sqrt(sum_, sum_);
        sum_.convertTo(difference_, CV_8U);

        const cv::Mat streak = label(a_.m_RakelW, a_.m_RakelH, a_.m_RakelContrast, a_.m_RakelGain);
        const cv::Mat tone = label(a_.m_TonenW, a_.m_TonenH, a_.m_TonenContrast, a_.m_TonenGain);
        const cv::Mat spot = label(a_.m_SpotW, a_.m_SpotH, a_.m_SpotContrast, a_.m_SpotGain);
        cv::Mat labels = cv::Mat::zeros(difference_.size(), CV_8U);
        // Pixels closer to the edge than margin plus outline width stay 0 in the labels and so
        // cannot lower the rating.
        const int e = a_.m_OutlineMargin + a_.m_OutlineWidth;
        const cv::Rect inner(e, e, labels.cols - 2 * e, labels.rows - 2 * e);
        // The additions saturate, so a pixel found by several windows holds at most 255.
        cv::add(streak(inner), tone(inner), labels(inner));
        cv::add(labels(inner), spot(inner), labels(inner));
        // One minus the mean label over all pixels, border included: a label sum of 100 in 1000
        // pixels gives 0.9, and a mean of 1 or more gives 0.
        rating_ = std::max(0.0, 1.0 - cv::sum(labels)[0] / double(labels.total()));
        return labels;
    }

    double rating() const { return rating_; }

private:
    /// The window sums, then offset and gain through a table of every sum, written inside the border that the
    /// engine leaves.
    cv::Mat label(int w, int h, double contrast, double gain) {
        // Unnormalised sums keep the arithmetic in whole numbers, so that the labels can be
        // compared exactly.
        cv::boxFilter(difference_, sums_, CV_32S, {2 * w + 1, 2 * h + 1}, {-1, -1}, false, cv::BORDER_REPLICATE);
        const int64_t window = int64_t(2 * w + 1) * (2 * h + 1);
        const double threshold = (1.0 - sensitivity_ / 100.0) * a_.m_SensitivityGain + contrast;
        const auto offset = int64_t(std::trunc(-threshold * double(window)));
        const auto factor = int64_t(std::trunc(100.0 / gain));
        // The table has an entry for each possible sum, up to 255 in the whole window. With a
        // window of 9, a threshold of 5 and a gain of 2, offset is -45 and factor 50, so a sum of
        // 90 gives 45 * 50 / 900 = 2. Sums below the threshold clamp to 0.
        std::vector<uint8_t> byteOf(size_t(255 * window + 1));
        for (size_t sum = 0; sum < byteOf.size(); ++sum)
            byteOf[sum] = uint8_t(std::clamp<int64_t>((int64_t(sum) + offset) * factor / (100 * window), 0, 255));
        cv::Mat out = cv::Mat::zeros(difference_.size(), CV_8U);
        for (int y = h / 2; y < out.rows - h / 2; ++y) {
            const int32_t* in = sums_.ptr<int32_t>(y);
            uint8_t* row = out.ptr<uint8_t>(y);
            for (int x = w / 2; x < out.cols - w / 2; ++x)
                row[x] = byteOf[size_t(in[x])];
        }
        return out;
    }

    dovreference ref_;
    DOVInspAttr a_;
    int16_t sensitivity_;
    double rating_ = 0;
    // Kept between calls, as OpenCV reuses a matrix whose size and type still fit. The untimed
    // first run makes these allocations.
    cv::Mat half_, halfTemplate_, coarse_, fine_, grey_, working_, above_, below_, band_, squares_, sum_, difference_,
        sums_;
};

} // namespace

int main() {
    bench::printInstructionSet("dov");
    cv::setNumThreads(0);
    const DOVInspAttr attributes = serverDefaults();
    DOVInspectionFuncC engine;
    engine.SetAttributes(attributes);
    const image learnt = print();
    dovreference reference;
    // Five passes over the same print fill one reference. Each starts with `Clear` and calls
    // `ProcessImage` until it returns false.
    for (int i = 0; i < 5; ++i) {
        dovresultmeasure measure;
        engine.Clear();
        while (engine.ProcessImage(learnt, reference, measure)) {
        }
    }
    if (reference.RefActSize != 5 || reference.CorImg.empty()) {
        std::fprintf(stderr, "dov_bench: the reference was not learnt\n");
        return 1;
    }

    // The print moved by (5, -3), with a dark spot.
    image inspected(vorn::ImageKind::Bgr, width, height);
    cv::Mat moved = matOf(inspected);
    cv::Mat original = matOf(learnt);
    // Pixel (x, y) of the print goes to (x + 5, y - 3). The spot is filled in afterwards, as this
    // copy would overwrite it.
    cv::Mat(original(cv::Rect(0, 3, width - 5, height - 3))).copyTo(moved(cv::Rect(5, 0, width - 5, height - 3)));
    vorn::fillPixels(inspected, {600, 500, 612, 512}, vorn::rgb(0, 0, 0));

    dovresultmeasure ours;
    const auto runOurs = [&] {
        // Each run works on its own copy, so that all start from the same learnt state.
        dovreference working = reference;
        ours = {};
        engine.Clear();
        while (engine.ProcessImage(inspected, working, ours)) {
        }
    };
    // The sensitivity enters the threshold in `label`: 95 leaves 0.05 of the sensitivity gain,
    // plus the contrast.
    Reference theirs(reference, attributes, 95);
    cv::Mat labels;
    const auto runTheirs = [&] { labels = theirs.inspect(moved); };

    runOurs();
    runTheirs();
    if (ours.Mode != DOVMode::DOV_MOD_ISP || labels.empty() || cv::countNonZero(matOf(ours.LabelImg) != labels) != 0 ||
        ours.Rating != theirs.rating()) {
        std::fprintf(stderr, "dov_bench: the two inspections differ (mode %d, rating %f against %f)\n", ours.Mode,
                     ours.Rating, theirs.rating());
        return 1;
    }
    const auto [oursMs, theirsMs] = bench::shortestTimes(10, runOurs, runTheirs);
    fmt::print("dov_inspect_ms {:.2f}\n", oursMs);
    fmt::print("dov_inspect_vs_opencv {:.2f}\n", theirsMs / oursMs);
    return 0;
}
