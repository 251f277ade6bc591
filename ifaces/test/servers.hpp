// Servers of a few telling interfaces, each at the address of its interface's name, for a test's own process or
// for `ifaces_peer`.
#pragma once

#include "ifaces/copman_ifc/icopctrl.hpp"
#include "ifaces/dataman_ifc/idatabase.hpp"
#include "ifaces/vistral_ifc/icamparam.hpp"
#include "ifaces/vistral_ifc/iimgcpt.hpp"
#include "ifaces/vistral_ifc/iimgview.hpp"
#include "ifaces/vistral_ifc/iposctrl.hpp"
#include "ifaces/zel_ifc/iipmbuffer.hpp"
#include "ifaces/zel_ifc/iipmenable.hpp"
#include "ifaces/zel_ifc/iipmmask.hpp"
#include "ifaces/zel_ifc/iipmresult.hpp"
#include "ifaces/zel_ifc/izelctrl.hpp"
#include "ifaces/zel_ifc/izelformat.hpp"
#include "ifaces/zel_ifc/izelresult.hpp"

namespace sample {

inline constexpr std::uint64_t formatEnd = (std::uint64_t{1} << 40) + 3;
/// Formats for which `image_query` stores its result and then fails, or stores the result of another request.
inline constexpr std::uint32_t failingFormat = 1, mistakenFormat = 2;

vorn::image picture();
/// One row, whose first column holds `text`.
vorn::Mrcrd row(const vorn::Rcrddscr& columns, const vorn::Str& text);
/// With an image and every nested list.
izelresult::Result result();
iimgview::Refresh refresh();

} // namespace sample

class Servers {
public:
    Servers();

private:
    void serveCore();
    void serveUnitResult();
    void serveVideo();
    void serveDatabase();

    iipmbuffer::Server mBuffer;     ///< never answers `join`
    izelresult::Server mResult;     ///< `enable` broadcasts the sample, and then calls back without a payload
    iipmresult::Server mUnitResult; ///< shows `mVersion` in all its getters
    iipmenable::Server mEnable;     ///< `start` raises `mVersion`, `reset` reopens `mUnitResult`
    izelctrl::Server mControl;      ///< `start` shows in the anchor's left edge, `subformat_shift` in the state
    izelformat::Server mFormat;
    iipmmask::Server mMask;
    iimgview::Server mView;       ///< `enable` sends the sample
    icamparam::Server mParameter; ///< `updateParam` calls back; `querySupport` fails, with results
    iimgcpt::Server mCapture;
    idatabase::Server mDatabase; ///< answers a query with one row that tells what it was asked
    icopctrl::Server mCoordination;
    iposctrl::Server mPositions;

    std::int32_t mVersion = 1;
    double mOffset = 0;
    std::int16_t mShift = 0;
};
