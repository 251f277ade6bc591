// What the live view does for each request and each new format.
#include "zel/src/ipm/liveview/live_view.hpp"
#include "zel/src/pixkit/img_convert.hpp"

namespace zel::ipm::liveview {

using namespace iimgview;
using vorn::cltpctxt;

namespace {

/// Formats that may wait for the scaler; each keeps a window of the pool from the inspection.
constexpr std::size_t maxDeferred = 2;

} // namespace

// Detach and abort both only withdraw what the client has enabled; the views themselves stay.
Server::Handlers LiveView::imgViewHandlers() {
    return {
        .attachreq =
            [this](const cltpctxt& client) {
                ZEL_LOG(STARTUP) << name() << ".attachreq(spImgView, " << client.id() << ')';
                return true;
            },
        .detach =
            [this](const cltpctxt& client) {
                ZEL_LOG(STARTUP) << name() << ".detach(spImgView, " << client.id() << ')';
                forget(client);
            },
        .abort =
            [this](const cltpctxt& client) {
                ZEL_LOG(DEBUG) << name() << ".abort(spImgView, " << client.id() << ')';
                forget(client);
            },
        .getFrameRect =
            [this] {
                ZEL_LOG(DEBUG) << name() << ".getFrameRect(spImgView) " << toRectangle(mFrameRect);
                return mFrameRect;
            },
        .getViewlist =
            [this] {
                ZEL_LOG(DEBUG) << name() << ".getViewlist(spImgView)";
                return mViewlist;
            },
        .enable = vorn::method(this, &LiveView::enable),
        .update = vorn::method(this, &LiveView::update),
        .remove = vorn::method(this, &LiveView::remove),
        .query =
            [this](const cltpctxt& client, const vorn::Mstr&) {
                // Queries are not served here: each is answered at once with -1.
                ZEL_LOG(DEBUG) << name() << ".query(spImgView)";
                client.respond(-1);
            },
    };
}

// Ids in both lists are left alone: with off {a, b} and on {b, c} the client loses a, gains c and
// keeps b as it was.
void LiveView::enable(const cltpctxt& client, const vorn::Mstr& off, const vorn::Mstr& on) {
    ZEL_LOG(DEBUG) << name() << ".enable(spImgView)";
    for (const auto& id : vorn::mstr_diff(off, on))
        mTables->enables.remove(client, id);
    const vorn::Mstr added = vorn::mstr_diff(on, off);
    for (const auto& id : added) {
        LVView& view = mTables->views.get(id);
        // Asked before the client is added, or the answer would be yes each time. A view that
        // others already watch is kept up to date by the refreshes, so only its first client
        // causes a scaling.
        if (!mTables->enables.hasClients(id))
            scaleView(view);
        mTables->enables.add(client, id);
    }
    // The answer is sent when the cycle ends. Only the requester needs the images, as nothing has
    // changed for the others.
    startCycle({.state = ".stEnable", .requester = client, .onlyRequester = true, .views = added});
}

void LiveView::update(const cltpctxt& client, const vorn::Mrcrd& views) {
    ZEL_LOG(DEBUG) << name() << ".update(spImgView)";
    // All rows first: a list may name a view twice, and the scaler must not lose its image.
    for (const auto row : views) {
        LVView& view = mTables->views.get(row[View::Id]);
        view.mViewRect = row[View::ViewRect];
        view.mRepeat = row[View::Repeat];
        if (!view.mImage.redef(vorn::ImageKind::Bgr, row[View::ImgSize].x, row[View::ImgSize].y))
            view.mImage.clear();
    }
    vorn::Mstr scaled;
    for (const auto& id : views.column(View::Id)) {
        LVView& view = mTables->views.get(id);
        // A view that nobody has enabled, or whose repeat is 0, is not scaled. For a list a, b, a
        // the second a is skipped, since its image is already with the scaler.
        if (!mTables->enables.hasClients(id) || view.mRepeat == 0 || std::ranges::count(scaled, id) > 0)
            continue;
        scaleView(view);
        scaled.push_back(id);
    }
    if (auto names = mTables->views.getViewlist(); names != mViewlist) {
        mViewlist = std::move(names);
        mSpImgView.cbViewlist();
    }
    // Unlike after enable(), all clients that watch one of these views get the new images.
    startCycle({.state = ".stUpdate", .requester = client, .views = scaled});
}

// Needs no scaler, so it answers at once instead of starting a cycle.
void LiveView::remove(const cltpctxt& client, const vorn::Mstr& names) {
    ZEL_LOG(DEBUG) << name() << ".remove(spImgView)";
    for (const auto& id : names)
        mTables->views.remove(id);
    mViewlist = mTables->views.getViewlist();
    mSpImgView.cbViewlist();
    client.respond(0);
}

void LiveView::forget(const cltpctxt& client) {
    // The tables exist only while the view is operational, and a client may also leave outside
    // that time.
    if (mTables)
        mTables->enables.remove(client);
}

// Takes a window for each usable format and queues it. When idle, the format is used at once and
// the queue is empty again. During a cycle two formats may wait; a third pushes out the oldest,
// whose window is given back.
void LiveView::cbBuffer(uint32_t formatId, FormatInfo::quality_ quality) {
    ZEL_LOG(DEBUG) << name() << ".cbBuffer(" << formatId << ") Quality=" << quality;
    if (quality == FormatInfo::QualityNone || !mTables)
        return;
    auto& deferred = mTables->deferred;
    deferred.push_back({formatId, mFormatData.getFormatView(formatId)});
    // With more than one in the queue an older format is still waiting, and entering stIdle sees
    // to that one.
    if (deferred.size() == 1)
        refreshFromNextFormat();
    if (deferred.size() > maxDeferred) {
        mFormatData.free(deferred.front().id);
        deferred.pop_front();
    }
}

// Replaces the newest format by the oldest waiting one. This happens only when idle, because a
// running cycle may still read the format that is given back here.
void LiveView::refreshFromNextFormat() {
    if (!isIdle() || mTables->deferred.empty())
        return;
    // The newest format keeps its window until the next one takes its place, as enable() and
    // update() scale from it too.
    const Format previous = std::exchange(mTables->newest, mTables->deferred.front());
    mTables->deferred.pop_front();
    // Before the first format there is nothing to give back.
    if (!::pixkit::is_empty(previous.view))
        mFormatData.free(previous.id);

    vorn::Mstr due;
    for (const auto& id : mTables->views.getViewlist()) {
        LVView& view = mTables->views.get(id);
        if (!mTables->enables.hasClients(id) || !view.needs_refresh(mTables->newest.id))
            continue;
        scaleView(view);
        due.push_back(id);
    }
    // Has no requester and may have no views. The cycle then ends by itself, and the next waiting
    // format gets its turn.
    startCycle({.state = ".stRefresh", .views = due});
}

// Turns the view's rectangle into camera pixels, cuts it into pieces and hands them to the scaler.
// On an early return mFuture and mFormatId keep their old values.
void LiveView::scaleView(LVView& view) {
    const auto& [formatId, format] = mTables->newest;
    // No format has arrived yet. The view is scaled later, when a refresh finds it due.
    if (::pixkit::is_empty(format))
        return;
    const auto tool = toRectangle(normalize(view.mViewRect));
    TransformCoordinates::CamRect camera;
    guarded("scaleView", [&] { camera = mTransform.tool2camera(*mIpmId, tool, false, false, false); });
    ZEL_LOG(DEBUG2) << name() << ".scaleView(" << formatId << ") tool=" << tool << " cr=" << camera
                    << " ImgSize=" << view.mImage.size() << " src.dimensions()=(" << format.width() << ','
                    << format.height() << ") dst.dimensions()=(" << view.mImage.width() << ',' << view.mImage.height()
                    << ')';

    auto [pieces, problem] =
        cutView(toVornRect(camera), {int(format.width()), int(format.height())}, view.mImage.size());
    if (problem) {
        ZEL_LOG(WARNING) << name() << ".scaleView() " << problem;
        return;
    }
    ZEL_LOG(DEBUG1) << name() << ".scaleView() " << (pieces.size() > 1 ? "view across borders" : "normal behaviour");
    // The scaler writes straight into mImage, so the image must stay as it is until the future is
    // ready.
    view.mFuture = mScaler.scale(format, boost::gil::view(view.mImage), std::move(pieces));
    view.mFormatId = formatId;
}

// Runs when stCycle is left, for whatever reason. The images go out before the answer, so the
// requester has them when its request completes.
void LiveView::endCycle() {
    const Cycle& cycle = mTables->cycle;
    for (const cltpctxt& client : mTables->enables.getClients())
        if (!cycle.onlyRequester || client == cycle.requester)
            send_cbRefresh(client);
    cycle.requester.respond(0);
}

void LiveView::send_cbRefresh(const cltpctxt& client) {
    ZEL_LOG(DEBUG) << name() << ".send_cbRefresh(" << client.id() << ')';
    uint32_t newest = 0;
    vorn::Mrcrd images(rdfViewImage());
    for (const auto& id : mTables->cycle.views) {
        const LVView& view = mTables->views.get(id);
        const bool ready = view.hasImage();
        const uint32_t shown = ready ? view.mFormatId : 0;
        // Taken before the check below, so all clients get the same format number. With a from
        // format 12 and b from 14, a client that watches only a is told 14 too.
        newest = std::max(newest, shown);
        if (!mTables->enables.has(client, id))
            continue;
        ZEL_LOG(DEBUG2) << name() << ".send_cbRefresh(" << client.id() << ") Id=" << id << " formatId=" << shown;
        // A view without an image is sent with an empty one, so the client still learns that it
        // belongs to the cycle.
        images.append().set(ViewImage::Id, id).set(ViewImage::Image, ready ? view.mImage : vorn::image());
    }
    if (!images.empty())
        mSpImgView.cbRefresh(client, {.Format = int32_t(newest), .Views = images});
}

} // namespace zel::ipm::liveview
