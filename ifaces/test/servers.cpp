/*
 * Builds fixed sample values and answers interface requests with them, so that a test can compare
 * what reached the client with the same sample function called on its own side. The constructor
 * first installs the handlers, group by group, then provides and opens every port. Handlers that
 * change a value store it before they announce it by a callback, and their answer comes last, so a
 * client holding its answer can already look at the outcome. `mVersion`, `mOffset` and `mShift`
 * carry state from one request to later getters.
 */
#include "ifaces/test/servers.hpp"

#include <fmt/core.h>

using namespace vorn;

// Byte x of row y is 16 * y + x. A row has 3 * 5 = 15 bytes, fewer than 16, so all 45 values
// differ, up to 16 * 2 + 14 = 46, and a swapped row or channel shows.
image sample::picture() {
    image made;
    made.redef(ImageKind::Bgr, 5, 3);
    for (int y = 0; y < made.height(); ++y)
        for (int x = 0; x < 3 * made.width(); ++x)
            made.writableRow(y)[x] = static_cast<uint8_t>(16 * y + x);
    return made;
}

Mrcrd sample::row(const Rcrddscr& columns, const Str& text) {
    Mrcrd rows(columns, 1);
    rows.setValue(0, size_t{0}, text);
    return rows;
}

izelresult::Result sample::result() {
    using namespace izelresult;
    Mrcrd value(rdfStreak()), rects(rdfRect()), membership(rdfMembership());
    value.append().set(Streak::Width, 0.3);
    rects.append().set(Rect::Rect, {1, 2, 3, 4});
    membership.append().set(Membership::Label, 200).set(Membership::Area, 17);

    Mrcrd begun = row(rdfDefect(), "new");
    begun[0]
        .set(Defect::Class, DefectClass::Streak)
        .set(Defect::Value, value)
        .set(Defect::Rects, rects)
        .set(Defect::Membership, membership)
        .set(Defect::Image, picture());
    return {42, true, begun, row(rdfDefect(), "changed"), {"ended"}};
}

iimgview::Refresh sample::refresh() {
    Mrcrd views = row(iimgview::rdfViewImage(), "whole");
    views[0].set(iimgview::ViewImage::Image, picture());
    return {7, views};
}

Servers::Servers() {
    serveCore();
    serveUnitResult();
    serveVideo();
    serveDatabase();
    // The tests lean on this order: `mDatabase` opens last, so a client that finds it open knows
    // that the others were opened before.
    for (Svrp* port :
         std::initializer_list<Svrp*>{&mCoordination, &mPositions, &mBuffer, &mResult, &mUnitResult, &mEnable,
                                      &mControl, &mFormat, &mMask, &mView, &mParameter, &mCapture, &mDatabase}) {
        port->provide(std::string(port->interface().name));
        port->open();
    }
}

void Servers::serveCore() {
    mBuffer.setHandlers({
        .join = [] {},
        .image_query =
            [this](const cltpctxt& client, uint32_t format, const Mrcrd&) {
                Mrcrd images(iipmbuffer::rdfImageRes());
                images.append().set(iipmbuffer::ImageRes::Image, sample::picture());
                // Format 2 files the image under `info_query` and still answers 0; format 1 files
                // it properly and answers -1.
                if (format == sample::mistakenFormat)
                    mBuffer.info_query_setres(client, images);
                else
                    mBuffer.image_query_setres(client, images);
                client.respond(format == sample::failingFormat ? -1 : 0);
            },
    });
    mResult.setHandlers({.enable = [this](const cltpctxt& client, bool, const Lpnt&) {
        mResult.setResult(sample::result());
        // The first call takes the result with it, so the second arrives with an empty one.
        mResult.cbResult();
        mResult.cbResult();
        client.respond(0);
    }});
    mControl.setHandlers({
        .getState = [this] { return mShift; },
        .getAnchor =
            [this] {
                return Drect{mOffset, 0, 0, 0};
            },
        .start =
            [this](const cltpctxt& client, double offset) {
                mOffset = offset;
                mControl.cbAnchor();
                client.respond(0);
            },
        .subformat_shift =
            [this](const cltpctxt& client, int16_t shift) {
                mShift = shift;
                mControl.cbState();
                client.respond(0);
            },
    });
    mFormat.setHandlers({.getFormatInfo = [] {
        Mrcrd info(izelformat::rdfFormatInfo());
        info.append().set(izelformat::FormatInfo::End, sample::formatEnd);
        return info;
    }});
    mMask.setHandlers({.query = [this](const cltpctxt& client, const Mstr&) {
        // query_respond carries both lists and the answer at once, hence no separate respond.
        mMask.query_respond(client, sample::row(iipmmask::rdfMask(), "tolerance"),
                            sample::row(iipmmask::rdfMask(), "membership"));
    }});
}

void Servers::serveUnitResult() {
    mUnitResult.setHandlers({
        .getFormatRect =
            [this] {
                return Drect{0, 0, double(mVersion), 0};
            },
        .getStrategy = [this] { return sample::row(iipmresult::rdfStrategy(), std::to_string(mVersion)); },
        .getSensVersion = [this] { return mVersion; },
    });
    mEnable.setHandlers({
        .start =
            [this](const cltpctxt& client) {
                ++mVersion;
                // Only the strategy is announced, although the other two getters have changed as
                // well.
                mUnitResult.cbStrategy();
                client.respond(0);
            },
        .reset =
            [this](const cltpctxt& client) {
                // Closing and opening again is what renews, in a remote client, the getters that
                // were not announced.
                mUnitResult.close();
                mUnitResult.open();
                client.respond(0);
            },
    });
}

void Servers::serveVideo() {
    mView.setHandlers({
        .getViewlist = [] { return Mstr{"whole"}; },
        .enable =
            [this](const cltpctxt& client, const Mstr&, const Mstr&) {
                mView.cbRefresh(client, sample::refresh());
                client.respond(0);
            },
    });
    mParameter.setHandlers({
        .updateParam =
            [this](const cltpctxt& client, const Str& camera, const Strpair& parameter) {
                mParameter.cbParam({camera, parameter});
                client.respond(0);
            },
        .querySupport =
            [this](const cltpctxt& client, const Str&, const Str&, const Out<bool>&, const Out<Str>&, const Out<Str>&) {
                // The results go out ahead of the failing answer and still reach the caller's
                // variables.
                mParameter.querySupport_result(client, true, "0 9", "4");
                client.respond(-1);
            },
    });
    mCapture.setHandlers({.grab = [this](const cltpctxt& client) {
        mCapture.grab_result(client, sample::picture());
        mCapture.cbDone(client);
        client.respond(0);
    }});
}

void Servers::serveDatabase() {
    mDatabase.setHandlers({.access = [](const cltpctxt& client, int32_t, const Out<dbacccont>& accesses) {
        size_t rowsSeen = 0;
        for (dbacc& entry : *accesses) {
            // Rows are counted before the record is replaced, so the text tells what arrived: one
            // inserted row, then a query that came without rows, gives `after 1 rows`.
            rowsSeen += entry.record.size();
            const Str seen = fmt::format("{} {} after {} rows", entry.table, entry.selection, rowsSeen);
            entry.record = sample::row(entry.record.descriptor(), seen);
        }
        client.respond(0);
    }});
}
