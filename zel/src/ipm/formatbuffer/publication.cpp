// The road of a format from the warping thread to the readers of this process.
#include "zel/src/ipm/formatbuffer/format_buffer.hpp"
#include "zel/src/tools/timed_lock.hpp"

namespace zel {

using tools::TimedLock;

boost::gil::bgr8_view_t FormatBuffer::requestView(uint32_t formatId) {
    ZEL_LOG(DEBUG) << name() << ".requestView() formatId=" << formatId;
    return mFormatContainer->requestView(formatId);
}

void FormatBuffer::publishFormat(FormatInfo info) {
    ZEL_LOG(DEBUG) << name() << ".publishFormat() formatId=" << info.formatId;
    try {
        if (info.hasImage()) {
            mFormatContainer->publishView(info);
            // Our own hold bridges the time until the main thread has told everybody.
            mFormatContainer->insertPtrRefList(info.formatId, this);
            // The readers get their holds before the format is queued, so one that frees it inside
            // its cbBuffer finds its hold in place. The lock keeps join() and forget() from
            // changing the set during the loop.
            TimedLock lock(mDataClientMutex);
            for (const FormatDataCltPort* reader : mFormatDataClients)
                mFormatContainer->insertPtrRefList(info.formatId, reader);
        }
    } catch (const std::exception& error) {
        ZEL_LOG(WARNING) << name() << ".publishFormat() formatId=" << info.formatId << " An exception occurred. ("
                         << error.what() << ").";
    }
    TimedLock lock(mPublishMutex);
    // Reached after an exception above as well, so the readers hear of the format in either case.
    // Each entry comes with one trigger, and evt_cbBuffer() takes one entry per call.
    m_PublishQueue.push_back(info);
    mEvtBuffer.trigger();
}

void FormatBuffer::evt_cbBuffer() {
    FormatInfo info;
    {
        // Held only while the entry is taken out, so the warping thread can queue the next format
        // while the readers' callbacks run.
        TimedLock lock(mPublishMutex);
        if (m_PublishQueue.empty()) {
            ZEL_LOG(WARNING) << "Warping::evt_cbBuffer() called with empty m_PublishQueue";
            return;
        }
        info = m_PublishQueue.front();
        m_PublishQueue.pop_front();
    }
    ZEL_LOG(DEBUG) << name() << ".evt_cbBuffer() formatId=" << info.formatId;

    // One reader's failure must not keep the format from the others.
    ZEL_LOG(DEBUG) << "FormatDataSvrPort::cbBuffer()";
    for (IFormatDataCallb* reader : mFormatDataSvrPort.callbacks())
        guarded("evt_cbBuffer", [&] { reader->cbBuffer(info.formatId, info.quality); });
    // Iterates over a copy, because forget() erases from mIpmBufferClients and would invalidate
    // the iterator if a client went during the loop.
    for (const vorn::cltpctxt& client : std::set(mIpmBufferClients))
        announce(client, info);
    // Must come last: remote clients get their holds only in announce(), and by then the local
    // readers may have freed theirs.
    if (info.hasImage())
        mFormatContainer->removePtrRefList(info.formatId, this);
}

boost::gil::bgr8_view_t FormatBuffer::getFormatView(uint32_t formatId) {
    ZEL_LOG(DEBUG) << name() << ".getFormatView() formatId=" << formatId;
    return mFormatContainer->getPublicView(formatId);
}

FormatInfo FormatBuffer::getFormatInfo(uint32_t formatId) const {
    ZEL_LOG(DEBUG) << name() << ".getFormatInfo() formatId=" << formatId;
    return mFormatContainer->getInfo(formatId);
}

void FormatBuffer::join(const FormatDataCltPort& reader) {
    ZEL_LOG(STARTUP) << name() << ".join() " << &reader;
    TimedLock lock(mDataClientMutex);
    // Counts for formats whose holds are handed out after this. One already queued still reaches
    // the reader through cbBuffer, but without a hold.
    mFormatDataClients.insert(&reader);
}

void FormatBuffer::free(const FormatDataCltPort& reader, uint32_t formatId) {
    ZEL_LOG(DEBUG) << name() << ".free() formatId=" << formatId;
    if (mFormatContainer)
        mFormatContainer->removePtrRefList(formatId, &reader);
}

void FormatBuffer::leave(const FormatDataCltPort& reader) {
    ZEL_LOG(STARTUP) << name() << ".leave() " << &reader;
    forget(reader);
}

void FormatBuffer::abort(const FormatDataCltPort& reader) {
    ZEL_LOG(STARTUP) << name() << ".abort(FormatDataCltPort)";
    forget(reader);
}

// The reader leaves the set before its holds are dropped. In the other order, a format published
// in between would give it a new hold that nobody releases.
void FormatBuffer::forget(const FormatDataCltPort& reader) {
    {
        TimedLock lock(mDataClientMutex);
        mFormatDataClients.erase(&reader);
    }
    if (mFormatContainer)
        mFormatContainer->removePtrAllRefList(&reader);
}

} // namespace zel
