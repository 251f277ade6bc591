/*
 * Sorts each result into one of five grades and recomputes all percentages after it, so counts and
 * shares stay in step.
 */
#include "plugins/barcode_plugin/results/grade_counts.hpp"

namespace barcode {

GradeCounts::Grade GradeCounts::gradeOf(double r) {
    if (r >= 3.5)
        return A;
    if (r >= 2.5)
        return B;
    if (r >= 1.5)
        return C;
    if (r >= 0.5)
        return D;
    return F;
}

void GradeCounts::count(double result) {
    ++counts_[gradeOf(result)];
    int32_t total = 0;
    for (int32_t c : counts_)
        total += c;
    for (int g = A; g <= F; ++g) {
        const float p = 100.0f * float(counts_[g]) / float(total);
        const int32_t cut = int32_t(p);
        shares_[g] = cut + (p - float(cut) > 0.5f ? 1 : 0);
    }
    // One A, one B and one F round to 33 each; F becomes 100 - 33 - 33 = 34.
    if (counts_[F] > 0)
        shares_[F] = 100 - shares_[A] - shares_[B] - shares_[C] - shares_[D];
}

} // namespace barcode
