// What is measured of each defect class: the value that a defect carries, the threshold of a sensitivity set that it
// is compared with, and the magnitude that the operator sees.
#pragma once

#include "ifaces/zel_ifc/iccmsens.hpp"
#include "zel/src/zel/defect_class.hpp"

namespace zel::ccm {

struct DefectMeasure {
    enum class Threshold { Minimum, Maximum };

    int16_t defectClass;
    vorn::Field<vorn::Mrcrd> setField; ///< of a sensitivity set
    const vorn::Rcrddscr& (*descriptor)();
    vorn::Field<double> field;
    Threshold threshold;
    double (*magnitude)(double value); ///< 0 to 1

    /// Values and thresholds alike travel as a list of one row.
    vorn::Mrcrd toRecord(double value) const {
        vorn::Mrcrd record(descriptor());
        record.append().set(field, value);
        return record;
    }
    /// 0 if the list has no such value.
    double valueIn(const vorn::Mrcrd& record) const { return record.get(0, field); }
};

/// Rises from 0 towards 1, and is 0.5 at `half`.
constexpr double saturate(double value, double half) {
    return value / (half + value);
}

// clang-format off
inline constexpr DefectMeasure defectMeasures[] = {
    {iface::ZelDefectClass::Flaw, iccmsens::Sens::Flaw, iccmsens::rdfFlaw, iccmsens::Flaw::Size,
     DefectMeasure::Threshold::Minimum, [](double size) { return saturate(std::sqrt(size), 2); }},
    {iface::ZelDefectClass::Streak, iccmsens::Sens::Streak, iccmsens::rdfStreak, iccmsens::Streak::Width,
     DefectMeasure::Threshold::Minimum, [](double width) { return saturate(width / 1000, 1); }},
    {iface::ZelDefectClass::Colour, iccmsens::Sens::Colour, iccmsens::rdfColour, iccmsens::Colour::Delta,
     DefectMeasure::Threshold::Minimum, [](double delta) { return saturate(delta, 1); }},
    {iface::ZelDefectClass::Register, iccmsens::Sens::Register, iccmsens::rdfRegister, iccmsens::Register::Deviation,
     DefectMeasure::Threshold::Minimum, [](double deviation) { return saturate(deviation / 1000, 1); }},
    {iface::ZelDefectClass::Sporadic, iccmsens::Sens::Sporadic, iccmsens::rdfSporadic, iccmsens::Sporadic::Distance,
     DefectMeasure::Threshold::Maximum,
     // Defects of one format that overlap along the web can have a negative spacing.
     [](double distance) { return distance <= 0 ? 0.5 : 0.5 * saturate(1 / distance * 500, 1); }},
};
// clang-format on

/// Null for Unclassified and for unknown classes.
constexpr const DefectMeasure* measureOf(int defectClass) {
    for (const DefectMeasure& measure : defectMeasures)
        if (measure.defectClass == defectClass)
            return &measure;
    return nullptr;
}

} // namespace zel::ccm
