#include "acquisition/shared_acq.hpp"

#include <limits>
#include <utility>

namespace acq {

SharedAcq::SharedAcq(const std::string& channel, FrameSource& source, const ServerTraits& traits)
    : mTraits(traits),
      mChannel(channel),
      mName(traits.namePrefix + channel),
      mNames(channel),
      mSource(source),
      mSemaphore(mNames.semaphore) {
    if (traits.hasErrorMailbox)
        mErrorBox.emplace(mNames.error, sizeof(int32_t));
    ACQ_LOG(mTraits.log, STARTUP) << mName << " constructor";
}

SharedAcq::~SharedAcq() {
    enable(false);
    destroyFrames();
}

bool SharedAcq::configure(uint32_t xOffset, const Geometry& geometry) {
    ACQ_LOG(mTraits.log, STARTUP) << mName << ".configure() xOffset=" << xOffset << " width=" << geometry.width
                                  << " height=" << geometry.height << " size=" << geometry.size
                                  << " extension=" << geometry.extension;
    mConfigured = false;
    if (!geometry.totalBytes() || uint64_t{xOffset} + geometry.width > std::numeric_limits<int32_t>::max()) {
        ACQ_LOG(mTraits.log, ERROR) << mName << ".configure() failed: a value is 0, negative or too large.";
        return false;
    }
    if (!mFrames || mFrames->geometry() != geometry) {
        destroyFrames();
        if (!createFrames(geometry))
            return false;
    }
    mConfigured = mSource.configure({.xOffset = static_cast<int32_t>(xOffset),
                                     .width = static_cast<int32_t>(geometry.width),
                                     .height = static_cast<int32_t>(geometry.height)});
    return mConfigured;
}

bool SharedAcq::createFrames(const Geometry& geometry) {
    ACQ_LOG(mTraits.log, STARTUP) << mName << "::createFrames(): size=" << geometry.size
                                  << " extension=" << geometry.extension;
    try {
        mFrames.emplace(SharedFrames::create(mNames.buffer, geometry));
        mRing.emplace(SharedRingBuf::create(mNames.info, geometry.size));
        return true;
    } catch (const std::exception& error) {
        const std::string object = mFrames ? "name2= " + mNames.info : "name1= " + mNames.buffer;
        ACQ_LOG(mTraits.log, ERROR) << mName << "::createFrames() " << object << "An exception occurred. ("
                                    << error.what() << ").";
        mFrames.reset();
        return false;
    }
}

void SharedAcq::destroyFrames() {
    ACQ_LOG(mTraits.log, STARTUP) << mName << "::destroyFrames()";
    mRing.reset();
    mFrames.reset();
}

void SharedAcq::setFlipH(uint32_t flip) {
    ACQ_LOG(mTraits.log, STARTUP) << mName << ".setFlipH() flip=" << flip;
    mSource.setFlipH(flip != 0);
}

bool SharedAcq::enable(bool on) {
    if (on == mEnabled) {
        ACQ_LOG(mTraits.log, DEBUG) << mName << ".enable(" << on << ") nothing to be done!";
        return true;
    }
    ACQ_LOG(mTraits.log, STARTUP) << mName << ".enable(" << on << ")";
    if (!on) {
        mSource.stop();
        mEnabled = false;
    } else if (!mConfigured) {
        ACQ_LOG(mTraits.log, ERROR) << mName << ".enable(1) failed: not configured.";
    } else {
        mFrameNumber = 0;
        mSemaphore.drain();
        mRing->reset();
        mFrames->reset();
        mEnabled = mSource.start();
    }
    mTraits.log.flush();
    return mEnabled == on;
}

bool SharedAcq::cbFrame(const FramePainter& paint, int32_t signalLine, uint32_t lps) {
    const bool allLocked = mFrames->full();
    if (allLocked)
        ACQ_LOG(mTraits.log, INFO) << mName << ".cbFrame() lost frame=" << mFrameNumber;
    if (!hasRoomForEntry())
        return false;
    if (allLocked) {
        ACQ_LOG(mTraits.log, WARNING) << mName << ".cbFrame() all Frames locked ";
        publish(0, noSignal, 0);
        return false;
    }
    mFrames->write(paint);
    publish(1, signalLine, lps);
    return true;
}

void SharedAcq::cbFrameLost() {
    if (hasRoomForEntry())
        publish(0, noSignal, 0);
}

bool SharedAcq::hasRoomForEntry() {
    const bool full = mRing->full();
    if (!std::exchange(mRingFullReported, full) && full)
        ACQ_LOG(mTraits.log, ERROR) << mName << mTraits.ringFullText;
    return !full;
}

void SharedAcq::publish(int32_t valid, int32_t signalLine, uint32_t lps) {
    // The token comes last: a client that has it finds the entry and the frame complete.
    mRing->push({valid, mFrameNumber++, signalLine, lps});
    mSemaphore.post();
}

void SharedAcq::cbError(int32_t errorCode) {
    ACQ_LOG(mTraits.log, ERROR) << mName << ".cbError() errorCode=" << errorCode;
    std::lock_guard lock(mErrorMutex);
    if (mErrorBox)
        mErrorBox->write(errorCode);
}

} // namespace acq
