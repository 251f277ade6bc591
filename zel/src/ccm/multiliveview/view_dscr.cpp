/*
 * Composes the image of one view from what its sources deliver. A delivery enters the ring of its
 * source, then `compose` checks that the active sources all have that format, draws them and
 * queues the view to its clients. The check also selects the delivery that `fit` reads, so drawing
 * must come after it. A change of geometry takes a second way: `update` leaves a mark, and
 * `setRefrUpd` composes the format shown last as soon as the sources allow it.
 */
#include "zel/src/ccm/multiliveview/view_dscr.hpp"

#include "ifaces/vistral_ifc/iimgview.hpp"
#include "platform/vorn/values/image_ops.hpp"
#include "zel/src/tools/log.hpp"

namespace zel::ccm::multiliveview {

using vorn::Drect;
using vorn::Lpnt;
using vorn::roundHalfUp;

void CltRep::addValidView(const ViewDscr& view) {
    // A view that is composed several times between two refreshes is queued once, and the pointer
    // leads to its newest image.
    if (std::ranges::count(m_ValidViews, &view) == 0)
        m_ValidViews.push_back(&view);
}

void ViewOrder::appendTo(vorn::Mrcrd& views, const std::string& id) const {
    using namespace iimgview;
    auto row = views.append();
    row.set(View::Id, id).set(View::ViewRect, rect).set(View::ImgSize, size);
    row.set(View::Quality, quality).set(View::Repeat, repeat);
}

ViewDscr::ViewDscr(std::string id, const ViewOrder& order)
    : m_Id(std::move(id)), m_Order(order), m_ViewRect(order.rect) {
    resizeImage();
    logGeometry("ViewDscr");
}

WholeView ViewDscr::whole() const {
    return {m_ViewRect, m_Image.size(), m_Order.quality, m_Order.repeat, !m_Clients.empty(), m_Scale};
}

bool ViewDscr::update(const ViewOrder& order) {
    // Compared with the rectangle that the image covers, not with the one asked for, so a client
    // may send the working rectangle back without causing a change.
    const bool resized = !nearlyEqual(order.rect, m_ViewRect) || order.size != m_Order.size;
    const bool changed = resized || order.quality != m_Order.quality || order.repeat != m_Order.repeat;
    m_Order = order;
    m_ViewRect = order.rect;
    if (resized)
        resizeImage();
    // An earlier change that has not been composed yet stays pending, even if this order changes
    // nothing.
    m_RefreshPending = m_RefreshPending || changed;
    logGeometry("update");
    return changed;
}

// Expects `m_ViewRect` to equal the ordered rectangle, since the correction is applied to it. The
// side that limits the image keeps its size, and the other is rounded to whole pixels. For 40 by
// 24 mm in 4 by 4 pixels the width limits: the height becomes 2 instead of 2.4, the scale 0.1, and
// the rectangle shrinks by 2 mm at top and bottom to 20 mm.
void ViewDscr::resizeImage() {
    const vorn::Dpnt extent = m_Order.rect.size();
    Lpnt size = m_Order.size;
    // Guards the divisions below. The image becomes empty and `m_Scale` keeps its former value.
    if (m_ViewRect.empty() || size.x == 0 || size.y == 0) {
        size = {};
    } else if (extent.x / extent.y > double(size.x) / size.y) {
        size.y = roundHalfUp(extent.y / extent.x * size.x);
        m_Scale = size.x / extent.x;
        m_ViewRect = inflate(m_ViewRect, {0, 0.5 * (size.y / m_Scale - extent.y)});
    } else {
        size.x = roundHalfUp(extent.x / extent.y * size.y);
        m_Scale = size.y / extent.y;
        m_ViewRect = inflate(m_ViewRect, {0.5 * (size.x / m_Scale - extent.x), 0});
    }
    if (!m_Image.redef(vorn::ImageKind::Bgr, size.x, size.y))
        ZEL_LOG(ERROR) << "MultiLiveView::ViewDscr::resizeImg() redef FAILED";
}

void ViewDscr::logGeometry(const char* operation) const {
    ZEL_LOG(DEBUG) << "MultiLiveView::ViewDscr::" << operation << "() nomrect=" << m_Order.rect
                   << " workrect=" << m_ViewRect << " size=" << m_Order.size << " imgsize=" << m_Image.width() << ','
                   << m_Image.height() << " qual=" << m_Order.quality << " rep=" << m_Order.repeat;
}

// Keeps a bare pointer that `compose` uses later, so a client must be removed before it is
// destroyed. Adding it again returns false, even if it is the only one.
bool ViewDscr::addClt(CltRep& client) {
    ZEL_LOG(DEBUG) << "MultiLiveView::ViewDscr::addclt[" << m_Id << "] =" << &client;
    if (std::ranges::count(m_Clients, &client) > 0)
        return false;
    m_Clients.push_back(&client);
    return m_Clients.size() == 1;
}

bool ViewDscr::remClt(CltRep& client) {
    return std::erase(m_Clients, &client) > 0 && m_Clients.empty();
}

void ViewDscr::refreshSvrData(const std::string& server, Imgdata delivery) {
    // Read before the delivery is moved away.
    const int32_t format = delivery.mFormat;
    SrcViewDscr* source = findSvr(server);
    ZEL_LOG(DEBUG) << "MultiLiveView::ViewDscr::refreshSvrData() format=" << format << " p=" << (source ? server : "0");
    // From its first delivery on, the source is one that the composition waits for. Adding it can
    // move the others in memory, so pointers from `findSvr` do not outlast this.
    if (!source)
        source = &m_SrcViews.emplace_back(server);
    source->refresh(std::move(delivery));
    compose(format);
}

SrcViewDscr* ViewDscr::findSvr(const std::string& server) {
    const auto found = std::ranges::find(m_SrcViews, server, &SrcViewDscr::server);
    return found == m_SrcViews.end() ? nullptr : &*found;
}

bool ViewDscr::compose(int32_t format) {
    if (!canFit(format))
        return false;
    fitAll();
    for (CltRep* client : m_Clients)
        client->addValidView(*this);
    return true;
}

void ViewDscr::setRefrUpd() {
    ZEL_LOG(DEBUG) << "MultiLiveView::ViewDscr::setRefrUpd(" << m_Id << ')';
    // If a source lacks the format, the mark stays and the next call tries again.
    if (m_RefreshPending && compose(m_Format))
        m_RefreshPending = false;
}

// Changes the selection of the sources it asks, also when a later one makes the result false.
// Without any active source the result is true, so that parts painted over can still be shown.
bool ViewDscr::canFit(int32_t format) {
    ZEL_LOG(DEBUG1) << "canFit(" << m_Id << ") format= " << format;
    for (SrcViewDscr& source : m_SrcViews) {
        if (!source.isActive())
            continue;
        const bool present = source.hasFormat(format);
        ZEL_LOG(DEBUG) << "canFit(" << m_Id << ") src=" << source.server() << " format= " << format
                       << (present ? " --present" : " --missing");
        if (!present)
            return false;
    }
    return true;
}

void ViewDscr::fitAll() {
    // New pixels, since refreshes on their way may share the old ones.
    m_Image.redef(vorn::ImageKind::Bgr, m_Image.width(), m_Image.height());
    // Invalid parts go first, so that live images lie on top of them. `fit` also sets `m_Format`,
    // which therefore ends as the format of the active sources if there are any.
    std::vector<vorn::Lrect> parts;
    for (const SrcViewDscr& source : m_SrcViews)
        if (source.isInvalid())
            parts.push_back(fit(source));
    for (const SrcViewDscr& source : m_SrcViews)
        if (source.isActive())
            parts.push_back(fit(source));
    closeSeams(std::move(parts));
}

// Each part begins on the first pixel strictly inside its strip, so the pixel on which two strips meet belongs to
// neither. It takes the mean of its neighbours, so that the seam draws no line through the print.
void ViewDscr::closeSeams(std::vector<vorn::Lrect> parts) {
    // An empty part would stand between two real neighbours in the sorted list and hide their
    // seam.
    std::erase_if(parts, [](const vorn::Lrect& part) { return part.empty(); });
    std::ranges::sort(parts, {}, [](const vorn::Lrect& part) { return part.x0; });
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const vorn::Lrect &left = parts[i - 1], &right = parts[i];
        const int32_t seam = left.x1;
        // Only a gap of exactly one column, with a pixel of the image on both sides, is a seam.
        // Parts that end at 200 and begin at 201 leave column 200.
        if (right.x0 != seam + 1 || seam <= 0 || right.x0 >= m_Image.width())
            continue;
        const int32_t top = std::max({left.y0, right.y0, 0}), bottom = std::min({left.y1, right.y1, m_Image.height()});
        for (int32_t y = top; y < bottom; ++y) {
            const std::span<vorn::rgb24> row = m_Image.writableColourRow(y);
            const vorn::rgb24 a = row[seam - 1], b = row[seam + 1];
            const auto mean = [](uint8_t p, uint8_t q) { return uint8_t((p + q + 1) / 2); };
            row[seam] = vorn::rgb(mean(a.red, b.red), mean(a.green, b.green), mean(a.blue, b.blue));
        }
    }
}

vorn::Lrect ViewDscr::fit(const SrcViewDscr& source) {
    const auto& [format, image, frame, covered, stable] = source.selected();
    ZEL_LOG(DEBUG) << "MultiLiveView::ViewDscr::fit(" << source.server() << ':' << m_Id << ") format=" << format
                   << " rect=" << frame << " m_ViewRect=" << m_ViewRect << " act_view_rect=" << covered
                   << " imgsize=" << image.width() << ',' << image.height();
    // Set even if nothing is drawn, as the format counts as shown once it is composed.
    m_Format = format;
    // Cut across the web only. Along the web the part keeps the extent that was delivered.
    const Drect part = clip(covered, {frame.x0, covered.y0, frame.x1, covered.y1});
    if (part.empty() || m_ViewRect.empty()) {
        ZEL_LOG(DEBUG) << "MultiLiveView::ViewDscr::fit(" << m_Id << ") --empty part";
        return {};
    }

    const vorn::Dpnt offset = part.origin() - m_ViewRect.origin();
    // A part that begins at 0.5 mm in a view from -100 to 100 mm with 400 columns lies 100.5 mm
    // in, which gives column 201.
    Lpnt corner = roundHalfUp(vorn::Dpnt{offset.x * (m_Image.width() / m_ViewRect.width()),
                                         offset.y * (m_Image.height() / m_ViewRect.height())});
    // A part that was cut to one format length is centred by its position already.
    if (corner.y == 0 && image.height() < m_Image.height())
        corner.y = (m_Image.height() - image.height()) / 2;
    if (corner.x >= m_Image.width() || corner.y >= m_Image.height())
        return {};
    // The image is placed without scaling, so it must already have the resolution of the view.
    const vorn::Lrect target = translate(image.rect(), corner);
    ZEL_LOG(DEBUG) << "MultiLiveView::ViewDscr::refresh(" << m_Id << ") inrect=" << image.rect()
                   << " outrect=" << target;
    copyPixels(image, image.rect(), m_Image, target);
    // Clipped, so that `closeSeams` compares the columns that lie within the image.
    return vorn::clip(target, m_Image.rect());
}

} // namespace zel::ccm::multiliveview
