/*
 * Supplies the separate arithmetic steps between a measured field colour and the value that is
 * judged. The offset and the dead band depend on their arguments alone; the filter keeps state in
 * its FilterHistory and so must see the measurements of a field in order.
 */
#include "plugins/colmeas_plugin/measure/actual_values.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace colmeas {

namespace {

std::optional<double> leadingNumber(const vorn::Str& text) {
    if (text.empty())
        return std::nullopt;
    return std::strtod(text.c_str(), nullptr); // 0 when the text does not begin with a number
}

std::array<double, 3> components(const Lab& c) {
    return {c.L, c.a, c.b};
}

Lab fromComponents(const std::array<double, 3>& c) {
    return {c[0], c[1], c[2]};
}

} // namespace

StoredNominal StoredNominal::fromText(const vorn::Str& L, const vorn::Str& a, const vorn::Str& b) {
    return {leadingNumber(L), leadingNumber(a), leadingNumber(b)};
}

// A stored L* of 50 against a reference L* of 48 lifts a measured 49 to 51; a component without a
// stored value passes through unchanged.
Lab offsetCorrected(const Lab& measured, const StoredNominal& stored, const Lab& reference) {
    Lab actual = measured;
    if (stored.L)
        actual.L += *stored.L - reference.L;
    if (stored.a)
        actual.a += *stored.a - reference.a;
    if (stored.b)
        actual.b += *stored.b - reference.b;
    return actual;
}

Lab deadBand(const Lab& actual, const Lab& nominal, double width) {
    const auto act = components(actual), nom = components(nominal);
    std::array<double, 3> d{}, size{};
    for (size_t i = 0; i < 3; ++i) {
        d[i] = act[i] - nom[i];
        size[i] = std::abs(d[i]);
    }
    const double largest = *std::max_element(size.begin(), size.end());
    if (largest <= width)
        return nominal;
    std::array<double, 3> moved{};
    for (size_t i = 0; i < 3; ++i) {
        // Here largest exceeds width, so the divisor is positive for a width of 0 or more. With
        // width 1 and differences 4, 0.5 and 0 the steps are 1, 0.125 and 0, which cannot
        // overshoot the nominal.
        const double step = size[i] > width ? width : size[i] * width / largest;
        moved[i] = d[i] > 0 ? act[i] - step : act[i] + step;
    }
    return fromComponents(moved);
}

Lab FilterHistory::filter(const Lab& x, const FilterSettings& s) {
    if (!initialised) {
        // Seeding the history with the first input lets "ir" return that input unchanged, apart
        // from rounding.
        output = x1 = x2 = x;
        initialised = true;
    }
    // p1 and p2 are earlier inputs, not outputs. "ir" of order 1 with K1 0.25 turns 10 followed by
    // 20 into 0.25 * 20 + 0.75 * 10 = 12.5.
    const auto in = components(x), p1 = components(x1), p2 = components(x2);
    std::array<double, 3> y = in;
    for (size_t i = 0; i < 3; ++i) {
        if (s.type == "butterworth" && s.order == 1)
            y[i] = s.K1 * in[i] + s.K2 * p1[i];
        else if (s.type == "butterworth" && s.order == 2)
            y[i] = s.K1 * in[i] + s.K2 * p1[i] - s.K3 * p2[i];
        else if (s.type == "ir" && s.order == 1)
            y[i] = s.K1 * in[i] + (1 - s.K1) * p1[i];
        else if (s.type == "ir" && s.order == 2)
            y[i] = s.K2 * (s.K1 * in[i] + (1 - s.K1) * p1[i]) + (1 - s.K2) * p2[i];
    }
    x2 = x1;
    x1 = x;
    output = fromComponents(y);
    return output;
}

} // namespace colmeas
