// Sorts a defect into one of eight classes, by max-min rules over five of its features.
#pragma once

#include "zel/src/tools/efuzzy.hpp"
#include "zel/src/tools/log.hpp"

#include <array>
#include <string_view>

namespace zel::ipm::classification {

inline constexpr int16_t NUMOFDEFECTCLASSES = 8;

/// How far one defect belongs to each class, from 0 to 1. The index is an `iipmresult::DefectClass`.
struct FuzzyClassification {
    struct Rgb {
        uint8_t red, green, blue;
    };

    // clang-format off
    static constexpr std::array<std::string_view, NUMOFDEFECTCLASSES> mStrings{
        "Unclassified", "LineVertical", "LineHorizontal", "LineFree",
        "Spot",         "Contour",      "Laminar",        "Irrelevant"};
    static constexpr std::array<Rgb, NUMOFDEFECTCLASSES> mColors{{
        {0, 0, 0},      {255, 0, 0},    {0, 255, 0},      {255, 255, 0},
        {0, 0, 255},    {255, 0, 255},  {0, 255, 255},    {255, 255, 255}}};
    // clang-format on

    std::array<double, NUMOFDEFECTCLASSES> degrees{1.0};

    /// "Not_Available" for a number that is no class.
    static std::string_view getString(int classIdx);
    /// Throws ZelException for a number that is no class.
    double getValue(int classIdx) const;
    /// The class of the highest degree; the lowest number among equals.
    int16_t strongest() const;
    void print(tools::TLogLevel level) const;
};

struct Features {
    double ar;   ///< aspect ratio: -1 for a line along the web, 0 for a square, 1 for a line across
    double area; ///< mm²
    double ff;   ///< fill factor: the share of its rectangle that the defect covers
    double ctst; ///< contrast, in grey values
    double ctxt; ///< context: the share of the defect that lies on textured print
};

namespace detail {

class eFuzzyClassifier {
public:
    FuzzyClassification inference(const Features& defect) const;

private:
    using Term = tools::efuzzy::MembershipFunction;

    struct {
        Term Tall{tools::efuzzy::leftShoulder(-0.9, -0.7)};
        Term Compact{tools::efuzzy::trapezoid(-0.9, -0.7, 0.7, 0.9)};
        Term Wide{tools::efuzzy::rightShoulder(0.7, 0.9)};
    } LVAspectRatio;
    struct {
        Term Small{tools::efuzzy::leftShoulder(0, 10)};
        Term Medium{tools::efuzzy::triangle(0, 10, 100)};
        Term Large{tools::efuzzy::rightShoulder(10, 100)};
    } LVArea;
    struct {
        Term Low{tools::efuzzy::leftShoulder(0, 0.5)};
        Term Medium{tools::efuzzy::triangle(0, 0.5, 1.0)};
        Term High{tools::efuzzy::rightShoulder(0.5, 1.0)};
    } LVFillFactor;
    struct {
        Term Low{tools::efuzzy::leftShoulder(0, 20)};
        Term Medium{tools::efuzzy::trapezoid(0, 10, 15, 30)};
        Term High{tools::efuzzy::rightShoulder(0, 20)};
    } LVContrast;
    struct {
        Term Low{tools::efuzzy::leftShoulder(0, 1)};
        Term High{tools::efuzzy::rightShoulder(0, 1)};
    } LVContext;
};

} // namespace detail
} // namespace zel::ipm::classification
