#include "plugins/barcode_plugin/analysis/conv1d.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace barcode {

namespace {

struct AlgoName {
    const char* name;
    int algo; ///< the index of the function; "default" is "intRed", "NULL" computes nothing
};

constexpr AlgoName table[] = {{"intRGB", 0},    {"intRed", 1},    {"floatRGB", 2},  {"floatRed", 3}, {"doubleRGB", 4},
                              {"doubleRed", 5}, {"intRegRGB", 6}, {"intRegRed", 7}, {"default", 1},  {"NULL", 8}};

} // namespace

conv1d::conv1d(std::function<void()> done)
    : img2op(vorn::ImageKind::Bgr), done_(std::move(done)), stepEvent_([this] { step(); }) {}

int conv1d::config(int32_t columnsPerStep, const float* kernel, int32_t length) {
    columnsPerStep_ = columnsPerStep;
    if (length > maxLength || length <= 0 || !kernel)
        return -1;
    float m = 0;
    for (int i = 0; i < length; ++i)
        m = std::max(m, std::fabs(kernel[i]));
    if (m > 127.0f)
        return -1;
    int32_t s = 0;
    if (m < 64.0f) {
        if (m * 32768.0f < 64.0f)
            return -1;
        s = 1;
        while (m * float(1 << s) < 64.0f)
            ++s;
    }
    for (int i = 0; i < length; ++i) {
        intKernel_[i] = int8_t(std::trunc(kernel[i] * float(1 << s)));
        floatKernel_[i] = kernel[i];
    }
    length_ = length;
    shift_ = s;
    return 0;
}

int32_t conv1d::exec(const vorn::image& source, const vorn::Lrect& from, vorn::image& destination,
                     const vorn::Lrect& to) {
    if (running_ || length_ <= 0 || columnsPerStep_ <= 0)
        return -1;
    source_ = &source;
    destination_ = &destination;
    from_ = from;
    to_ = to;
    error_ = false;
    running_ = true;
    column_ = from.x0;
    stepEvent_.trigger();
    return 0;
}

void conv1d::step() {
    if (!running_)
        return;
    if (!source_ || !destination_ || length_ <= 0)
        error_ = true;
    if (!error_) {
        const int32_t start = std::max(column_, from_.x0);
        const int32_t end = std::min(start + columnsPerStep_, from_.x1);
        columns(start, end);
        column_ = end;
    }
    if (column_ < from_.x1 && !error_) {
        stepEvent_.trigger();
        return;
    }
    running_ = false;
    source_ = nullptr;
    destination_ = nullptr;
    if (done_)
        done_();
}

// Row by row within the step, so that the source rows are read in order.
void conv1d::columns(int32_t from, int32_t to) {
    if (algo_ == Algo::None || from >= to)
        return;
    const bool rgb =
        algo_ == Algo::IntRGB || algo_ == Algo::FloatRGB || algo_ == Algo::DoubleRGB || algo_ == Algo::IntRegRGB;
    const bool integer =
        algo_ == Algo::IntRGB || algo_ == Algo::IntRed || algo_ == Algo::IntRegRGB || algo_ == Algo::IntRegRed;
    const int first = rgb ? 0 : 2;
    const vorn::image& src = *source_;
    const uint8_t* bytes = src.bytes().data();
    const size_t stride = src.bytesPerRow();
    const int32_t dx = to_.x0 - from_.x0, dy = to_.y0 - from_.y0;
    uint8_t* target = destination_->writableBytes().data();
    const size_t targetStride = destination_->bytesPerRow();
    // Locals, as the byte writes below could alias the members.
    const int n = length_, shift = shift_;
    const std::array<int8_t, maxLength> kernel = intKernel_;
    if (integer && !rgb)
        return redColumns(from, to);
    for (int32_t y = from_.y0; y + n <= from_.y1; ++y) {
        const uint8_t* inRow = bytes + size_t(y) * stride;
        uint8_t* out = target + size_t(y + dy) * targetStride + size_t(dx) * 3;
        for (int32_t c = from; c < to; ++c) {
            const uint8_t* in = inRow + size_t(c) * 3;
            uint8_t* o = out + size_t(c) * 3;
            for (int ch = first; ch < 3; ++ch) {
                if (integer) {
                    int32_t sum = 0;
                    const uint8_t* p = in + ch;
                    for (int k = 0; k < n; ++k, p += stride)
                        sum += int32_t(kernel[k]) * *p;
                    o[ch] = uint8_t(std::clamp(sum >> shift, 0, 255));
                } else {
                    long double sum = 0;
                    for (int k = 0; k < n; ++k)
                        sum += (long double)(floatKernel_[k]) * in[size_t(k) * stride + ch];
                    o[ch] = sum < 0 ? 0 : sum > 255 ? 255 : uint8_t(sum);
                }
            }
        }
    }
}

// The red byte alone is the filter's everyday work. The step's red bytes are copied into floats column by column,
// eight rows at a time and the rows in order, so that each column's sums run over contiguous values and vectorise.
// With at most 64 taps of 127 x 255 every sum is an integer below 2^24, which a float holds exactly, so the result
// is that of the integer sums. The results go back eight rows at a time.
void conv1d::redColumns(int32_t from, int32_t to) {
    constexpr int32_t block = 8;
    const int n = length_, shift = shift_;
    const int32_t rows = from_.y1 - from_.y0, sums = rows - n + 1, width = to - from;
    if (sums <= 0)
        return;
    const uint8_t* bytes = source_->bytes().data();
    const size_t stride = source_->bytesPerRow();
    uint8_t* target = destination_->writableBytes().data();
    const size_t targetStride = destination_->bytesPerRow();
    const int32_t dx = to_.x0 - from_.x0, dy = to_.y0 - from_.y0;
    // Columns of whole blocks and a little longer than the picture, so that they do not start in the same cache sets.
    const size_t length = size_t(rows + block - 1) / block * block + 24;
    columns_.resize(size_t(width) * length);
    sums_.assign(size_t(width) * length, 0.0f);
    for (int32_t y = 0; y < rows; y += block) {
        const int32_t count = std::min(block, rows - y);
        const uint8_t* in = bytes + size_t(from_.y0 + y) * stride + size_t(from) * 3 + 2;
        for (int32_t c = 0; c < width; ++c) {
            float* column = columns_.data() + size_t(c) * length + size_t(y);
            for (int32_t j = 0; j < count; ++j)
                column[j] = in[size_t(j) * stride + size_t(c) * 3];
        }
    }
    for (int32_t c = 0; c < width; ++c) {
        const float* column = columns_.data() + size_t(c) * length;
        float* sum = sums_.data() + size_t(c) * length;
        for (int k = 0; k < n; ++k) {
            const float tap = intKernel_[k];
            const float* in = column + k;
            for (int32_t y = 0; y < sums; ++y)
                sum[y] += tap * in[y];
        }
    }
    for (int32_t y = 0; y < sums; y += block) {
        const int32_t count = std::min(block, sums - y);
        uint8_t* out = target + size_t(from_.y0 + y + dy) * targetStride + size_t(from + dx) * 3 + 2;
        for (int32_t c = 0; c < width; ++c) {
            const float* sum = sums_.data() + size_t(c) * length + size_t(y);
            for (int32_t j = 0; j < count; ++j)
                out[size_t(j) * targetStride + size_t(c) * 3] = uint8_t(std::clamp(int32_t(sum[j]) >> shift, 0, 255));
        }
    }
}

void conv1d::cancel() {
    if (!running_)
        return;
    source_ = nullptr;
    destination_ = nullptr;
    running_ = false;
    stepEvent_.kill();
    if (done_)
        done_();
    error_ = false;
}

void conv1d::setAlgo(const std::string& name) {
    for (const AlgoName& a : table)
        if (name == a.name) {
            algo_ = Algo(a.algo);
            return;
        }
    algo_ = Algo::None;
}

std::string conv1d::getAlgo() const {
    for (const AlgoName& a : table)
        if (Algo(a.algo) == algo_)
            return a.name;
    return "";
}

std::vector<std::string> conv1d::algorithms() {
    std::vector<std::string> names;
    for (const AlgoName& a : table)
        names.push_back(a.name);
    return names;
}

} // namespace barcode
