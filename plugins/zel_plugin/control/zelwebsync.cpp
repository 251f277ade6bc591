#include "ifaces/trigger_ifc/itrgsync.hpp"
#include "ifaces/zel_ifc/izelformat.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/zel_plugin/classes.hpp"

namespace {

/// Keeps the trigger unit in step with the print by passing on where each format ends. Formats that come while an
/// adjustment is unanswered are passed over.
class zelwebsync : public vorn::applobjct {
    enum State { stIni, stRscFault, stRscReady, stOperational, stAdjust, stIdle };
    enum Event { evRsp, evAdjust };

    Attr<vorn::Mstr> ValidCamList{this, "ValidCamList", required | restarts};
    Attr<vorn::Str> SensId{this, "SensId", required | restarts};
    Port<itrgsync::Client> scpTrgsync{
        this, "scpTrgsync", required, {.cbRespond = traced(".scpTrgsync_cbRespond() %d\n", raise(evRsp))}};
    Port<izelformat::Client> scpZelFormat{
        this, "scpZelFormat", required, {.cbFormatInfo = on(&zelwebsync::scpZelFormat_cbFormatInfo)}};

    uint64_t formatEnd = 0;

    void scpZelFormat_cbFormatInfo(const vorn::Mrcrd& formats) {
        using namespace izelformat::FormatInfo;
        const auto format = formats[0];
        if (!format)
            return;
        formatEnd = format[End];
        diagn(".scpZelFormat_cbFormatInfo() end=%I64u formatid=%u length=%u skip=%d\n", formatEnd, format[FormatId],
              format[Length], format.tryGet(Skip).value_or(true));
        if (std::ranges::count(*ValidCamList, *SensId) > 0)
            fsm_event(evAdjust);
    }

    void adjust() {
        diagn(".zelwebsync_adjust() val=%I64u\n", formatEnd);
        scpTrgsync.format_adj(formatEnd);
    }

    void leave_stOperational() { scpTrgsync.abort(); }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = zelwebsync;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stOperational}), rowsOf<S>({
            {stOperational, stRscReady,    initial(stAdjust),      none,       &T::leave_stOperational},
            {stAdjust,      stOperational, leaf,                   &T::adjust},
            {stIdle,        stOperational, leaf,                   &T::run,    &T::halt},
        }));
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stOperational, evRscChange, stOperational},
            {stAdjust,      evRsp,       stIdle},
            {stIdle,        evAdjust,    stAdjust},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_zelwebsync = vorn::applclass<zelwebsync>("zelwebsync");
