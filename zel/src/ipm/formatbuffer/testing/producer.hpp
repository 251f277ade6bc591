// A format buffer with a test in the alignment's place, for the tests of the buffer and of its readers.
#pragma once

#include "zel/src/frmw/testing/rig.hpp"
#include "zel/src/ipm/formatbuffer/format_buffer.hpp"

namespace zel::testing {

/// The layout of the one channel "ipm0": 0.125 mm per pixel, and so a search range of 80 columns. The last column
/// 2047 gives a format image 1887 wide.
inline vorn::Mrcrd oneChannel(int16_t lastColumn = 2047) {
    const double half = (lastColumn + 1) / 16.0;
    vorn::Mrcrd rows(vorn::Rcrddscr("IpmId:string,CamX:int16,ToolX:double"));
    rows.append().set("IpmId", "ipm0").set<int16_t>("CamX", 0).set("ToolX", -half);
    rows.append().set("IpmId", "ipm0").set("CamX", lastColumn).set("ToolX", half);
    return rows;
}

class FormatProducer : private IFormatCtrlCallb {
public:
    using Paint = std::function<void(const boost::gil::bgr8_view_t&)>;

    /// The buffer is constructed but not started, so that readers can connect first.
    explicit FormatProducer(Rig& rig) : buffer(rig.construct<FormatBuffer>("formatbuffer")) {
        port.connect(buffer.mFormatCtrlSvrPort);
    }
    virtual ~FormatProducer() = default;

    /// Publishes the next format as the warping thread does: without an image when the pool has no window, or when
    /// there is nothing to paint it. Returns its id; the readers hear of it from the main loop.
    uint32_t publish(const Paint& paint, FormatInfo info = {.lrnEnable = true, .ispEnable = true, .algQuality = 1}) {
        info.formatId = ++lastId;
        info.quality = paint ? FormatInfo::QualityGood : FormatInfo::QualityNone;
        try {
            if (paint)
                paint(port.requestView(lastId));
        } catch (const ZelException&) {
            info = {.formatId = lastId};
        }
        port.publishFormat(info);
        return lastId;
    }

    FormatBuffer& buffer;
    FormatCtrlCltPort port{this};
    uint32_t lastId = 0;

private:
    void cbOpen(const FormatCtrlSvrPort&) override {}
    void cbClose(const FormatCtrlSvrPort&) override {}
};

} // namespace zel::testing
