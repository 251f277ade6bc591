/*
 * Turns a parameter set into readable text. The output method builds the whole text in a string,
 * one call to line per member, and hands it to the stream in a single insertion. The calls are
 * written out one by one in the order of the record's members, so a new member appears only once a
 * call is added for it.
 */
#include "plugins/dov_plugin/engine/inspection_attributes.hpp"

#include <fmt/ostream.h>

#include <ostream>

namespace {

// The newline goes before each line except the first, so the text ends without one. An m_CorrSize
// of 15 adds "DOVInspAttr_output(): m_CorrSize =", a tab and 15.
void line(std::string& text, std::string_view name, const auto& value) {
    if (!text.empty())
        text += '\n';
    text += fmt::format("DOVInspAttr_output(): {} =\t{}", name, value);
}

std::string_view truth(bool value) {
    return value ? "true" : "false";
}

} // namespace

bool DOVInspAttr::output(std::ostream& out) const {
    std::string text;
    line(text, "m_Verbose", m_Verbose);
    line(text, "m_CorrSize", m_CorrSize);
    line(text, "m_CorrRange", m_CorrRange);
    line(text, "m_MinVar", m_MinVar);
    line(text, "m_MinCenterCorr", m_MinCenterCorr);
    line(text, "m_MaxBorderCorr", m_MaxBorderCorr);
    // An int32_t in the record, so it prints as a number, 0 by default, and not as a word from
    // truth.
    line(text, "m_AcceptNoCorrPos", m_AcceptNoCorrPos);
    line(text, "m_MinCorr", m_MinCorr);
    line(text, "m_JitterW", m_JitterW);
    line(text, "m_JitterH", m_JitterH);
    line(text, "m_AdjLumRng", m_AdjLumRng);
    line(text, "m_AdjLumLRN", truth(m_AdjLumLRN));
    line(text, "m_RakelContrast", m_RakelContrast);
    line(text, "m_TonenContrast", m_TonenContrast);
    line(text, "m_SpotContrast", m_SpotContrast);
    line(text, "m_RakelGain", m_RakelGain);
    line(text, "m_TonenGain", m_TonenGain);
    line(text, "m_SpotGain", m_SpotGain);
    line(text, "m_SensitivityGain", m_SensitivityGain);
    line(text, "m_RakelW", m_RakelW);
    line(text, "m_RakelH", m_RakelH);
    line(text, "m_TonenW", m_TonenW);
    line(text, "m_TonenH", m_TonenH);
    line(text, "m_SpotW", m_SpotW);
    line(text, "m_SpotH", m_SpotH);
    line(text, "m_filterRegFlucs", truth(m_filterRegFlucs));
    line(text, "m_outputImages", truth(m_outputImages));
    line(text, "m_OutputFolder", m_OutputFolder);
    // fmt::streamed formats through the type's operator<<, which is why fmt/ostream.h is included.
    line(text, "m_DateBuf", fmt::streamed(m_DateBuf));
    line(text, "m_TimeBuf", fmt::streamed(m_TimeBuf));
    line(text, "m_FelzHuttThreshold", m_FelzHuttThreshold);
    line(text, "m_FelzHuttMinsize", m_FelzHuttMinsize);
    line(text, "m_minmatch_LRN", m_minmatch_LRN);
    line(text, "m_maxdist_LRN", m_maxdist_LRN);
    line(text, "m_maxdev_LRN", m_maxdev_LRN);
    line(text, "m_maxaq_LRN", m_maxaq_LRN);
    line(text, "m_minmatch_ISP", m_minmatch_ISP);
    line(text, "m_maxdist_ISP", m_maxdist_ISP);
    line(text, "m_maxdev_ISP", m_maxdev_ISP);
    line(text, "m_maxaq_ISP", m_maxaq_ISP);
    line(text, "m_dilateRegFlucW", m_dilateRegFlucW);
    line(text, "m_dilateRegFlucH", m_dilateRegFlucH);
    line(text, "m_reductRegFluc", m_reductRegFluc);
    line(text, "m_OutlineMargin", m_OutlineMargin);
    line(text, "m_OutlineWidth", m_OutlineWidth);
    line(text, "m_WrnTol", m_WrnTol);
    out << text;
    // Also false if the stream had already failed before the call.
    return bool(out);
}
