#include "examples/press/labelweb/camera.hpp"

#include <numbers>
#include <random>
#include <span>

namespace labelweb {
namespace {

constexpr double wander = 2;           // pixels to each side
constexpr double drift = 0.03;         // of the brightness, up and down
constexpr double noiseDeviation = 1.5; // grey values
constexpr double lensDeviation = 0.75; // pixels

constexpr size_t noiseValues = 1 << 18;
constexpr int reach = 5; // pixels that wander and lens together can carry light

/// The standard fixes the generator's output but not that of its distributions.
double unit(std::mt19937& random) {
    return random() / 4294967296.0;
}

double fraction(double value) {
    return value - std::floor(value);
}

struct Tap {
    int offset;
    float weight;
};

/// The lens's spread, centred on where a shifted picture's pixel comes from. The weights add up to `gain`.
std::vector<Tap> lens(double shift, double gain) {
    std::vector<Tap> taps;
    float sum = 0;
    for (int offset = -reach; offset <= reach; ++offset) {
        const double deviations = (offset + shift) / lensDeviation;
        if (std::abs(deviations) < 3)
            sum += taps.emplace_back(offset, std::exp(-deviations * deviations / 2)).weight;
    }
    for (Tap& tap : taps)
        tap.weight *= gain / sum;
    return taps;
}

template <class Value>
void addWeighted(std::span<float> sums, const Value* values, float weight) {
    for (size_t i = 0; i < sums.size(); ++i)
        sums[i] += weight * values[i];
}

} // namespace

Camera::Camera(uint32_t seed) : mSeed(seed), mNoise(noiseValues) {
    std::mt19937 random(seed);
    for (double* phase : {&mWanderPhase, &mDriftPhase, &mSubPixelPhase})
        *phase = unit(random);
    // The sum of three uniform values is bell-shaped, and has no outliers beyond three deviations.
    for (float& value : mNoise)
        value = (unit(random) + unit(random) + unit(random) - 1.5) * 2 * noiseDeviation;
}

Exposure Camera::exposure(int picture) const {
    const auto wave = [=](double phase) { return std::sin(2 * std::numbers::pi * (phase + double(picture) / cycle)); };
    // Steps of 5/12 of a pixel spread any five pictures evenly over it, so that a short learning sees all positions.
    const auto subPixel = [&](int step) { return fraction(mSubPixelPhase + double(picture) * step / cycle) - 0.5; };
    return {.shiftX = std::round(wander * wave(mWanderPhase)) + subPixel(5),
            .shiftY = subPixel(-5),
            .gain = 1 + drift * wave(mDriftPhase)};
}

pixkit::bgr8_image_t Camera::take(const pixkit::bgr8c_view_t& print, int picture) const {
    const Exposure how = exposure(picture);
    const std::vector<Tap> along = lens(how.shiftY, 1), across = lens(how.shiftX, how.gain);
    std::seed_seq seeds{mSeed, uint32_t(picture)};
    std::mt19937 random(seeds);

    constexpr int margin = 3 * reach;
    const size_t values = 3 * print.width();
    std::vector<float> padded(values + 2 * margin), line(values);
    const std::span<float> blurred(&padded[margin], values);
    pixkit::bgr8_image_t image(print.dimensions());
    for (int y = 0; y < print.height(); ++y) {
        std::ranges::fill(blurred, 0.f);
        for (const Tap& tap : along)
            addWeighted(blurred, pixkit::row_data(print, (y + tap.offset + print.height()) % print.height()),
                        tap.weight);
        for (int i = 0; i < margin; ++i) {
            padded[i] = blurred[i % 3];
            padded[margin + values + i] = blurred[values - 3 + i % 3];
        }

        std::copy_n(&mNoise[random() % (noiseValues - values)], values, line.begin());
        for (const Tap& tap : across)
            addWeighted<float>(line, &padded[margin + 3 * tap.offset], tap.weight);
        std::ranges::transform(line, pixkit::row_data(view(image), y),
                               [](float value) { return std::clamp(int(value + 0.5f), 0, 255); });
    }
    return image;
}

} // namespace labelweb
