// Smooths a colour picture down its columns with a short kernel, in steps of a fixed number of columns; each step is
// one turn of the main loop, so that a long picture never blocks it, and a run can be cancelled between steps. Row y
// of the result is the kernel laid over rows y ... y + n - 1; the last n - 1 rows of the area are not written.
#pragma once

#include "platform/vorn/images/operator.hpp"
#include "platform/vorn/loop/event.hpp"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace barcode {

class conv1d : public vorn::img2op {
public:
    static constexpr int maxLength = 64;

    /// `done` runs on the main thread when a run ends: complete, failed or cancelled.
    explicit conv1d(std::function<void()> done);

    /// -1 for a kernel longer than 64 or empty, or whose largest magnitude lies above 127 or below 1/512; the
    /// columns per step are kept all the same. The integer kernel is scaled by 2^shift into 64 ... 127.
    int config(int32_t columnsPerStep, const float* kernel, int32_t length);
    /// Starts a run: -1 while one runs, for an empty kernel or no columns per step.
    int32_t exec(const vorn::image& source, const vorn::Lrect& from, vorn::image& destination,
                 const vorn::Lrect& to) override;
    /// Stops a run between steps; `done` follows at once and sees no error.
    void cancel();
    bool running() const { return running_; }
    /// Whether the last run failed.
    bool getresult() const { return error_; }

    /// Selects a column function by name; an unknown name computes nothing.
    void setAlgo(const std::string& name);
    std::string getAlgo() const;
    static std::vector<std::string> algorithms();

    int32_t shift() const { return shift_; }
    const std::array<int8_t, maxLength>& intKernel() const { return intKernel_; }

private:
    enum class Algo { IntRGB, IntRed, FloatRGB, FloatRed, DoubleRGB, DoubleRed, IntRegRGB, IntRegRed, None };

    void step();
    void columns(int32_t from, int32_t to);
    void redColumns(int32_t from, int32_t to);

    std::function<void()> done_;
    vorn::kernel_event stepEvent_;
    bool running_ = false, error_ = false;
    const vorn::image* source_ = nullptr;
    vorn::image* destination_ = nullptr;
    vorn::Lrect from_{}, to_{};
    int32_t column_ = 0, columnsPerStep_ = 0;
    std::array<int8_t, maxLength> intKernel_{};
    std::array<float, maxLength> floatKernel_{};
    int32_t length_ = 0, shift_ = 0;
    Algo algo_ = Algo::IntRed;
    std::vector<float> columns_, sums_; ///< of one step: its red bytes and their sums, column by column
};

} // namespace barcode
