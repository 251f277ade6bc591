/*
 * Takes one WrpInput at a time from its queue, warps the lines of that format into an image and
 * publishes the result. A skipped or failed format is published too, with little more than its id,
 * and its lines are released like those of a good one. The quality of the preceding match is
 * carried from one input to the next, so the inputs have to arrive in format order.
 */
#include "zel/src/ipm/alignment/alg_wrp_rep.hpp"

#include "zel/src/ipm/alignment/match/match_log.hpp"
#include "zel/src/tools/zel_exception.hpp"

#include <fmt/format.h>

namespace zel::alignment {
namespace {

constexpr auto workerPriority = tools::ThreadInfo::PrioNormal;

} // namespace

// The member order matters. mNofThreads has its value before mWarp is built from it, and
// mInputQueue, as the last member, is destroyed first, while what process() uses still exists.
AlgWrpRep::AlgWrpRep(Acquisition& acquisition, FormatCtrlCltPort& formatCtrl)
    : mAcquisition(acquisition),
      mFormatCtrl(formatCtrl),
      mWarp(mNofThreads, workerPriority),
      mInputQueue("AlgWrpRep", std::bind_front(&AlgWrpRep::process, this), [this] { mPrevQuality = 0.0; }) {}

void AlgWrpRep::configure() {
    mWarp.configure(mNofThreads, workerPriority);
}

std::string AlgWrpRep::printAttributes() const {
    return fmt::format("nofThreads={} Prio={}", mNofThreads, static_cast<int>(workerPriority));
}

void AlgWrpRep::process(const WrpInput& input) {
    FormatInfo info{input.formatId};
    if (input.skip) {
        MATCH_LOG(INFO) << "AlgWrpRep Skip fmt=" << input.formatId;
    } else {
        // A format is only as well aligned as the worse of its two ends.
        const double quality = std::min(input.quality, std::exchange(mPrevQuality, input.quality));
        const auto [red, green, blue] = input.meanColour;
        if (warp(input))
            info = {.formatId = input.formatId,
                    .lrnEnable = input.validRef,
                    .ispEnable = input.validRef,
                    .algQuality = quality,
                    .meanColour = {red, green, blue},
                    .quality = FormatInfo::QualityGood};
        else
            MATCH_LOG(WARNING) << "AlgWrpRep -NO VIEW- Sending empty Format fmt=" << input.formatId;
    }
    mFormatCtrl.publishFormat(info);

    MATCH_LOG(INFO) << "AlgWrpRep::threadFunc releaseUntil(" << input.releaseLine << ")";
    // Releasing comes last because warp() reads from a view of these lines. A release line below 0
    // is raised to 0.
    mAcquisition.releaseUntil(std::max<Line>(input.releaseLine, 0));
}

bool AlgWrpRep::warp(const WrpInput& input) {
    MATCH_LOG(INFO) << "AlgWrpRep::Warp fmt=" << input.formatId << " start=" << input.start << " end=" << input.end
                    << " len=" << input.end - input.start << " qual=" << input.quality << " offsx=" << input.offsX
                    << " valid=" << input.validRef;
    const Line first = lineAt(input.start);
    ::pixkit::bgr8c_view_t source;
    ::pixkit::bgr8_view_t destination;
    try {
        // Written as a negation so that a NaN in either position is refused as well; the throw
        // shares the failure path of the two view requests.
        if (!(input.start < input.end))
            throw ZelException("the format has no lines");
        // The end is rounded up so that a last line covered in part is in the view too.
        source = mAcquisition.requestView(first, lineAt(std::ceil(input.end)));
        destination = mFormatCtrl.requestView(input.formatId);
    } catch (const std::exception& error) {
        MATCH_LOG(ERROR) << "AlgWrpRep::threadFunc requestView() failed (" << error.what() << ").";
        return false;
    }
    const auto top = static_cast<double>(first);
    // The view starts at line first, so the positions are made relative to it: with first = 100, a
    // format from 100.25 to 200.5 becomes 0.25 to 100.5. The fractions are kept for the warp.
    const pixkit::rectangle<double> area{input.offsX + input.workRect.x1, input.start - top,
                                         input.offsX + input.workRect.x2, input.end - top};
    mWarp.process({area, source}, input.reversePrint ? ::pixkit::upside_down(destination) : destination);
    return true;
}

} // namespace zel::alignment
