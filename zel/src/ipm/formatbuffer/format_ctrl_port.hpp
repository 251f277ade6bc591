// The producer's way into the format buffer.
#pragma once

#include "platform/vorn/values/basic.hpp"
#include "zel/src/ipm/formatbuffer/direct_port.hpp"
#include "zel/src/ipm/formatbuffer/format_info.hpp"

namespace zel {

/// Called on the producer's warping thread, and only while the port is open.
class IFormatCtrlServc {
public:
    /// An empty window for that format. Throws ZelException when the pool has none.
    virtual boost::gil::bgr8_view_t requestView(uint32_t formatId) = 0;
    /// Hands the format to the readers. One without an image needs no `requestView` before.
    virtual void publishFormat(FormatInfo info) = 0;
    virtual vorn::Lpnt getImageSize() const = 0;

protected:
    ~IFormatCtrlServc() = default;
};

class IFormatCtrlCallb;
using FormatCtrlSvrPort = DirectSvrPort<IFormatCtrlServc, IFormatCtrlCallb>;

class IFormatCtrlCallb {
public:
    virtual void cbOpen(const FormatCtrlSvrPort& port) = 0;
    /// The pool may be replaced as soon as this returns: the warping thread must be idle by then.
    virtual void cbClose(const FormatCtrlSvrPort& port) = 0;

protected:
    ~IFormatCtrlCallb() = default;
};

class FormatCtrlCltPort : public DirectCltPort<IFormatCtrlServc, IFormatCtrlCallb> {
public:
    using DirectCltPort::DirectCltPort;

    boost::gil::bgr8_view_t requestView(uint32_t formatId) { return servc().requestView(formatId); }
    void publishFormat(const FormatInfo& info) { servc().publishFormat(info); }
    vorn::Lpnt getImageSize() const { return servc().getImageSize(); }
};

} // namespace zel
