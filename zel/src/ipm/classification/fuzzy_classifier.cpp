/*
 * Grades a defect's features against fuzzy terms, then combines the grades by rules into a degree
 * for each class. inference() takes the minimum within a rule and the maximum between rules for
 * the same class, and strongest() reduces the outcome to one class number. Nothing is kept between
 * calls, so the order of defects does not matter.
 */
#include "zel/src/ipm/classification/fuzzy_classifier.hpp"

#include "ifaces/zel_ifc/iipmresult.hpp"
#include "zel/src/tools/zel_exception.hpp"

#include <algorithm>
#include <limits>

namespace zel::ipm::classification {
namespace {

/// A feature that is not a number, like the aspect ratio of a mere point, counts as above every range.
double degree(const tools::efuzzy::MembershipFunction& term, double feature) {
    // Infinity gives an undefined aspect ratio Wide 1 and Tall and Compact 0, so such a defect can
    // become a horizontal line or a contour.
    return term.evaluate(std::isnan(feature) ? std::numeric_limits<double>::infinity() : feature);
}

std::string describe(const FuzzyClassification& classification) {
    std::vector<std::string> parts;
    for (int i = 0; i < NUMOFDEFECTCLASSES; ++i)
        parts.push_back(fmt::format("{}={:g}", FuzzyClassification::getString(i), classification.getValue(i)));
    return fmt::to_string(fmt::join(parts, ", "));
}

} // namespace

std::string_view FuzzyClassification::getString(int classIdx) {
    return classIdx >= 0 && classIdx < NUMOFDEFECTCLASSES ? mStrings[classIdx] : "Not_Available";
}

double FuzzyClassification::getValue(int classIdx) const {
    if (classIdx < 0)
        throw ZelException("FuzzyClassification::getValue() failed! (classIdx < 0)");
    if (classIdx >= NUMOFDEFECTCLASSES)
        throw ZelException("FuzzyClassification::getValue() failed! (classIdx >= NUMOFDEFECTCLASSES)");
    return degrees[classIdx];
}

int16_t FuzzyClassification::strongest() const {
    // max_element returns the first maximum, so if no rule fired and all degrees are 0, the result
    // is 0, Unclassified.
    return static_cast<int16_t>(std::ranges::max_element(degrees) - degrees.begin());
}

void FuzzyClassification::print(tools::TLogLevel level) const {
    ZEL_LOG_AT(level, tools::SourceLocation::current()) << "Clf::FuzzyClassification::print(): " << describe(*this);
}

FuzzyClassification detail::eFuzzyClassifier::inference(const Features& defect) const {
    ZEL_LOG(DEBUG) << "Clf::eFuzzyClassifier::inference(ar=" << defect.ar << " area=" << defect.area
                   << " ff=" << defect.ff << " ctst=" << defect.ctst << " ctxt=" << defect.ctxt;
    const double tall = degree(LVAspectRatio.Tall, defect.ar);
    const double compact = degree(LVAspectRatio.Compact, defect.ar);
    const double wide = degree(LVAspectRatio.Wide, defect.ar);
    // Used as 1 - small, it holds back straight lines below 10 mm²: at 2 mm² small is 0.8 and the
    // line rules reach 0.2 at most.
    const double small = degree(LVArea.Small, defect.area);
    const double sparse = degree(LVFillFactor.Low, defect.ff);
    const double filled = degree(LVFillFactor.High, defect.ff);
    const double faint = degree(LVContrast.Low, defect.ctst);
    const double strong = degree(LVContrast.High, defect.ctst);
    const double plain = degree(LVContext.Low, defect.ctxt);
    const double textured = degree(LVContext.High, defect.ctxt);

    // The default of degrees starts Unclassified at 1, which no rule could exceed; the explicit
    // empty list starts every class at 0.
    FuzzyClassification out{.degrees = {}};
    // std::min needs at least one antecedent, and defectClass indexes the array unchecked.
    const auto rule = [&](int16_t defectClass, std::initializer_list<double> antecedents) {
        out.degrees[defectClass] = std::max(out.degrees[defectClass], std::min(antecedents));
    };
    namespace Class = iipmresult::DefectClass;
    // clang-format off
    rule(Class::LineVertical,   {tall,    plain,      1 - small});
    rule(Class::LineHorizontal, {wide,    plain,      1 - small});
    rule(Class::LineFree,       {compact, sparse,     plain});
    // Mirrors LineFree through sparse: a fill factor of 0.1 gives sparse 0.8, which allows
    // LineFree 0.8 but Spot only 0.2.
    rule(Class::Spot,           {compact, 1 - sparse, strong});
    rule(Class::Contour,        {compact, sparse,     textured});
    rule(Class::Contour,        {tall,    textured});
    rule(Class::Contour,        {wide,    textured});
    rule(Class::Laminar,        {compact, filled,     faint});
    // clang-format on
    out.print(tools::logDEBUG1);
    return out;
}

} // namespace zel::ipm::classification
