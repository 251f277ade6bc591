/*
 * Plays the camera, the link to a peer and the receiver for a FormatMatch. feedFrame renders lines
 * into one growing buffer and announces them; the match reads them back through requestView, and
 * its results arrive in receive, which files them for the tests and copies to the mail what a peer
 * gets. The warp callback moves released_ forward, and requestView refuses lines before it.
 * ChannelPair carries the mail between two channels.
 */
#include "zel/src/ipm/alignment/match/test/channel.hpp"

#include <gtest/gtest.h>

namespace zel::alignment::testing {
namespace {

/// No test needs more; one that gets here has stalled.
constexpr Line longestRun = 60'000;

} // namespace

// The order of the members matters: images comes before attributes, which takes its folder, and
// match_ is last, so what its callbacks use outlives it. The work columns 56 to 456 leave 40
// columns of search on either side within the frame, 16 to 496 of 512.
Channel::Channel(std::string name, ::pixkit::RowPool* pool)
    : attributes{.m_WorkRect = {56, 0, 456, 1000},
                 .m_IpmRect = {40, 0, 472, 1000},
                 .m_Coverage = 1.0,
                 .m_ResH = 0.25,
                 .m_ResV = 0.25,
                 .m_MinGlobCorr = 0.7,
                 .m_MinAnchorCorr = 0.7,
                 .m_PeakTopThres = 0.9,
                 .m_AnchorStepWidth = 4,
                 .m_NomLines = 1000,
                 .m_SearchRangeX = 40,
                 .m_MatchRange = 50,
                 .m_SignalRange = 50,
                 .m_LengthRange = 50,
                 .m_IpmId = std::move(name),
                 .m_AnchorImgDir = images.path()},
      match_(
          *this, std::bind_front(&Channel::receive, this),
          [this](const WrpInput& job) {
              // Both checks come before released_ moves on, so a job may start at the very line
              // that it releases.
              EXPECT_LE(job.end, position()) << "format " << job.formatId << " is warped before its lines have come";
              EXPECT_GE(job.start, released_) << "format " << job.formatId << " is warped after its lines have gone";
              released_ = std::max(released_, job.releaseLine);
              warps.push_back(job);
          },
          pool) {}

void Channel::applyAttributes() {
    send(attributes, internalToken);
}

void Channel::feedFrame(bool lost) {
    const Line first = position();
    if (first == 0)
        applyAttributes();
    // Growing the buffer can move it, so the pointer is taken afterwards, and a view from
    // requestView must not be used beyond the next frame.
    pixels_.resize(pixels_.size() + 3 * width * frameHeight);
    auto* pixels = reinterpret_cast<::pixkit::bgr8_pixel_t*>(&pixels_[3 * width * first]);
    web.render(boost::gil::interleaved_view(width, frameHeight, pixels, 3 * width), first);
    // Marked before the match hears of the frame, so requestView already refuses its lines. They
    // still count in position().
    if (lost)
        lostFrames_.insert(first);

    const auto signal = static_cast<int>((web.period - (first + 700) % web.period) % web.period);
    send(FrameInfo{first, position(), sendsSignal && signal < frameHeight ? signal : -1, 1000, !lost},
         acquisitionToken);
}

void Channel::runUntil(size_t formats) {
    while (published.size() < formats && position() < longestRun)
        feedFrame();
    // Throws so that the test ends before it reads results that never came.
    if (published.size() < formats)
        throw std::runtime_error("stalled after format " + std::to_string(published.size()));
}

std::vector<Line> Channel::ends() const {
    std::vector<Line> result;
    for (const BalancedFmt& format : published)
        result.push_back(format.m_End);
    return result;
}

std::optional<::pixkit::bgr8c_view_t> Channel::requestView(int64_t start, int64_t end) {
    // Looks for a lost frame that overlaps the range. With frames of 100 and start 150, one lost
    // at 50 ends just before it and is passed over, while one lost at 100 counts if end is above
    // 100. This uses the present frameHeight, so it must not change after a loss.
    const auto lost = lostFrames_.upper_bound(start - frameHeight);
    if (start < released_ || start > end || end > position() || (lost != lostFrames_.end() && *lost < end))
        return std::nullopt;
    const auto* pixels = reinterpret_cast<const ::pixkit::bgr8_pixel_t*>(pixels_.data() + 3 * width * start);
    return boost::gil::interleaved_view(width, end - start, pixels, 3 * width);
}

void Channel::receive(FmOutput output, Token token) {
    if (const auto* format = std::get_if<SyncFmt>(&output)) {
        found.push_back(*format);
        mail_.emplace_back(*format);
    } else if (const auto* anchor = std::get_if<AnchorData>(&output)) {
        anchors.push_back(*anchor);
        mail_.emplace_back(*anchor);
    } else if (const auto* signal = std::get_if<SignalData>(&output)) {
        mail_.emplace_back(*signal);
    } else if (auto* command = std::get_if<SyncCmd>(&output)) {
        // SyncUnit tells announcements apart by their source, so the peer's copy has to carry this
        // channel's name.
        command->m_Source = attributes.m_IpmId;
        mail_.emplace_back(*command);
    } else if (const auto* balanced = std::get_if<BalancedFmt>(&output)) {
        published.push_back(*balanced);
        // The state reported last before the format, so algStates[i] belongs to published[i].
        algStates.push_back(algState_);
    } else if (const auto* reference = std::get_if<ReferenceData>(&output)) {
        references.push_back(*reference);
    } else if (const auto* curves = std::get_if<DebugInfo>(&output)) {
        debug.push_back(*curves);
    } else if (const FmInfo info = std::get<FmInfo>(output); info.m_Type == FmInfo::AlgStateChanged) {
        algState_ = info.m_Value;
    } else if (info.m_Type == FmInfo::RefStateChanged) {
        refState = static_cast<MatchRefState>(info.m_Value);
    } else if (token == firstClientToken) {
        // Holds only answers to commands sent with the default token of send().
        answers.emplace_back(info.m_Type, info.m_Value);
    }
}

ChannelPair::ChannelPair() {
    // Has to be set before the first frame, which hands over the attributes.
    a.attributes.m_NofIpm = b.attributes.m_NofIpm = 2;
}

// What b sends in reply to a's mail still goes out in the second loop; what a sends in reply to
// b's waits for the next exchange.
void ChannelPair::exchange() {
    for (const FmInput& input : a.takeMail())
        b.send(input, internalToken);
    for (const FmInput& input : b.takeMail())
        a.send(input, internalToken);
}

void ChannelPair::feedFrames(int count) {
    for (int i = 0; i < count; ++i) {
        a.feedFrame();
        b.feedFrame();
        exchange();
    }
}

void ChannelPair::runUntil(size_t formats) {
    while (a.published.size() < formats && a.position() < longestRun)
        feedFrames(1);
    // Only a is waited for, so a test that needs b's results has to check them itself.
    if (a.published.size() < formats)
        throw std::runtime_error("stalled after format " + std::to_string(a.published.size()));
}

FmCmd trainCommand() {
    return {.m_Cmd = FmCmd::RefRefresh};
}

FmCmd shiftCommand(double x, double y, const CamRect& workRect) {
    return {.m_Cmd = FmCmd::Shift, .m_Point = {x, y}, .m_Rect = workRect, .m_Value = 1.0};
}

FmCmd anchorCommand() {
    return {.m_Cmd = FmCmd::Anchor, .m_Point = {0.4, 0.7}, .m_Rect = {150, 300, 250, 700}, .m_On = true};
}

} // namespace zel::alignment::testing
