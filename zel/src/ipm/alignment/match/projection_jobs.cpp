/*
 * Reduces camera lines to mean colours, per line, per column, or per line for several bands. Each
 * job first checks its columns against the view, then sums the channels as integers, and only at
 * the end turns the sums into means. That last step is separate for the line and column jobs, so
 * that sums gathered elsewhere give the same entries.
 */
#include "zel/src/ipm/alignment/match/projection_jobs.hpp"

#include "platform/pixkit/sums.hpp"
#include "zel/src/tools/log.hpp"
#include "zel/src/tools/zel_exception.hpp"

namespace zel::alignment {
namespace {

using View = ::pixkit::bgr8c_view_t;
using BgrSum = std::array<uint32_t, 3>;

void checkArea(const std::string& job, const char* complaint, const View& view, int64_t firstColumn, int64_t width,
               int64_t height) {
    // The width is 64 bits wide, so that the sum with the first column cannot overflow before it
    // is compared.
    if (firstColumn >= 0 && width >= 0 && firstColumn + width <= view.width() && height >= 0 && height <= view.height())
        return;
    ZEL_LOG(ERROR) << job << "::process() view.width()=" << view.width() << " m_Width=" << width
                   << " view.height()=" << view.height() << " m_Height=" << height << " firstX=" << firstColumn;
    throw ZelException(job + "::process() " + complaint);
}

const uint8_t* pixelAt(const View& view, int x, std::ptrdiff_t y) {
    return ::pixkit::row_data(view, y) + 3 * x;
}

/// The reciprocal has single precision and the product is truncated, so a mean can be one too low.
class ReciprocalMean {
public:
    // Without pixels the factor is 0, which makes the mean black instead of dividing by zero.
    explicit ReciprocalMean(int pixels) : m_Factor(pixels == 0 ? 0.0f : 1.0f / static_cast<float>(pixels)) {}

    // The sums come in memory order, blue first, while an entry starts with red.
    GpEntry operator()(const BgrSum& sum) const { return {scale(sum[2]), scale(sum[1]), scale(sum[0])}; }

private:
    uint8_t scale(uint32_t sum) const { return static_cast<uint8_t>(sum * m_Factor); }

    double m_Factor;
};

} // namespace

GpDataArray GlobProjJobX::process(const View& view) const {
    checkArea("GlobProjJobX", "view - param mismatch", view, firstColumn, width, view.height());
    std::vector<BgrSum> sums(view.height());
    for (std::ptrdiff_t y = 0; y < view.height(); ++y)
        sums[y] = ::pixkit::sum_channels(pixelAt(view, firstColumn, y), width);
    return meansOf(sums);
}

bool GlobProjJobX::fits(const View& view) const {
    return firstColumn >= 0 && width >= 0 && firstColumn + width <= view.width();
}

GpDataArray GlobProjJobX::meansOf(std::span<const BgrSum> sums) const {
    GpDataArray entries(sums.size());
    // Three lines go into each smoothed sum, so the divisor grows with them. For width 2 and line
    // sums 10, 40 and 70, the first line gives (10 + 10 + 40) / 6 = 10.
    const ReciprocalMean mean(filter ? 3 * width : width);
    for (size_t y = 0; y < sums.size(); ++y) {
        // A copy, since the next line still needs this line's unsmoothed sum.
        BgrSum sum = sums[y];
        if (filter)
            for (size_t c = 0; c < 3; ++c)
                sum[c] += sums[y == 0 ? 0 : y - 1][c] + sums[std::min(y + 1, sums.size() - 1)][c];
        entries[y] = mean(sum);
    }
    return entries;
}

GpDataArray GlobProjJobY::process(const View& view) const {
    checkArea("GlobProjJobY", "wrong width or height", view, firstColumn, width, height);
    GpDataArray entries(width);
    // Must come before meansOf, which divides by the height.
    if (height == 0)
        return entries;

    std::vector<uint32_t> sums(3 * entries.size());
    ::pixkit::sum_columns(pixelAt(view, firstColumn, 0), ::pixkit::row_step(view), height, sums);
    return meansOf(sums, height);
}

GpDataArray GlobProjJobY::meansOf(std::span<const uint32_t> sums, int height) {
    GpDataArray entries(sums.size() / 3);
    const auto mean = [&](size_t index) { return static_cast<uint8_t>(sums[index] / static_cast<uint32_t>(height)); };
    for (size_t x = 0; x < entries.size(); ++x)
        entries[x] = {mean(3 * x + 2), mean(3 * x + 1), mean(3 * x)};
    return entries;
}

std::vector<GpDataArray> GlobColumnsProjJob::process(const View& view) const {
    // The bands together span (bands - 1) * step + width columns: four of width 100 at step 50
    // need 250.
    checkArea("GlobColumnsProjJob", "view - param mismatch", view, firstColumn, int64_t{bands - 1} * step + width,
              view.height());
    std::vector<GpDataArray> projections(bands, GpDataArray(view.height()));
    const ReciprocalMean mean(width);
    for (std::ptrdiff_t y = 0; y < view.height(); ++y) {
        const uint8_t* left = pixelAt(view, firstColumn, y);
        BgrSum sum = ::pixkit::sum_channels(left, width);
        projections[0][y] = mean(sum);
        for (int band = 1; band < bands; ++band) {
            // Slides the sum along instead of adding up each band anew: the column entering on the
            // right is added, the one leaving on the left taken off. A negative difference wraps
            // in the unsigned sum, which still ends up exact.
            for (int i = 0; i < step; ++i, left += 3)
                for (int c = 0; c < 3; ++c)
                    sum[c] += left[3 * width + c] - left[c];
            projections[band][y] = mean(sum);
        }
    }
    return projections;
}

} // namespace zel::alignment
