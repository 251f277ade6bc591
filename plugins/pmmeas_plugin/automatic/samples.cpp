/*
 * Turns one result row into a register or impression sample. Measured values are read only in
 * state 1; in any other state they keep their defaults, and the taken and successful numbers tell
 * an empty row from a failed one.
 */
#include "plugins/pmmeas_plugin/automatic/samples.hpp"

#include "plugins/pmmeas_plugin/evaluation/measvalue.hpp"

namespace pmmeas {

RegSample RegSample::read(const vorn::Mrcrd& rows, size_t row) {
    RegSample sample;
    const int16_t state = rows.get(row, MeasValue::RegState);
    if (state == 0)
        return sample;
    // State 2, for example, gives taken 1 and successful 0.
    sample.taken = 1;
    if (state == 1) {
        sample.successful = 1;
        sample.position = rows.get(row, MeasValue::Position);
    }
    return sample;
}

ImpSample ImpSample::read(const vorn::Mrcrd& rows, size_t row) {
    ImpSample sample;
    const int16_t state = rows.get(row, MeasValue::ImpState);
    if (state == 0)
        return sample;
    sample.taken = 1;
    if (state == 1) {
        sample.successful = 1;
        sample.stddevFt = rows.get(row, MeasValue::StddevFt);
        sample.covrgHt1 = rows.get(row, MeasValue::CovrgHt1);
        sample.covrgHt2 = rows.get(row, MeasValue::CovrgHt2);
    }
    return sample;
}

} // namespace pmmeas
