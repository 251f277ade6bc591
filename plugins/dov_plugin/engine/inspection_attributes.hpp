// The parameter set of the sheet inspection's image engine: a plain record that the inspection server fills from its
// attributes and the engine copies. The defaults are the engine's own and differ from the server's attribute
// defaults for MinVar, MinCorr, the three contrasts and OutlineWidth.
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <iosfwd>

struct DOVInspAttr {
    int32_t m_Verbose = 0; ///< the low four bits of the server's diagnostic level
    int32_t m_CorrSize = 15;
    int32_t m_CorrRange = 36;
    double m_MinVar = 50.0;
    double m_MinCenterCorr = 0.98; ///< carried for the configuration; no step reads it
    double m_MaxBorderCorr = 0.92;
    int32_t m_AcceptNoCorrPos = 0;
    double m_MinCorr = 0.1;
    int16_t m_JitterW = 1;
    int16_t m_JitterH = 1;
    double m_AdjLumRng = 0.1;
    bool m_AdjLumLRN = false;
    double m_RakelContrast = 3.0; ///< streaks
    double m_TonenContrast = 1.0; ///< tones
    double m_SpotContrast = 20.0;
    double m_RakelGain = 1.0;
    double m_TonenGain = 1.0;
    double m_SpotGain = 1.0;
    double m_SensitivityGain = 15.0;
    int16_t m_RakelW = 1;
    int16_t m_RakelH = 31;
    int16_t m_TonenW = 11;
    int16_t m_TonenH = 11;
    int16_t m_SpotW = 3;
    int16_t m_SpotH = 3;
    bool m_filterRegFlucs = false;
    bool m_outputImages = false;
    vorn::Str m_OutputFolder;
    vorn::ymddate m_DateBuf;
    vorn::hmstime m_TimeBuf;
    int32_t m_FelzHuttThreshold = 1000;
    int32_t m_FelzHuttMinsize = 625;
    double m_minmatch_LRN = 0.5;
    double m_maxdist_LRN = 100.0;
    double m_maxdev_LRN = 50.0;
    double m_maxaq_LRN = 2.0;
    double m_minmatch_ISP = 0.5;
    double m_maxdist_ISP = 100.0;
    double m_maxdev_ISP = 50.0;
    double m_maxaq_ISP = 2.0;
    int32_t m_dilateRegFlucW = 3;
    int32_t m_dilateRegFlucH = 3;
    double m_reductRegFluc = 255.0;
    int16_t m_OutlineMargin = 10;
    int16_t m_OutlineWidth = 2;
    double m_WrnTol = 1.0;

    void setDateTime(vorn::ymddate date, vorn::hmstime time) {
        m_DateBuf = date;
        m_TimeBuf = time;
    }

    /// One line per member, in order: "DOVInspAttr_output(): <member> =\t<value>", written at once. False when the
    /// stream fails.
    bool output(std::ostream& out) const;

    bool operator==(const DOVInspAttr&) const = default;
};
