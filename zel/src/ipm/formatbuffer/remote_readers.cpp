// The port "spIpmBuffer", through which other processes hold, query and free formats.
#include "zel/src/ipm/formatbuffer/format_buffer.hpp"

namespace zel {

using namespace iipmbuffer;
using vorn::cltpctxt;

Server::Handlers FormatBuffer::ipmBufferHandlers() {
    // detach, abort and leave all end in forget(), which stops the announcements and drops the
    // holds; of the three, only leave sends a response.
    return {
        .detach = [this](const cltpctxt& client) { forget(client, "detach"); },
        .abort = [this](const cltpctxt& client) { forget(client, "abort"); },
        // A client may still believe the port open after a failed attempt to make the pool.
        .getSize =
            [this] {
                const uint32_t size = mFormatContainer ? getSize() : 0;
                ZEL_LOG(DEBUG) << name() << ".getSize(spIpmBuffer_t) size=" << size;
                return size;
            },
        .getImageSize =
            [this] {
                const vorn::Lpnt size = mFormatContainer ? getImageSize() : vorn::Lpnt{};
                ZEL_LOG(DEBUG) << name() << ".getImageSize(spIpmBuffer_t) w=" << size.x << " h=" << size.y;
                return size;
            },
        .join =
            [this](const cltpctxt& client) {
                ZEL_LOG(STARTUP) << name() << ".join(spIpmBuffer_t) cctxt=" << client.id();
                // Joining gives no hold on formats announced earlier; the first hold comes with
                // the next announce(). A second join leaves the set as it is and is still
                // answered.
                mIpmBufferClients.insert(client);
                client.respond(0);
            },
        .leave =
            [this](const cltpctxt& client) {
                forget(client, "leave");
                client.respond(0);
            },
        .info_query =
            [this](const cltpctxt& client, uint32_t id) {
                ZEL_LOG(DEBUG) << name() << ".info_query(spIpmBuffer_t) cctxt=" << client.id() << "id=" << id;
                // getInfo() throws for a format that the pool no longer has, so this response is
                // sent only for one that still exists.
                Server::info_query_respond(client, convertBufferInfo(mFormatContainer->getInfo(id)));
            },
        .image_query = vorn::method(this, &FormatBuffer::image_query),
        .free = vorn::method(this, &FormatBuffer::freeAll),
    };
}

// Runs on the main thread for each joined client, while the buffer's own hold still keeps the
// window. The client's hold is entered before the message goes out, so its free cannot come too
// early. A skipped format is announced without a hold.
void FormatBuffer::announce(const cltpctxt& client, const FormatInfo& info) {
    guarded("evt_cbBuffer", [&] {
        if (info.hasImage())
            mFormatContainer->insertPtrRefList(info.formatId, client.id());
        mSpIpmBuffer.cbBuffer(client, convertBufferInfo(info));
    });
}

void FormatBuffer::forget(const cltpctxt& client, const char* operation) {
    ZEL_LOG(STARTUP) << name() << '.' << operation << "(spIpmBuffer_t) cctxt=" << client.id();
    // Once erased, the client gets no further holds from evt_cbBuffer(), so the removal below is
    // final unless it joins again.
    mIpmBufferClients.erase(client);
    if (mFormatContainer)
        mFormatContainer->removePtrAllRefList(client.id());
}

// Releases a list of formats with a single response at the end. Each hold is removed under the
// client's own id, so freeing a format twice does not touch the hold of another client.
void FormatBuffer::freeAll(const cltpctxt& client, const vorn::Mrcrd& formats) {
    ZEL_LOG(DEBUG) << name() << ".free(spIpmBuffer_t) size=" << formats.size();
    for (const uint32_t id : formats.column(Free::Id)) {
        ZEL_LOG(DEBUG) << name() << ".free(spIpmBuffer_t) id=" << id;
        mFormatContainer->removePtrRefList(id, client.id());
    }
    client.respond(0);
}

// Only logs the rows; startQuery() does the work, and no response is sent from here.
void FormatBuffer::image_query(const cltpctxt& client, uint32_t formatId, const vorn::Mrcrd& sections) {
    for (const auto row : sections) {
        const vorn::Lrect rect = row[ImageQry::Section];
        const vorn::Lpnt size = row[ImageQry::Imgsize];
        ZEL_LOG(DEBUG) << name() << ".image_query(spIpmBuffer_t) id=" << formatId << "  idQ=" << row[ImageQry::Id]
                       << " rect=(" << rect.x0 << ',' << rect.y0 << ',' << rect.x1 << ',' << rect.y1
                       << ")  dim=" << size.x << ',' << size.y;
    }
    startQuery(client, formatId, sections);
}

// Serves both the announcement and info_query, so a client that asks later gets the same record as
// the one announced.
vorn::Mrcrd FormatBuffer::convertBufferInfo(const FormatInfo& info) const {
    ZEL_LOG(DEBUG) << name() << "::convertBufferInfo() formatId=" << info.formatId << " lrnEna=" << info.lrnEnable
                   << " ispEna=" << info.ispEnable << " algQ=" << info.algQuality << " quality=" << info.quality;
    vorn::Mrcrd record(rdfInfo());
    // AlgMode combines the two flags as bits: neither gives 0, both together give 3.
    record.append()
        .set(Info::Id, info.formatId)
        .set(Info::AlgMode, (info.lrnEnable ? AlgMode::Learn : 0) | (info.ispEnable ? AlgMode::Inspect : 0))
        .set(Info::AlgQuality, info.algQuality)
        .set(Info::Quality, info.quality);
    return record;
}

} // namespace zel
