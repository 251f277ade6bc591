/*
 * Applies the configuration of the combined live view and controls when clients can connect. The
 * attributes yield the frame of the whole web, and each server port gets a representative that the
 * request and event code then works with. A changed frame or rotation invalidates the views, so
 * the client port is closed, the shared state is emptied and the port is opened again.
 */
#include "zel/src/ccm/multiliveview/multi_live_view.hpp"

#include "zel/src/frmw/attribute_origins.hpp"
#include "zel/src/zel/geometry_attributes.hpp"

namespace zel::ccm::multiliveview {

MultiLiveView::MultiLiveView(const std::string& name) : ZelComp(name) {
    ZEL_LOG(INFO) << "MultiLiveView::Constructor()";
}

// Only the first invalid attribute is reported. An empty IpmMapping passes, and the geometry is
// then not checked; cbAttributes closes the client port in that case.
bool MultiLiveView::checkAttributes(const frmw::ZelAttributes& proposed) const {
    std::optional<std::string_view> invalid;
    if (!frmw::positive(m_FormatLength.in(proposed)))
        invalid = "FormatLength";
    else if (!frmw::oneOf(0, 180)(m_Rotation.in(proposed)))
        invalid = "Rotation";
    else if (!m_IpmMapping.in(proposed).empty())
        invalid = GeometryAttributes::read(proposed).firstInvalid();
    if (invalid)
        ZEL_LOG(ERROR) << frmw::AttributeOrigins::of(*invalid) << "MultiLiveView::checkAttributes() " << *invalid
                       << " failed";
    return !invalid;
}

void MultiLiveView::cbAttributes(const frmw::ZelAttributes& previous) {
    if (m_IpmMapping->empty()) {
        ZEL_LOG(WARNING) << "MultiLiveView::cbAttributes() IpmMapping failed";
        return close();
    }
    const auto range = GeometryAttributes::read(attributes()).transform().rangeOfCcm();
    ZEL_LOG(STARTUP) << "MultiLiveView::cbAttributes() list=" << frmw::logText(*mcpLiveimgIn.list)
                     << " left=" << range.x1 << " right=" << range.x2 << " formatlen=" << *m_FormatLength
                     << " rotation=" << *m_Rotation;
    mcpLiveimgIn.createOnce();

    // Along the web the frame is centred on zero: a FormatLength of 1000 gives -500 to 500. Its
    // height is the length by which processUpdate wraps views.
    const vorn::Drect frame{range.x1, -0.5 * *m_FormatLength, range.x2, 0.5 * *m_FormatLength};
    if (!nearlyEqual(frame, m_FrameRect) || m_Rotation.changed(previous)) {
        m_FrameRect = frame;
        close();
    }
    // Reached after a close above as well as at the first start. Without any representative the
    // port stays closed.
    if (!m_SvrReps.empty() && !m_SpLiveimgOut.isopen())
        open();
}

iimgview::Client::Handlers MultiLiveView::createSvrRep(ServerPort& port) {
    ZEL_LOG(DEBUG) << "MultiLiveView::createSvrRep(MLVsvr_" << port.name << " , " << port.getName() << " , "
                   << port.name << ')';
    // The size is taken before the new entry is added, so the first server gets 20 and the second
    // 40.
    const auto colour = vorn::rgb(0, 0, uint8_t(20 * (m_SvrReps.size() + 1)));
    return m_SvrReps.emplace_back(*this, port, port.name, colour).handlers();
}

void MultiLiveView::open() {
    ZEL_LOG(STARTUP) << "MultiLiveView::open()";
    m_SpLiveimgOut.open();
    queue().run();
}

// The client records point into m_Views, so both must be emptied together. doAbort reports
// nothing, so the wait list, the pending client and the failure flag have to be reset here. The
// queue is left as it is until open runs it.
void MultiLiveView::close() {
    ZEL_LOG(STARTUP) << "MultiLiveView::close()";
    m_SpLiveimgOut.close();
    m_Views.clear();
    m_Viewlist.clear();
    m_CltReps.clear();
    for (MlvSvrRep& server : m_SvrReps)
        server.doAbort();
    m_SvrWaitlist.clear();
    m_PendingClt = {};
    m_SvrFailed = false;
    m_DeferredDisable.clear();
}

} // namespace zel::ccm::multiliveview
