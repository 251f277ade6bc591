// The sheet inspection's image engine. For one camera position it learns a reference from the first images (a
// correlation patch, the luminance, per-pixel colour minimum and maximum widened by a jitter) and inspects every
// later image against it: align by correlation, correct the luminance, take the distance outside the learned band,
// label streaks, tones and spots with three box filters and rate.
//
// The engine works in steps so that no framework event runs long: `ProcessImage` performs one step per call on the
// calling thread (the main thread) and tells whether steps remain. It reads and writes the reference and result
// it is handed and owns nothing beyond one image but its settings.
#pragma once

#include "ifaces/dov_ifc/image/types.hpp"
#include "plugins/dov_plugin/engine/inspection_attributes.hpp"

#include <deque>
#include <optional>

/// What an image became, written into the result's `Mode`.
namespace DOVMode {
inline constexpr int16_t DOV_MOD_NUL = 0; ///< no result
inline constexpr int16_t DOV_MOD_LRN = 1; ///< learnt into the reference
inline constexpr int16_t DOV_MOD_ISP = 2; ///< inspected and rated
} // namespace DOVMode

/// The steps of one image, run lowest bit first.
namespace DOVStep {
inline constexpr uint32_t FindCorrPos = 0x1;       ///< choose the correlation patch
inline constexpr uint32_t FindCorr = 0x2;          ///< correlation offset of the image
inline constexpr uint32_t CorrImg = 0x4;           ///< clip rectangle from the offset
inline constexpr uint32_t GetLuminanceImg = 0x8;   ///< reference luminance
inline constexpr uint32_t AdjLuminanceImg = 0x10;  ///< luminance-corrected working image
inline constexpr uint32_t SkipLuminanceImg = 0x20; ///< working image = input
inline constexpr uint32_t LearnImg = 0x40;         ///< accumulate minimum and maximum
inline constexpr uint32_t LearnSegm = 0x80;        ///< learn the recurring segments
inline constexpr uint32_t JitterMinImg = 0x100;    ///< widen the minimum
inline constexpr uint32_t JitterMaxImg = 0x200;    ///< widen the maximum, keep the master
inline constexpr uint32_t DiffImg = 0x400;         ///< distance from the learned band
inline constexpr uint32_t DiffImgConv = 0x800;     ///< the band distance as grey
inline constexpr uint32_t DiffSegm = 0x1000;       ///< remove register fluctuations
inline constexpr uint32_t LabelImgSt = 0x2000;     ///< streak label
inline constexpr uint32_t LabelImgTo = 0x4000;     ///< tone label
inline constexpr uint32_t LabelImgSp = 0x8000;     ///< spot label
inline constexpr uint32_t LabelImg = 0x10000;      ///< sum of the three labels
inline constexpr uint32_t RateImg = 0x20000;       ///< rating and result images
} // namespace DOVStep

class DOVInspectionFuncC {
public:
    DOVInspectionFuncC();
    ~DOVInspectionFuncC();
    DOVInspectionFuncC(const DOVInspectionFuncC&) = delete;
    DOVInspectionFuncC& operator=(const DOVInspectionFuncC&) = delete;

    /// 0 to 100; 95 until set. A lower sensitivity raises the label thresholds by up to `m_SensitivityGain`.
    void SetSensitivity(int16_t sensitivity) { sensitivity_ = sensitivity; }
    /// Copies the set and extends its output folder: "_No_Output_" without debug images, else the set's date and
    /// time as "yy-mm-dd_hh-mm_".
    void SetAttributes(const DOVInspAttr& attributes);
    const DOVInspAttr& attributes() const { return attributes_; }

    /// Forgets the image in progress. Called before each new image.
    void Clear();

    /// Performs one step of `picture` against `reference` into `measure`: true while steps remain. An image or
    /// reference that cannot be processed ends at once with mode `DOV_MOD_NUL`, changing nothing else.
    bool ProcessImage(const vorn::image& picture, dovreference& reference, dovresultmeasure& measure);

    /// The steps still pending; 0 between images.
    uint32_t flags() const { return flags_; }
    /// When the current image's offset search found no offset: the correlation (0 to 1) of the best match it saw,
    /// at full scale where it got that far, else at half scale, 0 when it made no map. None when the offset was
    /// found or not searched.
    std::optional<double> missedAlignment() const { return missedAlignment_; }

private:
    enum class Outcome {
        Done,    ///< the step's bit is cleared
        Pending, ///< the step runs again at the next call
        Failed,  ///< the image's remaining steps are dropped
    };
    struct Job {
        const vorn::image& picture;
        dovreference& reference;
        dovresultmeasure& measure;
    };
    using Step = Outcome (DOVInspectionFuncC::*)(Job&);
    struct StepRow {
        uint32_t bit;
        Step run;
    };
    static const StepRow steps[];

    uint32_t plan(const dovreference& reference, const dovresultmeasure& measure) const;

    // alignment
    Outcome FindCorrPos(Job& job);
    void prepareCandidates(Job& job);
    bool patchAccepted(const vorn::image& picture, vorn::Lpnt at, int32_t a, int32_t b);
    Outcome patchChosen(Job& job, vorn::Lpnt at);
    Outcome noPatch(Job& job);
    Outcome FindCorr(Job& job);
    Outcome CorrImg(Job& job);

    // luminance
    Outcome GetLuminanceImg(Job& job);
    Outcome AdjLuminanceImg(Job& job);
    Outcome SkipLuminanceImg(Job& job);

    // learning
    Outcome LearnImg(Job& job);
    Outcome LearnSegm(Job& job);
    Outcome JitterMinImg(Job& job);
    Outcome JitterMaxImg(Job& job);
    bool jitter(const dovreference& reference, vorn::image& band, bool maximum) const;

    // inspection
    Outcome DiffImg(Job& job);
    Outcome DiffImgConv(Job& job);
    Outcome DiffSegm(Job& job);
    Outcome LabelImgSt(Job& job);
    Outcome LabelImgTo(Job& job);
    Outcome LabelImgSp(Job& job);
    Outcome label(int32_t w, int32_t h, double contrast, double gain, vorn::image& output) const;
    Outcome LabelImg(Job& job);
    Outcome RateImg(Job& job);

    DOVInspAttr attributes_;
    int16_t sensitivity_ = 95;
    uint32_t flags_ = 0;
    vorn::Lrect clip_;
    std::deque<vorn::Lpnt> candidates_; ///< at half scale
    bool searching_ = false;            ///< a patch search of this image is under way
    std::optional<double> missedAlignment_;

    vorn::image half_;       ///< the input at half scale, for the patch search
    vorn::image patch_;      ///< the candidate patch last accepted
    vorn::image difference_; ///< grey distance from the learned band
    vorn::image streak_;
    vorn::image tone_;
    vorn::image spot_;
    vorn::image label_;
    vorn::image working_;      ///< the luminance-corrected input
    vorn::image uncertainty_;  ///< where the recurring regions sweep as the print moves
    dovfeatures segmentation_; ///< the regions of the current image

    class DebugImages;
};
