// Takes the warped formats from the alignment and lends them to their readers, in this process and in others.
// A format returns to the pool with its last hold. docs/format-buffer.md follows one through.
#pragma once

#include "ifaces/zel_ifc/iipmbuffer.hpp"
#include "zel/src/frmw/ports.hpp"
#include "zel/src/ipm/formatbuffer/format_container.hpp"
#include "zel/src/ipm/formatbuffer/format_ctrl_port.hpp"
#include "zel/src/ipm/formatbuffer/format_data_port.hpp"
#include "zel/src/ipm/formatbuffer/image_query.hpp"
#include "zel/src/zel/geometry_config.hpp"

#include <deque>

namespace zel {

class FormatBuffer : public frmw::ZelComp, private IFormatCtrlServc, private IFormatDataServc {
public:
    explicit FormatBuffer(const std::string& name);
    ~FormatBuffer() override;

    FormatCtrlSvrPort mFormatCtrlSvrPort{"FormatCtrlSvrPort", this};
    FormatDataSvrPort mFormatDataSvrPort{"FormatDataSvrPort", this};

private:
    struct stRscReady;
    struct stIdle;
    struct stQueryProcess;

    // Attributes and readiness: format_buffer.cpp
    bool checkAttributes(const frmw::ZelAttributes& proposed) const override;
    void cbAttributes(const frmw::ZelAttributes& previous) override;
    /// Nothing, with an error in the log, when the layout leaves this channel no image.
    std::optional<vorn::Lpnt> formatSize() const;
    void enter_stRscReady();
    bool preparePool();
    void cutPool(vorn::Lpnt size);
    void leave_stRscReady();
    void startQuery(const vorn::cltpctxt& client, uint32_t formatId, const vorn::Mrcrd& sections);
    void evt_QueryDone();

    // Publication and the readers of this process: publication.cpp
    boost::gil::bgr8_view_t requestView(uint32_t formatId) override;
    void publishFormat(FormatInfo info) override;
    void evt_cbBuffer();
    uint32_t getSize() const override { return mFormatContainer->size(); }
    vorn::Lpnt getImageSize() const override { return mFormatContainer->getImageSize(); }
    boost::gil::bgr8_view_t getFormatView(uint32_t formatId) override;
    FormatInfo getFormatInfo(uint32_t formatId) const override;
    void join(const FormatDataCltPort& reader) override;
    void free(const FormatDataCltPort& reader, uint32_t formatId) override;
    void leave(const FormatDataCltPort& reader) override;
    void abort(const FormatDataCltPort& reader) override;
    void forget(const FormatDataCltPort& reader);

    // Readers in other processes: remote_readers.cpp
    iipmbuffer::Server::Handlers ipmBufferHandlers();
    void announce(const vorn::cltpctxt& client, const FormatInfo& info);
    void forget(const vorn::cltpctxt& client, const char* operation);
    void freeAll(const vorn::cltpctxt& client, const vorn::Mrcrd& formats);
    void image_query(const vorn::cltpctxt& client, uint32_t formatId, const vorn::Mrcrd& sections);
    vorn::Mrcrd convertBufferInfo(const FormatInfo& info) const;

    frmw::Attr<uint32_t> mBufferedLines{this, "BufferedLines", 0, frmw::positive};
    CameraGeometryConfig mGeometry{this};
    frmw::Attr<std::string> mIpmId{this, "IpmId", "", frmw::notEmpty};

    /// Exists while the ports are open, and is replaced only while they are closed.
    std::unique_ptr<FormatContainer> mFormatContainer;

    std::mutex mPublishMutex;
    std::deque<FormatInfo> m_PublishQueue; ///< published, and not yet handed out
    vorn::kernel_event mEvtBuffer{[this] { evt_cbBuffer(); }};

    std::mutex mDataClientMutex; ///< taken before the container's
    std::set<const FormatDataCltPort*> mFormatDataClients;
    std::set<vorn::cltpctxt> mIpmBufferClients;

    ImageQuery mQuery{name(), [this] { evt_QueryDone(); }};
    vorn::cltpctxt mQueryCtxt;

    frmw::ServerPort<iipmbuffer::Server> mSpIpmBuffer{this, "spIpmBuffer", ipmBufferHandlers()};
};

} // namespace zel
