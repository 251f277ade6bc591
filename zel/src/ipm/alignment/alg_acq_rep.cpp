#include "zel/src/ipm/alignment/alg_acq_rep.hpp"

#include "zel/src/tools/log.hpp"

#include <fmt/format.h>

namespace zel::alignment {

AlgAcqRep::~AlgAcqRep() {
    stop();
    if (mAcq.isConnected())
        mAcq.disconnect();
}

bool AlgAcqRep::attempt(const char* failure, const std::function<void()>& operation) const {
    try {
        operation();
        return true;
    } catch (const std::exception& error) {
        ZEL_LOG(STARTUP) << mName << failure << " (" << error.what() << ").";
        return false;
    }
}

bool AlgAcqRep::setAttr(const AcqSettings& settings) {
    mConfigured = mConfigured && settings == mSettings;
    mSettings = settings;
    return !mConfigured;
}

bool AlgAcqRep::configure() {
    const auto connect = [this] {
        if (mAcq.isConnected() && mConnectedChannel == mSettings.channel)
            return;
        if (mAcq.isConnected())
            mAcq.disconnect();
        mAcq.connect(mSettings.channel);
        mConnectedChannel = mSettings.channel;
    };
    const auto send = [this] {
        mAcq.configure(mSettings.offset, mSettings.width, mSettings.height, mSettings.bufLines, mSettings.maxFmLines);
        mAcq.setFlipH(mSettings.flipH);
    };
    mConfigured = attempt(".AlgAcqRep::connect() failed", connect) && attempt(".configAcq() configure failed", send);
    return mConfigured;
}

bool AlgAcqRep::start() {
    return attempt(".configAcq() start failed", [this] { mAcq.start(); });
}

void AlgAcqRep::stop() {
    if (mAcq.isStarted())
        mAcq.stop();
}

std::optional<::pixkit::bgr8c_view_t> AlgAcqRep::requestView(int64_t start, int64_t end) {
    try {
        // A line before the start of the stream becomes one beyond its end, and is refused as well.
        return mAcq.requestView(static_cast<uint64_t>(start), static_cast<uint64_t>(end));
    } catch (const std::exception& error) {
        ZEL_LOG(STARTUP) << mName << ".requestView() failed (" << error.what() << ") for start=" << start
                         << " end=" << end;
        return std::nullopt;
    }
}

std::string AlgAcqRep::printAttributes() const {
    return fmt::format("flipH={:d} ofset={} width={} height={} buflines={} maxFmLines={} channel={}", mSettings.flipH,
                       mSettings.offset, mSettings.width, mSettings.height, mSettings.bufLines, mSettings.maxFmLines,
                       mSettings.channel);
}

} // namespace zel::alignment
