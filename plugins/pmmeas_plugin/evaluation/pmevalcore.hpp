// Evaluates one camera image against a print-mark pattern: the ring filter finds candidate marks, the synchronisation
// marks among them fix the transform between image and pattern, the other register marks are assigned and measured,
// and each print unit gets its register deviation and impression values. The stages run in later main-loop events;
// the owner hears of the end of every evaluation through its callback and reads the results there.
//
// A cheaper update measures the marks of the previous complete evaluation again at their last places and completes at
// once when all are still found.
#pragma once

#include "platform/vorn/loop/event.hpp"
#include "plugins/pmmeas_plugin/evaluation/ptmark.hpp"
#include "plugins/pmmeas_plugin/evaluation/ptsync.hpp"
#include "plugins/pmmeas_plugin/operators/rmarkfilt.hpp"
#include "plugins/pmmeas_plugin/pattern/pmevalpttn.hpp"

#include <array>
#include <functional>
#include <optional>

namespace pmmeas {

class pmevalcore {
public:
    enum EvalState : int16_t {
        NoResult = 0, ///< idle, or an update was not possible
        Failure = 1,
        NotSynchronised = 2,
        Matching = 3,
        Unassigned = 4, ///< synchronised, but the other marks could not be assigned
        Partial = 5,    ///< fewer marks assigned than defined
        Complete = 6,
    };

    explicit pmevalcore(std::function<void()> owner);
    pmevalcore(const pmevalcore&) = delete;
    pmevalcore& operator=(const pmevalcore&) = delete;

    // The setters are refused with -1 while an evaluation runs.
    int set_pixratio(double sx, double sy);
    /// Pixels per mm; the pattern is in µm.
    int set_zoom(double zoom);
    /// µm.
    int set_regmrksize(double size);
    int set_sareamargin(double mx, double my);
    /// The expected position of the pattern's centre relative to the image's centre, or none.
    int set_pttndev(std::optional<vorn::Dpnt> deviation);
    int ptsync_config(double syncTol, double zoomTol);
    int regmrkfilt_config(double threshold, double tolInner, double tolOuter);
    int set_noisefilter(bool on);
    int set_diagnosis(bool on);

    /// Starts a full search; -1 while busy. The owner's callback follows, inside this call when it ends at once.
    int execute(const vorn::image& picture, pmevalpttn& pattern);
    /// Measures the marks of the previous complete evaluation again: 1 when it ended (the owner's callback has run),
    /// 0 when it is not possible and a full search is needed, -1 while busy.
    int update(const vorn::image& picture, pmevalpttn& pattern);
    /// Stops without the owner's callback.
    void cancel();

    /// Stores `picture` over the area where `pattern` is searched as the BMP file "evalimg_N_x0_y0_x1_y1.bmp" in the
    /// working directory, N counting the stored images from 1 in this process; N, or -1 when it cannot be written.
    int evalimg_store(const vorn::image& picture, const pmevalpttn& pattern);
    /// The same for the diagnosis image of the evaluation that ends, as "diagimg_...".
    int diagimg_store();

    bool busy() const { return busy_; }
    // Valid inside the owner's callback.
    EvalState evalState() const { return evalState_; }
    /// The image's corners (0, 0), (0, H) and (W, 0) in pattern coordinates.
    const std::array<vorn::Dpnt, 3>& corners() const { return corners_; }
    const Colour& substrateColour() const { return substrateColour_; }
    const vorn::image& diagImage() const { return diagImage_; }
    pmevalpttn* pattern() const { return pattern_; }

    std::optional<vorn::Dpnt> patternDev() const {
        return devValid_ ? std::optional<vorn::Dpnt>(patternDev_) : std::nullopt;
    }

private:
    vorn::Lrect searchArea(const Box& box, const vorn::Lrect& whole) const;
    bool measureCandidate(rmarkimg& candidate);
    void startFilter(const vorn::Lrect& area);
    void filterDone();
    void syncStage();
    void matchStage();
    void finishRegister(EvalState state);
    void computeCorners();
    void end(EvalState state);
    /// Idle, with no result, pattern, pictures or candidates kept.
    void idle();
    void clearAssignments();

    std::function<void()> owner_;
    regimgmeas measurer_;
    regimgdscr descriptor_;
    rmarkfilt filter_;
    ptsync sync_;
    vorn::kernel_event syncEvent_;
    vorn::kernel_event matchEvent_;

    std::optional<cotransf> transform_; ///< image pixels to pattern, of the last evaluation
    std::vector<rmarkimg> pool_;
    std::vector<size_t> candidates_;
    std::vector<size_t> usable_;
    vorn::Dpnt patternDev_;
    bool devValid_ = false;
    bool diagOn_ = false;
    vorn::image evalImage_;
    vorn::image diagImage_;
    vorn::Dpnt searchMargin_;
    std::array<vorn::Dpnt, 3> corners_{};
    Colour substrateColour_{};
    pmevalpttn* pattern_ = nullptr;
    EvalState evalState_ = NoResult;
    bool busy_ = false;
};

} // namespace pmmeas
