// The way of the readers in this process to the published formats. All of it runs on the main thread.
#pragma once

#include "platform/vorn/values/basic.hpp"
#include "zel/src/ipm/formatbuffer/direct_port.hpp"
#include "zel/src/ipm/formatbuffer/format_info.hpp"

namespace zel {

class FormatDataCltPort;

class IFormatDataServc {
public:
    /// The number of windows of the pool.
    virtual uint32_t getSize() const = 0;
    virtual vorn::Lpnt getImageSize() const = 0;

    // Both throw ZelException for a format that the pool does not have.
    virtual boost::gil::bgr8_view_t getFormatView(uint32_t formatId) = 0;
    virtual FormatInfo getFormatInfo(uint32_t formatId) const = 0;

    /// The reader holds every format with an image that is published from now on, until it frees it.
    virtual void join(const FormatDataCltPort& reader) = 0;
    virtual void free(const FormatDataCltPort& reader, uint32_t formatId) = 0;
    // Both end the joining and drop all of the reader's holds.
    virtual void leave(const FormatDataCltPort& reader) = 0;
    virtual void abort(const FormatDataCltPort& reader) = 0;

protected:
    ~IFormatDataServc() = default;
};

class IFormatDataCallb;
using FormatDataSvrPort = DirectSvrPort<IFormatDataServc, IFormatDataCallb>;

class IFormatDataCallb {
public:
    virtual void cbOpen(const FormatDataSvrPort& port) = 0;
    /// All holds are gone and the reader is no longer joined. Its worker must have stopped reading when this returns.
    virtual void cbClose(const FormatDataSvrPort& port) = 0;
    /// Comes for every format, whether the reader has joined or not.
    virtual void cbBuffer(uint32_t formatId, FormatInfo::quality_ quality) = 0;

protected:
    ~IFormatDataCallb() = default;
};

class FormatDataCltPort : public DirectCltPort<IFormatDataServc, IFormatDataCallb> {
public:
    using DirectCltPort::DirectCltPort;

    uint32_t getSize() const { return servc().getSize(); }
    vorn::Lpnt getImageSize() const { return servc().getImageSize(); }
    boost::gil::bgr8_view_t getFormatView(uint32_t formatId) const { return servc().getFormatView(formatId); }
    FormatInfo getFormatInfo(uint32_t formatId) const { return servc().getFormatInfo(formatId); }

    void join() { servc().join(*this); }
    void free(uint32_t formatId) { servc().free(*this, formatId); }
    void leave() { servc().leave(*this); }
    /// Harmless without a format buffer, so that a reader can call it on every way out.
    void abort() {
        if (isConnected())
            servc().abort(*this);
    }
};

} // namespace zel
