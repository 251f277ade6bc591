// Two figures of the barcode verification, each a ratio within one run on one thread.
// conv1d_vs_plain: the column filter ("intRed", 9 coefficients, 10 columns per step, the steps back to back) over a
// 1280 x 1024 colour picture, against a plain loop that does the same fixed-point sums; at least 1.
// bcfind_vs_gauss: a 5 x 5 Gaussian blur of a 1280 x 1024 grey picture holding one EAN-13 on printed texture, against
// the search for that symbol. A yardstick only: the search's cost is its decode tries, which nothing else does.

#include "bench/instruction_set.hpp"
#include "bench/timing.hpp"
#include "platform/vorn/loop/loop.hpp"
#include "plugins/barcode_plugin/analysis/conv1d.hpp"
#include "plugins/barcode_plugin/find/barcodeprepare.hpp"
#include "plugins/barcode_plugin/grade/symbologygrade.hpp"
#include "plugins/barcode_plugin/testing/symbols.hpp"

#include <fmt/format.h>
#include <opencv2/imgproc.hpp>

#include <random>

namespace {

using vorn::image;

image noisyColour() {
    image picture(vorn::ImageKind::Bgr, 1280, 1024);
    std::mt19937 random(5);
    std::uniform_int_distribution<int> value(0, 255);
    for (int32_t y = 0; y < picture.height(); ++y)
        for (uint8_t& b : picture.writableRow(y))
            b = uint8_t(value(random));
    return picture;
}

// The same sums as the filter's integer kernel: red byte only, shifted and clamped; the last n - 1 rows untouched.
void plainColumns(const image& in, image& out, const std::array<int8_t, 64>& k, int n, int shift) {
    const size_t stride = in.bytesPerRow();
    const uint8_t* src = in.bytes().data();
    for (int32_t y = 0; y + n <= in.height(); ++y) {
        uint8_t* row = out.writableRow(y).data();
        for (int32_t x = 0; x < in.width(); ++x) {
            int32_t sum = 0;
            for (int i = 0; i < n; ++i)
                sum += int32_t(k[i]) * src[size_t(y + i) * stride + size_t(x) * 3 + 2];
            row[size_t(x) * 3 + 2] = uint8_t(std::clamp(sum >> shift, 0, 255));
        }
    }
}

barcode::GreyPicture texturedSymbol() {
    barcode::GreyPicture p = barcode::drawSymbol({.text = "4006381333931", .paper = 254});
    std::mt19937 random(7);
    std::uniform_int_distribution<int> texture(120, 250);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.at(x, y) == 254)
                p.at(x, y) = uint8_t((x / 7 + y / 5) % 3 == 0 ? texture(random) / 2 : texture(random));
    return p;
}

} // namespace

int main() {
    bench::printInstructionSet("barcode");
    const image source = noisyColour();
    const float kernel[9] = {0.05f, 0.08f, 0.12f, 0.15f, 0.2f, 0.15f, 0.12f, 0.08f, 0.05f};
    barcode::conv1d filter{nullptr};
    filter.setAlgo("intRed");
    if (filter.config(10, kernel, 9) < 0)
        return 1;
    image filtered = source, plain = source;
    const auto columns = [&] {
        vorn::image_filter(filter, source, {}, filtered);
        vorn::loop().runUntil([&] { return !filter.running(); }, std::chrono::seconds(60));
    };
    const auto plainLoop = [&] { plainColumns(source, plain, filter.intKernel(), 9, filter.shift()); };
    columns();
    plainLoop();
    if (filtered != plain || filter.running()) {
        fmt::print(stderr, "the column filter and the plain loop answer differently\n");
        return 1;
    }
    const auto [ours, theirs] = bench::shortestTimes(5, columns, plainLoop);
    fmt::print("conv1d_ms {:.2f}\nconv1d_vs_plain {:.2f}\n", ours, theirs / ours);

    barcode::GreyPicture picture = texturedSymbol();
    const barcode::ImageView view{1, picture.width, picture.height, picture.pixels.data(), picture.width};
    cv::Mat grey(picture.height, picture.width, CV_8UC1, picture.pixels.data()), blurred;
    barcode::DecodeEan13 decoder;
    barcode::BarcodeEan13 grade;
    bool found = false;
    const auto search = [&] {
        barcode::DecodeData data;
        barcode::BarcodePrepare finder(0, 255);
        found = finder.findCodeNG(view, data, decoder, grade, {});
    };
    const auto gauss = [&] { cv::GaussianBlur(grey, blurred, cv::Size(5, 5), 0); };
    cv::setNumThreads(1);
    search();
    if (!found) {
        fmt::print(stderr, "the search does not find the symbol\n");
        return 1;
    }
    const auto [find, blur] = bench::shortestTimes(5, search, gauss);
    fmt::print("bcfind_ms {:.2f}\nbcfind_vs_gauss {:.3f}\n", find, blur / find);
}
