/*
 * Moves one camera so that its view covers the printed format, with axis targets computed from the
 * sheet size, offset and direction signs. A press of the button runs a chain of states: the goto
 * job is requested from the coordinator, the grant awaited, the presets sent to the camera port,
 * and the job given back when the camera reports done or fault. Job and press handling come from
 * the JobClient base; this class adds the geometry, the button's condition and the state table
 * that puts the steps in order.
 */
#include "ifaces/vistral_ifc/icamprst.hpp"
#include "platform/vorn/interfaces/istrin.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/coordination/job_client.hpp"
#include "plugins/vistral_plugin/coordination/reply.hpp"
#include "plugins/vistral_plugin/presets/preset_geometry.hpp"
#include "plugins/vistral_plugin/presets/product_frame.hpp"
#include "plugins/vistral_plugin/steprepeat/step_grid.hpp"

namespace {

using vorn::Mrcrd;
using vorn::Str;
namespace Preset = ipreset::PresetDef;

/// One Goto button that moves one camera so that it shows the whole printed format, inside the positioning
/// coordinator's goto job, which it takes by force and gives back once the camera has arrived or failed.
class qposformat : public vistral::JobClient {
    enum State {
        stIni,
        stRscFault,
        stRscReady,
        stOperational,
        stCheck,
        stIdle,
        stAcquire,
        stWaitGranted,
        stRelease,
        stGoto,
        stCancel
    };
    enum Event { evPrstRsp = vorn::firstClassEvent };

    Attr<Str> DimTrav{this, "DimTrav", required};
    Attr<Str> DimTrig{this, "DimTrig", required};
    Attr<Str> DimZoom{this, "DimZoom", required};
    Attr<Str> DimIris{this, "DimIris", required};
    Attr<Str> DimFocus{this, "DimFocus"}; // configured with the others; a format needs no focus
    Attr<Str> CamId{this, "CamId", required};
    Attr<vorn::Dpnt> CamViewSize{this, "CamViewSize", {.init = {100, 100}}};
    // Direction signs for fill_prstdata; 0 is accepted here and treated there as 1.
    Attr<std::int16_t> KX{this, "KX", {.init = 1, .min = -1, .max = 1}};
    Attr<std::int16_t> KY{this, "KY", {.init = 1, .min = -1, .max = 1}};
    Attr<double> SheetOffsX{this, "SheetOffsX", {.init = 0, .min = -999999, .max = 999999}};
    Attr<double> SheetW{this, "SheetW", {.init = 100, .min = 0, .max = 999999}};
    Attr<double> SheetH{this, "SheetH", {.init = 100, .min = 0, .max = 999999}};
    Port<istrin::Client> scpSelect{this, "scpSelect", optional, {.cbValue = on(&qposformat::scpSelect_cbValue)}};
    // Done and fault both end in gotoEnded(), since the job has to be given back either way.
    Port<icamprst::Client> scpCamPrst{this,
                                      "scpCamPrst",
                                      required,
                                      {.cbRespond = [this](std::int16_t status) { prstReply(status); },
                                       .cbDone = [this] { gotoEnded(); },
                                       .cbFault = [this] { gotoEnded(); }}};
    vorn::Activator GotoActIf{
        this, "GotoActIf", {.onActivate = on(&qposformat::GotoActIf_onActivate)}, vorn::startsDisabled};

    // While this is false, a camera selection cannot enable the button. fill_prstdata sets it, and
    // leaving stOperational clears it.
    bool presetsValid = false;
    Mrcrd gotoPresets{ipreset::rdfPresetDef()};
    Mrcrd flashPresets{ipreset::rdfPresetDef()}; ///< a format lights no flash
    Str selected;
    vistral::Reply prstReply{*this, evPrstRsp, "scpCamPrst"};

    void scpSelect_cbValue(const Str& value) {
        selected = value;
        diagn(".scpSelect_cbValue(): %s\n", selected);
        enableButton();
    }

    void GotoActIf_onActivate() { pressGoto(!gotoPresets.empty()); }

    /// The format, centred on the sheet's origin, as axis targets.
    void fill_prstdata() {
        // The rows are appended below, so without clearing, a second run would list each axis
        // twice.
        gotoPresets.clear();
        flashPresets.clear();
        const double w = *SheetW, h = *SheetH;
        const double kx = *KX == 0 ? 1 : *KX, ky = *KY == 0 ? 1 : *KY;
        // With SheetW 100 and SheetH 60 the rectangle runs from -50, -30 to 50, 30.
        // productToMachine converts it with the signs and the offset, and fitRect derives
        // traverse, web direction and zoom from the result and CamViewSize.
        const AxisTargets targets =
            fitRect(productToMachine({-w / 2, -h / 2, w / 2, h / 2}, kx, ky, *SheetOffsX), *CamViewSize);
        // Holds pointers to the attributes, hence the double dereference in the loop: one for the
        // pointer, one for the attribute's value. The iris target is fixed at 1.0 and takes no
        // part in the geometry.
        const std::pair<const Attr<Str>*, double> rows[] = {
            {&DimTrav, targets.traverse}, {&DimTrig, targets.webDirection}, {&DimZoom, targets.zoom}, {&DimIris, 1.0}};
        for (const auto& [dim, position] : rows)
            gotoPresets.append().set(Preset::Dim, **dim).set(Preset::Pos, position);
        presetsValid = true;
    }

    void enableButton() { GotoActIf.enable(presetsValid && selected == *CamId); }

    // Recomputes the targets only if a value that enters the geometry has changed. The sizes and
    // the offset are compared with their previous values by nearlyEqual, so a negligible
    // difference does not rebuild the presets.
    void attr_postupd() override {
        const auto moved = [](const Attr<double>& attr) { return !nearlyEqual(attr.previous(), *attr); };
        if (!moved(SheetOffsX) && !moved(SheetW) && !moved(SheetH) && !KX.changed() && !KY.changed() &&
            !CamViewSize.changed())
            return;
        fill_prstdata();
        enableButton();
    }

    bool check_prstrsp_fail() const { return prstReply.failed(); }

    void enter_stRscReady() {
        set_jobstate();
        // Without a selector the own camera counts as selected, and the button depends on
        // presetsValid alone. An open selector that has no value yet leaves selected empty until
        // scpSelect_cbValue brings one.
        selected = scpSelect.isopen() ? scpSelect.getValue().value_or(Str{}) : *CamId;
    }

    void leave_stRscReady() { diagn(".leave_stReady()\n"); }

    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        // The targets come first, because enableButton() keeps the button off until presetsValid
        // is set.
        fill_prstdata();
        enableButton();
        svrp_open();
    }

    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        // Both the camera's and the coordinator's requests are dropped here and not in
        // leave_stRscReady, because they are sent only from states inside stOperational.
        scpCamPrst.abort();
        abortCoord();
        GotoActIf.enable(false);
        svrp_close();
        presetsValid = false;
        clearGoto();
    }

    void enter_stAcquire() { acquire(gotoJob); }

    void enter_stRelease() { releaseJob(); }
    // The only way in is the grant in stWaitGranted, so start() is not sent before the job is
    // held.
    void enter_stGoto() {
        gotoStarting();
        prstReply.sent(scpCamPrst.start(gotoPresets, flashPresets));
    }
    void enter_stCancel() { prstReply.sent(scpCamPrst.cancel()); }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = qposformat;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stOperational, .entry = &T::enter_stRscReady, .exit = &T::leave_stRscReady}), rowsOf<S>({
            {stOperational, stRscReady,    initial(stCheck),       &T::enter_stOperational, &T::leave_stOperational},
            {stCheck,       stOperational},
            {stIdle,        stOperational, leaf,                   &T::run,                 &T::halt},
            {stAcquire,     stOperational, leaf,                   &T::enter_stAcquire},
            {stWaitGranted, stOperational},
            {stRelease,     stOperational, leaf,                   &T::enter_stRelease},
            {stGoto,        stOperational, leaf,                   &T::enter_stGoto},
            {stCancel,      stOperational, leaf,                   &T::enter_stCancel},
        }));
        // Failures differ by whether the job is held. A refused acquire, or a fault while waiting,
        // returns to stCheck with nothing to release; a refused start and any reply to a cancel
        // pass through stRelease first. A grant for which check_is_goto is false matches no row,
        // and the machine keeps waiting. A press that interrupts a move runs stCancel, stRelease,
        // stCheck, stAcquire, stWaitGranted and stGoto.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            // A goto that ended while another state listened still gives its job back.
            {stCheck,       evTrans,    stRelease,     when(&T::check_gotoend), then(&T::setmode_idle)},
            {stCheck,       evTrans,    stCancel,      when(&T::check_cancel), then(&T::reset_cancel)},
            // Pressed again while moving: the job was given back, so it is taken anew.
            {stCheck,       evTrans,    stAcquire,     when(&T::check_goto), then(&T::reset_goto)},
            {stCheck,       evTrans,    stIdle},
            {stIdle,        evGotoEnd,  stRelease,     when(&T::check_gotoend), then(&T::setmode_idle)},
            {stIdle,        evGoto,     stAcquire},
            {stIdle,        evCancel,   stCancel,      then(&T::reset_cancel)},
            {stAcquire,     evCoordRsp, stCheck,       when(&T::check_coordrsp_fail), then(&T::acquire_failed)},
            {stAcquire,     evCoordRsp, stWaitGranted},
            {stWaitGranted, evGranted,  stGoto,        when(&T::check_is_goto)},
            {stWaitGranted, evFault,    stCheck,       then(&T::acquire_failed)},
            {stRelease,     evCoordRsp, stCheck,       then(&T::reset_coord)},
            {stGoto,        evPrstRsp,  stRelease,     when(&T::check_prstrsp_fail), then(&T::setmode_idle)},
            {stGoto,        evPrstRsp,  stCheck},
            {stCancel,      evPrstRsp,  stRelease,     then(&T::setmode_idle)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_qposformat = vorn::applclass<qposformat>("qposformat");
