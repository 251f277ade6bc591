// Camera channels that watch a synthetic web, each with a format matching of its own, run in step on
// the test's thread.
#pragma once

#include "platform/testing/files.hpp"
#include "zel/src/ipm/alignment/match/format_match.hpp"
#include "zel/src/ipm/alignment/testing/synthetic_web.hpp"

#include <set>
#include <utility>

namespace zel::alignment::testing {

class Channel final : private LineSource {
public:
    static constexpr int width = 512;

    /// With a pool, its workers share the pixels of each frame.
    explicit Channel(std::string name = "ipm0", ::pixkit::RowPool* pool = nullptr);

    /// Hands over `attributes`; the first frame does so by itself.
    void applyAttributes();
    void send(const FmInput& input, Token token = firstClientToken) { match_.process(input, token); }
    void feedFrame(bool lost = false);
    /// Feeds frames until that many formats are published.
    void runUntil(size_t formats);
    Line position() const { return std::ssize(pixels_) / (3 * width); }

    /// The own results that a peer would get since the last call.
    std::vector<FmInput> takeMail() { return std::exchange(mail_, {}); }
    std::vector<Line> ends() const;

    SyntheticWeb web;
    int frameHeight = 100;
    bool sendsSignal = false; ///< once per period
    test::TempDir images;
    FmWorkAttr attributes;

    std::vector<SyncFmt> found;
    std::vector<BalancedFmt> published;
    std::vector<int> algStates; ///< at each published format
    std::vector<WrpInput> warps;
    std::vector<AnchorData> anchors;
    std::vector<std::pair<FmInfo::Type, int>> answers;
    std::vector<ReferenceData> references;
    std::vector<DebugInfo> debug;
    MatchRefState refState = MatchRefState::None;

private:
    std::optional<::pixkit::bgr8c_view_t> requestView(int64_t start, int64_t end) override;
    void receive(FmOutput output, Token token);

    std::vector<uint8_t> pixels_;
    std::set<Line> lostFrames_;
    Line released_ = 0;
    int algState_ = 0;
    std::vector<FmInput> mail_;
    FormatMatch match_;
};

struct ChannelPair {
    ChannelPair();

    /// Gives each channel what the other has sent.
    void exchange();
    void feedFrames(int count);
    void runUntil(size_t formats);

    Channel a{"ipm0"};
    Channel b{"ipm1"};
};

FmCmd trainCommand();
FmCmd shiftCommand(double x, double y, const CamRect& workRect);
/// An anchor over the columns 150 to 250 and the lines 300 to 700 of the format.
FmCmd anchorCommand();

} // namespace zel::alignment::testing
