/*
 * Keeps the three latest deliveries of one source in a ring. `refresh` writes at `m_Cur`, while
 * `hasFormat` moves `m_Sel` to the delivery that is then drawn or painted over. `startUpdating`
 * and `stopUpdating` bracket a change of the view, and what arrives between them is stored as
 * unstable.
 */
#include "zel/src/ccm/multiliveview/src_view_dscr.hpp"

#include "platform/vorn/values/image_ops.hpp"
#include "zel/src/tools/log.hpp"

namespace zel::ccm::multiliveview {

void SrcViewDscr::refresh(Imgdata delivery) {
    m_Active = true;
    m_Invalid = false;
    // Leaves one holder per format, so `hasFormat` cannot pick the superseded image.
    for (Imgdata& older : m_Data)
        if (older.mFormat == delivery.mFormat)
            older.mFormat = Imgdata::noFormat;
    m_Cur = (m_Cur + 1) % ringSize;
    m_Data[m_Cur] = std::move(delivery);
    m_Data[m_Cur].mStable = !m_Updating;
}

bool SrcViewDscr::hasFormat(int32_t format) {
    for (size_t slot = 0; slot < ringSize; ++slot) {
        if (m_Data[slot].mFormat != format)
            continue;
        if (m_Data[slot].mStable) {
            m_Sel = slot;
            return true;
        }
        ZEL_LOG(DEBUG) << "SrcViewDscr(" << m_Svr << ")::hasFormat(" << format << ") -- present but not stable";
    }
    return false;
}

void SrcViewDscr::startUpdating(bool activate) {
    for (Imgdata& delivery : m_Data)
        delivery.mStable = false;
    m_Updating = true;
    m_Active = m_Active || activate;
}

void SrcViewDscr::stopUpdating(bool markLatestStable) {
    m_Updating = false;
    // Of the deliveries that came during the change, just the newest can become usable.
    if (markLatestStable)
        m_Data[m_Cur].mStable = true;
}

void SrcViewDscr::deactivate(vorn::rgb24 colour) {
    ZEL_LOG(DEBUG) << "SrcViewDscr::setActive(0) idx=" << m_Sel;
    m_Active = false;
    Imgdata& shown = m_Data[m_Sel];
    // Without a work area there is no image to paint over.
    if (shown.mWorkarea.empty())
        return;
    ZEL_LOG(DEBUG) << "Imgdata::invalidate()";
    fillPixels(shown.mImage, shown.mImage.rect(), colour);
    m_Invalid = true;
}

} // namespace zel::ccm::multiliveview
