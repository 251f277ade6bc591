/*
 * Serves print-mark evaluation to registered clients, one evaluation at a time. A client registers
 * a result record, a pattern is defined, and spEval_evaluate hands the picture to the core, which
 * calls core_done at the end; core_done fills the record and reports cbDone or cbFault. The
 * clients share one pattern, and the marks found by an evaluation stay assigned in it, so the
 * update flags must be cleared whenever those assignments change hands. patternState guards the
 * sequence: an evaluation is accepted in Defined alone, and requester holds the client it runs
 * for.
 */
#include "ifaces/pmmeas_ifc/adsprot.hpp"
#include "ifaces/pmmeas_ifc/ipmeval.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "plugins/pmmeas_plugin/classes.hpp"
#include "plugins/pmmeas_plugin/evaluation/measvalue.hpp"
#include "plugins/pmmeas_plugin/evaluation/pmevalcore.hpp"
#include "plugins/pmmeas_plugin/pattern/pmevalbuild.hpp"
#include "plugins/pmmeas_plugin/registered_record.hpp"

#include <cmath>
#include <map>

namespace {

using namespace pmmeas;
using vorn::cltpctxt;
using vorn::Dpnt;
using vorn::Mrcrd;
using vorn::Str;
namespace PatternState = ipmeval::State;

double length(const Colour& c) {
    return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

Colour minus(const Colour& a, const Colour& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

/// Evaluates the print-mark pictures of its clients, the mark sensors, against the pattern of the current job, and
/// writes per print unit the register deviation and the impression values into the client's result record.
class pmeval : public vorn::applobjct {
    enum State { stIni, stRscFault, stRscReady, stStartup, stFailure, stOperational };

    /// A client's registration: its result record, and whether its last evaluation was complete, so that the next
    /// one may measure the same marks again instead of searching.
    struct pmevalclt {
        RegisteredRecord<ipmeval::Result> record;
        // Set by writeResult when the result was Complete. It relies on the marks assigned in the
        // shared pattern, so an abort, a new pattern and another client's evaluation clear it.
        bool update = false;
    };

    Attr<double> FiltRi{this, "FiltRi", {.min = 0, .max = 1}, restarts};
    Attr<double> FiltRa{this, "FiltRa", {.min = 0, .max = 1}, restarts};
    Attr<double> Threshold{this, "Threshold", {.min = 0, .max = 1}, restarts};
    Attr<double> ZoomTol{this, "ZoomTol", {.min = 0, .max = 1}, restarts};
    Attr<double> SyncTol{this, "SyncTol", {.min = 0, .max = 10000}, restarts}; // µm
    Attr<double> xClipSize{this, "xClipSize", {.min = 0, .max = 1000000}, restarts};
    Attr<double> yClipSize{this, "yClipSize", {.min = 0, .max = 1000000}, restarts};
    Attr<double> xPttnOffs{this, "xPttnOffs", {.min = 0, .max = 1000000}};
    Attr<double> yPttnOffs{this, "yPttnOffs", {.min = 0, .max = 1000000}};
    Attr<bool> NoiseFilter{this, "NoiseFilter", {.init = true}};
    Attr<Str> Protfile{this, "Protfile"};
    Attr<Str> RoleAlignment{this, "RoleAlignment"};
    Attr<Str> RoleRegister{this, "RoleRegister"};
    Attr<Str> RoleImpression{this, "RoleImpression"};
    Attr<Str> RoleSubstrat{this, "RoleSubstrat"};
    Port<ipmeval::Server> spEval{this,
                                 "spEval",
                                 {
                                     .attachreq = on(&pmeval::spEval_attachreq),
                                     .detach = on(&pmeval::spEval_detach),
                                     .abort = on(&pmeval::spEval_abort),
                                     .getState = [this] { return patternState; },
                                     .getFeature = [this] { return features; },
                                     .register_ = on(&pmeval::spEval_register),
                                     .unregister = on(&pmeval::spEval_unregister),
                                     .ptdefine = on(&pmeval::spEval_ptdefine),
                                     .ptquery = on(&pmeval::spEval_ptquery),
                                     .evaluate = on(&pmeval::spEval_evaluate),
                                     .cancel = on(&pmeval::spEval_cancel),
                                 }};

    pmevalcore core{[this] { core_done(); }};
    // Must not be null, as spEval_evaluate dereferences it unchecked. The core keeps a raw pointer
    // to it while it evaluates, so the core has to be stopped before this is replaced.
    std::unique_ptr<pmevalpttn> pattern = std::make_unique<pmevalpttn>();
    // The last accepted definition, kept to recognise a repeated one and to answer spEval_ptquery.
    Mrcrd storedMarks, storedRoles, storedTypes;
    std::map<cltpctxt, pmevalclt> clients;
    int16_t patternState = PatternState::NoPattern;
    std::optional<cltpctxt> requester;     ///< whose evaluation runs
    std::optional<cltpctxt> lastRequester; ///< whose evaluation gave the last result
    int16_t diagMode = 0;
    vorn::Mstr features;
    adsprot protocol;

    bool attr_check() override {
        const Str* names[] = {&RoleAlignment.next(), &RoleRegister.next(), &RoleImpression.next(),
                              &RoleSubstrat.next()};
        for (size_t i = 0; i < 4; ++i)
            for (size_t j = 0; j < i; ++j)
                if (!names[i]->empty() && *names[i] == *names[j]) {
                    diagn(".attr_check(): role name %s is given twice\n", *names[i]);
                    return false;
                }
        return true;
    }

    void attr_postupd() override { protocol.define(*Protfile); }

    void setPatternState(int16_t state) {
        if (patternState == state)
            return;
        patternState = state;
        spEval.cbState();
    }

    bool startedUp = false;

    void enter_stStartup() { startedUp = startup(); }
    bool startup_succeeded() const { return startedUp; }

    // Runs before svrp_open() and, on a restart, after leave_stOperational has cancelled the core,
    // because the core's setters refuse while it is busy. Clip size and offset add up to one
    // margin per side: 5000 and 1000 widen the search area by 6000 both left and right.
    bool startup() {
        features = {*RoleRegister, *RoleImpression};
        core.regmrkfilt_config(*Threshold, *FiltRi, *FiltRa);
        core.ptsync_config(*SyncTol, *ZoomTol);
        core.set_sareamargin(*xClipSize + *xPttnOffs, *yClipSize + *yPttnOffs);
        core.set_noisefilter(*NoiseFilter);
        return true;
    }

    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        svrp_open();
    }

    // The order matters: core.cancel() comes before the pattern is replaced, because it resets the
    // marks through its pointer to the old one, and set_pttndev() comes after it, since a busy
    // core refuses. Clients have to register and define the pattern again after a restart.
    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        svrp_close();
        requester.reset();
        lastRequester.reset();
        patternState = PatternState::NoPattern;
        core.cancel();
        core.set_pttndev(std::nullopt);
        pattern = std::make_unique<pmevalpttn>();
        storedMarks = storedRoles = storedTypes = Mrcrd{};
        diagMode = 0;
        clients.clear();
    }

    /// Stops the running evaluation; its requester is told only when `tellRequester`.
    void stopEvaluation(bool tellRequester) {
        // The requester is emptied before cbState and cbFault go out, so a handler called from
        // them finds no evaluation running. core.cancel() does not call core_done, hence the
        // explicit cbFault below.
        const std::optional<cltpctxt> stopped = std::exchange(requester, std::nullopt);
        core.cancel();
        setPatternState(PatternState::Defined);
        if (tellRequester && stopped)
            spEval.cbFault(*stopped);
    }

    bool spEval_attachreq() { return true; }

    void spEval_detach(const cltpctxt& client) {
        if (requester == client)
            stopEvaluation(false);
        clients.erase(client);
        // A context that attaches again later must not inherit the deviation left in the core by
        // its earlier picture.
        if (lastRequester == client)
            lastRequester.reset();
    }

    void spEval_abort(const cltpctxt& client) {
        diagn(".spEval_abort()\n");
        if (requester == client)
            stopEvaluation(false);
        clients[client].update = false;
    }

    void spEval_register(const cltpctxt& client, const vorn::Buffer<ipmeval::Result>& record) {
        diagn(".spEval_register()\n");
        client.respond(clients[client].record.register_(record));
    }

    void spEval_unregister(const cltpctxt& client) {
        diagn(".spEval_unregister()\n");
        if (requester == client)
            stopEvaluation(false);
        // The entry stays but is emptied, so spEval_evaluate refuses the client for want of a
        // record until it registers again.
        clients[client] = {};
        client.respond(0);
    }

    void spEval_ptdefine(const cltpctxt& client, const Mrcrd& roles, const Mrcrd& marks, const Mrcrd& types) {
        diagn(".spEval_ptdefine()\n");
        // The same definition again is answered at once and disturbs nothing: a running evaluation
        // goes on and the update flags stay.
        if (roles == storedRoles && marks == storedMarks && types == storedTypes)
            return client.respond(0);
        pmevalbuild builder;
        builder.config({*RoleAlignment, *RoleRegister, *RoleImpression, *RoleSubstrat}, *xClipSize, *yClipSize);
        std::unique_ptr<pmevalpttn> built = builder.execute(marks, roles, types);
        // A definition that cannot be built leaves the old pattern, its state and a running
        // evaluation as they are.
        if (!built)
            return client.respond(-1);

        // The running evaluation uses the old pattern: it ends before the new one takes its place.
        const int16_t oldState = patternState;
        if (oldState == PatternState::Evaluating)
            stopEvaluation(true);
        pattern = std::move(built);
        core.set_regmrksize(pattern->get_regmrksize().x);
        const int16_t newState =
            !roles.empty() && !marks.empty() && !types.empty() ? PatternState::Defined : PatternState::NoPattern;
        setPatternState(newState);
        // A change between NoPattern and Defined is already announced by cbState; cbPattern is for
        // a usable pattern that took the place of another one.
        if (oldState != PatternState::NoPattern && newState == PatternState::Defined)
            spEval.cbPattern();
        storedRoles = roles;
        storedMarks = marks;
        storedTypes = types;
        for (auto& [context, registration] : clients)
            registration.update = false;
        client.respond(0);
    }

    void spEval_ptquery(const cltpctxt& client, const vorn::Out<Mrcrd>& roles, const vorn::Out<Mrcrd>& marks,
                        const vorn::Out<Mrcrd>& types) {
        diagn(".spEval_ptquery()\n");
        *roles = storedRoles;
        *marks = storedMarks;
        *types = storedTypes;
        client.respond(0);
    }

    // The answer 0 means just that the evaluation was accepted; its outcome arrives through
    // core_done as cbDone or cbFault, possibly within this call. A second request during a run
    // finds patternState at Evaluating and gets -1.
    void spEval_evaluate(const cltpctxt& client, const vorn::image& picture, const Dpnt& vsize, bool est,
                         const Dpnt& dev, int16_t diag) {
        diagn(".spEval_evaluate(): vsize (%e,%e), est %d, dev (%e,%e), diag %d\n", vsize.x, vsize.y, est, dev.x, dev.y,
              diag);
        const auto registration = clients.find(client);
        const bool zeroWidthOk = picture.width() != 0 || vsize.x == 0;
        const bool zeroHeightOk = picture.height() != 0 || vsize.y == 0;
        if (registration == clients.end() || !registration->second.record || patternState != PatternState::Defined ||
            vsize.x < 0 || vsize.y < 0 || !zeroWidthOk || !zeroHeightOk)
            return client.respond(-1);

        const double sx = picture.width() == 0 ? 1 : vsize.x / picture.width();
        const double sy = picture.height() == 0 ? 1 : vsize.y / picture.height();
        // The zoom is the inverse of the geometric mean of both scales: with sx 0.01 and sy 0.04
        // the mean is 0.02 and the zoom 50. A zero vsize over a non-empty picture gives a scale of
        // 0, which would divide by zero, so the zoom is then 1.
        const double zoom = sx == 0 || sy == 0 ? 1 : 1 / std::sqrt(sx * sy);
        core.set_pixratio(sx, sy);
        core.set_zoom(zoom);
        diagMode = diag;
        core.set_diagnosis(diag == 2);
        // An estimate from the caller wins. Without one, the deviation the core kept from its last
        // evaluation serves again if this client made it. Another client's picture says nothing
        // about where the pattern lies here, so the core then searches the whole image.
        if (est)
            core.set_pttndev(dev);
        else if (lastRequester != client)
            core.set_pttndev(std::nullopt);

        requester = client;
        setPatternState(PatternState::Evaluating);
        client.respond(0);
        for (auto& [context, other] : clients)
            if (context != client)
                other.update = false;
        if (tracing())
            protocolImage("EVALIMG %d %ld", core.evalimg_store(picture, *pattern));

        // update() returns 1 when it has ended the evaluation, well or by failure, and core_done
        // has run by then. On 0 it gave up without a callback, and the full search follows.
        if (registration->second.update && core.update(picture, *pattern) == 1)
            return;
        // A handler called through the callbacks above may have stopped this evaluation, and then
        // the search must not start.
        if (requester == client)
            core.execute(picture, *pattern);
    }

    void spEval_cancel(const cltpctxt& client) {
        diagn(".spEval_cancel()\n");
        // A client that cancels its own evaluation gets no cbFault; if another client cancels it,
        // the requester is told. With nothing running the answer is still 0.
        if (patternState == PatternState::Evaluating)
            stopEvaluation(requester != client);
        client.respond(0);
    }

    /// A traced evaluation keeps its pictures, and the protocol says which file belongs to which measurement.
    void protocolImage(const char* format, int file) {
        if (file < 0)
            return;
        protocol.open();
        protocol.writeLine(format, file, adsprot::getMeascnt());
        protocol.close();
    }

    /// The core's end of an evaluation.
    void core_done() {
        if (!requester)
            return;
        // The diagnosis image, the evaluation state and the corners have to be read during this
        // call, as the core clears them once it returns.
        if (tracing())
            protocolImage("DIAGIMG %d %ld", core.diagimg_store());
        // Copied, because requester is reset before the callbacks. The reset has to wait until
        // after writeResult, which still takes lastRequester from it.
        const cltpctxt client = *requester;
        pmevalclt& registration = clients[client];
        const int16_t evalState = core.evalState();
        bool fault = evalState == pmevalcore::Failure;
        if (!fault)
            fault = !writeResult(registration, evalState);
        requester.reset();
        setPatternState(PatternState::Defined);
        if (fault)
            spEval.cbFault(client);
        else
            spEval.cbDone(client);
    }

    /// False when the result cannot be written.
    bool writeResult(pmevalclt& registration, int16_t evalState) {
        registration.update = evalState == pmevalcore::Complete;
        // 1 stands for matched marks, 0 for a synchronised picture whose other marks found no
        // match, and -1 for no synchronisation. The comparison relies on Complete ranking above
        // Partial and NotSynchronised below it.
        const int16_t global = evalState >= pmevalcore::Partial ? 1 : evalState == pmevalcore::Unassigned ? 0 : -1;
        diagn(".pmevalinfo_update(): global measstate %d\n", global);
        ipmeval::Result* record = registration.record.get();
        if (!record)
            return false;

        Mrcrd values(MeasValue::descriptor());
        const Colour& substrate = core.substrateColour();
        for (const rmarkgrp* group : pattern->regGroups) {
            if (group->name == *RoleAlignment)
                continue;
            auto row = values.append();
            row.set(MeasValue::PuId, group->name);
            const bool measured = global == 1 && group->regState >= 0;
            row.set(MeasValue::RegState, int16_t(measured ? 1 : 2));
            row.set(MeasValue::Position, measured ? group->deviation : Dpnt{});
            const bool isSync = group == pattern->syncGroup;
            const imarkgrp* impression = pattern->impGroups.find(group->name);
            // The sync group is treated apart from the others. With global 0 it can still be rated
            // while the other groups report 0, and with global -1 it reports 2 and they report 0.
            // A group without impression marks reports 0 in any case.
            int16_t impState = 0;
            if (!impression)
                impState = 0;
            else if (global == -1)
                impState = isSync ? 2 : 0;
            else if (global == 0 && !isSync)
                impState = 0;
            else if (impression->impState < 0)
                impState = 2;
            else
                impState = rateImpression(*group, *impression, substrate);
            row.set(MeasValue::ImpState, impState);
            if (impState == 1) {
                row.set(MeasValue::StddevFt, impression->stddevFt);
                row.set(MeasValue::CovrgHt1, impression->covrgHt1);
                row.set(MeasValue::CovrgHt2, impression->covrgHt2);
            }
            diagn(
                ".measval_update(): %s, RegState %d, Pos (%f,%f), ImpState %d, StddevFt %f, CovrgHt1 %f, CovrgHt2 %f\n",
                group->name, row[MeasValue::RegState], row[MeasValue::Position].x, row[MeasValue::Position].y, impState,
                row[MeasValue::StddevFt], row[MeasValue::CovrgHt1], row[MeasValue::CovrgHt2]);
        }
        record->Values = values;

        // Without synchronisation lastRequester keeps its value and no protocol is written, yet
        // the rows set above and the State of -1 still reach the client, by cbDone and not by
        // cbFault.
        if (global != -1) {
            lastRequester = requester;
            writeProtocol();
            record->State = 0;
        } else {
            record->State = -1;
        }
        const auto& corners = core.corners();
        record->TopLeft = corners[0];
        record->BottomLeft = corners[1];
        record->TopRight = corners[2];
        if (diagMode != 0)
            record->Diagnosis = core.diagImage();
        return true;
    }

    /// 1 when the full tone has the register marks' hue and at least half their strength, else 2.
    static int16_t rateImpression(const rmarkgrp& group, const imarkgrp& impression, const Colour& substrate) {
        // Both colours are taken relative to the substrate. Say vR is (100,0,0): a vF of (60,10,0)
        // has a cosine of about 0.99 and a strength ratio of about 0.61 and gives 1, while
        // (40,0,0) has the right hue but a ratio of 0.4 and gives 2. A zero vector has no
        // direction and would divide by zero, so it gives 2 beforehand.
        const Colour vR = minus(group.colour, substrate);
        const Colour vF = minus(impression.ftColour, substrate);
        const double r = length(vR), f = length(vF);
        if (r == 0 || f == 0)
            return 2;
        const double cosine = (vR[0] * vF[0] + vR[1] * vF[1] + vR[2] * vF[2]) / (r * f);
        return cosine < 0.96 || f / r < 0.5 ? 2 : 1;
    }

    void writeProtocol() {
        protocol.open();
        const int32_t count = adsprot::getMeascnt();
        for (const auto& [id, mark] : pattern->regMarks)
            if (mark.assigned)
                protocol.writeLine("REGMEAS %ld %s %s %f %f %f %f", count, id, mark.group ? mark.group->name : Str(),
                                   mark.assigned->imagePos.x, mark.assigned->imagePos.y, mark.assigned->patternPos.x,
                                   mark.assigned->patternPos.y);
        for (const auto& [id, mark] : pattern->impMarks) {
            // The marks of a group that could not be evaluated may still hold values of an earlier
            // picture, so zeros are written for them.
            const bool evaluated = !mark.group || mark.group->impState >= 0;
            const vorn::Lrect w = evaluated ? mark.window : vorn::Lrect{};
            const Colour mean = evaluated ? mark.mean : Colour{}, spread = evaluated ? mark.stddev : Colour{};
            protocol.writeLine("IMPMEAS %ld %s %s %ld %ld %ld %ld %f %f %f %f %f %f %f %f", count, id,
                               mark.group ? mark.group->name : Str("subs"), w.x0, w.y0, w.x1, w.y1, mean[0], mean[1],
                               mean[2], spread[0], spread[1], spread[2], evaluated ? mark.distMean : 0.0,
                               evaluated ? mark.distStddev : 0.0);
        }
        protocol.close();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = pmeval;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stRscFault},
            {stRscReady,    top,        initial(stStartup)},
            {stStartup,     stRscReady, leaf, &T::enter_stStartup},
            {stFailure,     stRscReady},
            {stOperational, stRscReady, leaf, &T::enter_stOperational, &T::leave_stOperational},
        };
        // Each evTrans pair is a branch whose guarded row stands before its fallback. evRscChange
        // in stOperational leads back to stStartup, which applies the attributes again; on the way
        // leave_stOperational drops the pattern and the registrations.
        static constexpr Transition<T, State> transitions[] = {
            {stIni,         evTrans,     stRscReady, when(&T::rsc_check)},
            {stIni,         evTrans,     stRscFault},
            {stRscFault,    evRscReady,  stRscReady},
            {stRscReady,    evRscFault,  stRscFault},
            {stStartup,     evTrans,     stOperational, when(&T::startup_succeeded)},
            {stStartup,     evTrans,     stFailure},
            {stFailure,     evRscChange, stStartup},
            {stOperational, evRscChange, stStartup},
        };
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_pmeval = vorn::applclass<pmeval>("pmeval");
