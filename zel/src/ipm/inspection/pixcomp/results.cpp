// The road of a format: from the buffer's announcement through the engine to its result. Results leave in the order
// of the announcements, so a skipped format waits behind those that the engine still has.

#include "zel/src/ipm/inspection/pixcomp/pixel_compare_inspect.hpp"

#include "zel/src/tools/clock.hpp"

namespace zel::ipm::inspection::pixcomp {

// Opening alone does not make the data usable; the sizes have to match as well, which is why the
// flag is only one input of update_FormatDataOkay().
void PixelCompareInspect::cbOpen(const FormatDataSvrPort&) {
    ZEL_LOG(DEBUG) << name() << ".cbOpen(FormatDataSvrPort)";
    mFormatDataOpen = true;
    update_FormatDataOkay();
}

void PixelCompareInspect::cbClose(const FormatDataSvrPort&) {
    ZEL_LOG(DEBUG) << name() << ".cbClose(FormatDataSvrPort)";
    mNextFormat = 0;
    mFormatDataOpen = false;
    update_FormatDataOkay();
    flush_queue();
}

void PixelCompareInspect::update_FormatDataOkay() {
    // formatDataFits() is asked only while the port is open. exchange() returns the former value,
    // so join() below runs only on a change from not okay to okay, not on each call that finds the
    // data fitting.
    const bool wasOkay = std::exchange(mFormatDataOkay, mFormatDataOpen && formatDataFits());
    ZEL_LOG(DEBUG) << name() << ".update_FormatDataOkay(): " << std::boolalpha << mFormatDataOkay;
    if (mFormatDataOkay && !wasOkay && mOperational)
        mFormatData.join();
}

bool PixelCompareInspect::formatDataFits() const {
    if (!formatFitsEngine()) {
        ZEL_LOG(WARNING) << name() << ".update_FormatDataOkay() nok: FormatLength/ResV > MaxFormatLines";
        return false;
    }
    const vorn::Lrect camera = cameraRect();
    const vorn::Lpnt size = mFormatData.getImageSize();
    // The buffer's image has to be exactly the channel's rectangle. With the channel at 607
    // columns and the buffer still at 351, {0, 0, 607, 200} differs from {0, 0, 351, 200}, and
    // formats are skipped until both agree.
    if (camera != vorn::Lrect{0, 0, size.x, size.y}) {
        ZEL_LOG(WARNING) << name() << ".update_FormatDataOkay() nok:  size mismatch rCam=" << camera
                         << " imgsize=" << size.x << "," << size.y;
        return false;
    }
    return true;
}

void PixelCompareInspect::cbBuffer(uint32_t formatId, FormatInfo::quality_ quality) {
    ZEL_LOG(INFO) << "\ti" << formatId << "\t\t\t\t\t" << tools::get_clock();
    mNextFormat = formatId + 1;
    // Such a format is queued before its FormatInfo is read, so the client gets quality 0.0 and
    // reportFront() does not free it.
    if (quality == FormatInfo::QualityNone) {
        ZEL_LOG(INFO) << name() << ".cbBuffer(" << formatId << ") Quality=0";
        queue_result({formatId, {}, ProcessMode::SkipWrpQuality, 0.0});
        return;
    }
    const FormatInfo info = mFormatData.getFormatInfo(formatId);
    const impl::MeanColour meanColour{info.meanColour[0], info.meanColour[1], info.meanColour[2]};
    ZEL_LOG(INFO) << name() << ".cbBuffer(" << formatId << ") LrnEnable=" << info.lrnEnable
                  << " IspEnable=" << info.ispEnable << " AlgQuality=" << info.algQuality
                  << " MeanColour=" << meanColour << " Quality=" << int(quality);
    if (!mOperational || !mFormatDataOkay) {
        queue_result({formatId, {}, ProcessMode::SkipWrpData, info.algQuality});
        return;
    }
    auto result = mImpl.process(
        {int32_t(formatId), mFormatData.getFormatView(formatId), info.lrnEnable, info.ispEnable, meanColour},
        &mResultEvt);
    // valid() has to be asked before the future is moved into the entry. An invalid one means that
    // the engine refused the format.
    const ProcessMode mode = result.valid() ? ProcessMode::Processed : ProcessMode::SkipQueue;
    queue_result({formatId, std::move(result), mode, info.algQuality});
}

void PixelCompareInspect::queue_result(ProcessResult entry) {
    if (!mOperational)
        return;
    // A skipped entry has no engine work whose end could raise the event, so it is raised here.
    // For a processed one that is left to the event handed to process().
    if (entry.mode != ProcessMode::Processed)
        mResultEvt.trigger();
    mResults.push_back(std::move(entry));
}

/// Reports at most one result, so that other work of the main thread is served in between.
void PixelCompareInspect::result_evt() {
    ZEL_LOG(DEBUG) << name() << ".result_evt()";
    // The zero timeout only polls, so the main thread does not block. valid() comes first because
    // waiting on an empty future is undefined; an entry without one counts as finished.
    const auto isRunning = [](const auto& future) {
        return future.valid() && future.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    };
    // An event can outlive its entry, because flush_queue() empties the queue without taking back
    // events already raised.
    if (mResults.empty()) {
        ZEL_LOG(DEBUG2) << name() << ".result_evt() redundant event";
    } else if (isRunning(mResults.front().result)) {
        ZEL_LOG(DEBUG2) << name() << ".result_evt() front not ready";
    } else {
        reportFront();
    }
    ZEL_LOG(DEBUG1) << name() << ".result_evt() END";
}

/// The entry leaves the queue first, so that no failure can hold up the results behind it.
void PixelCompareInspect::reportFront() {
    ProcessResult entry = std::move(mResults.front());
    mResults.pop_front();
    ZEL_LOG(DEBUG2) << name() << ".result_evt() format=" << entry.format;
    // One event reports one entry. If format 4 was skipped while 3 was still running, its own
    // event found 3 at the front and reported nothing, so 4 needs a new one.
    if (!mResults.empty()) {
        ZEL_LOG(DEBUG2) << name() << ".result_evt() retrigger for next element";
        mResultEvt.trigger();
    }
    // Not freed earlier, because only a finished future shows that the engine has done with the
    // format. Refused and failed formats are freed too, or their windows would stay taken.
    if (entry.mode != ProcessMode::SkipWrpQuality)
        guarded("result_evt", [&] { mFormatData.free(entry.format); });

    impl::ProcessOut out;
    // get() rethrows what the engine threw; guarded() logs it and returns false, which turns the
    // entry into a skipped one. The mode is tested first, since get() on an empty future is
    // undefined.
    if (entry.mode == ProcessMode::Processed && !guarded("result_evt", [&] { out = entry.result.get(); }))
        entry.mode = ProcessMode::SkipError;
    if (entry.mode == ProcessMode::Processed) {
        // An examined format ends the lowering that noteSkipped() began, so the mark is cleared
        // before the engine's state is published.
        mLoweredFrom.reset();
        // A reference that took in format 2 applies from format 3 on.
        publishReferenceInfo(out.RefInfo, entry.format + 1);
        publishState(out.State);
    } else {
        noteSkipped(entry);
    }
    // For a skipped format `out` is still as constructed, so an empty defect list goes out. The
    // result comes after reference and state, so the client already knows the state when it reads
    // it.
    spStrategy.cbResult({int32_t(entry.format), entry.quality, getDefectsRcrd(out.Result.Defects)});
}

/// The result of a skipped format looks clean; only the state tells that it was not examined.
void PixelCompareInspect::noteSkipped(const ProcessResult& entry) {
    // Indexed by the numeric value of ProcessMode, so a change to the order of that enum needs the
    // same change here. at() throws for a value beyond the list.
    static constexpr std::array reasons{"", "WrpData", "WrpQuality", "Queue", "Error"};
    ZEL_LOG(WARNING) << name() << ".result_evt() format=" << entry.format << " was skipped ("
                     << reasons.at(size_t(entry.mode)) << ")";
    // Once the state is lowered to Learned, neither comparison holds, so further skips publish
    // nothing and leave the mark alone.
    if (mState == impl::StrategyState::Learning || mState == impl::StrategyState::Inspecting) {
        mLoweredFrom = mState;
        publishState(mState);
    }
}

/// Waits until the engine reads no format any more. Reports nothing and frees nothing.
void PixelCompareInspect::flush_queue() {
    ZEL_LOG(DEBUG) << name() << ".flush_queue()";
    // wait() does not rethrow as get() would, so a failed format cannot break off the loop while
    // the engine still reads a later one.
    for (const ProcessResult& entry : std::exchange(mResults, {})) {
        ZEL_LOG(DEBUG2) << name() << ".flush_queue() format=" << entry.format;
        if (entry.result.valid())
            entry.result.wait();
    }
}

} // namespace zel::ipm::inspection::pixcomp
