// The counts of the grades A to F among a job's barcode results, and their shares in per cent.
#pragma once

#include <array>
#include <cstdint>

namespace barcode {

class GradeCounts {
public:
    enum Grade { A, B, C, D, F };

    /// 3.5 or more is A, then a grade per unit down to D from 0.5; anything else (not a number too) is F.
    static Grade gradeOf(double result);

    void count(double result);
    void clear() { *this = GradeCounts{}; }
    int32_t number(Grade g) const { return counts_[g]; }
    /// Rounded shares; a fraction of exactly one half rounds down. Once there is an F, its share makes the five add
    /// up to 100.
    int32_t share(Grade g) const { return shares_[g]; }

private:
    std::array<int32_t, 5> counts_{};
    std::array<int32_t, 5> shares_{};
};

} // namespace barcode
