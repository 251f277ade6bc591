/*
 * Stores a pair of offsets in the TouchFrame table and shows it with a reference point whose signs
 * depend on the selected item. The state machine registers with CopCtrl, then for the selection
 * event, then reads the table, and enables the input field only after that; each step waits for
 * the answer to the one before. A new offset starts a write from the idle state. Changes of the
 * selection, the position or the direction tables go through irfdata_update(), which rebuilds the
 * shown text from the offset in memory without touching the database.
 */
#include "ifaces/dataman_ifc/idatabase.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/common/coordination/cop_port.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/presets/product_frame.hpp"
#include "plugins/vistral_plugin/tables.hpp"

namespace {

using vorn::Mrcrd;
using vorn::Str;

namespace TouchFrame = tables::TouchFrame;

/// Keeps the operator's offset pair in the machine configuration and shows it beside the reference point, which the
/// direction signs of the selected item turn.
class irfdata : public vorn::applobjct {
    enum State { stIni, stFault, stReady, stCopReg, stCopRegSelEvt, stReadData, stOperational, stIdle, stWriteData };
    enum Event { evCopRsp, evDatRsp, evNewOffset };

    Attr<Str> SysArch{this, "SysArch", required};
    // Reads and writes both answer with evDatRsp; the state that is active, stReadData or
    // stWriteData, tells which of them was answered.
    Port<idatabase::Client> Database{this, "Database", required, {.cbRespond = [this](std::int16_t status) {
                                         diagn(".DataBase_cbRespond(): %d\n", status);
                                         fsm_event(evDatRsp);
                                     }}};
    // One event serves both registrations as well: evCopRsp belongs to register_() in stCopReg and
    // to event_register() in stCopRegSelEvt.
    CopPort CopCtrl{this,
                    "CopCtrl",
                    required,
                    {.cbRespond = traced(".CopCtrl_cbRespond(): %d\n", raise(evCopRsp)),
                     .cbNotify = on(&irfdata::CopCtrl_cbNotify)}};
    Attr<Str> SelectEvt{this, "SelectEvt", required};
    Attr<double> RefPosX{this, "RefPosX", {.init = 0, .min = -999999999, .max = 999999999}};
    Attr<double> RefPosY{this, "RefPosY", {.init = 0, .min = -999999999, .max = 999999999}};
    Attr<bool> Konter{this, "Konter"};
    // Disabled from the start, because an offset entered before the table has been read would be
    // replaced by read_ok().
    vorn::StrFillin OffsetIf{this,
                             "OffsetIf",
                             {.onGetInfo = [] { return Str{}; },
                              .onGetValue = [this] { return shown; },
                              .onSetValue = on(&irfdata::OffsetIf_onSetValue)},
                             {.enabled = false, .role = required}};
    Attr<Mrcrd> XDir{this, "XDir", {.columns = {DirDef::Id, DirDef::Direction}}};
    Attr<Mrcrd> YDir{this, "YDir", {.columns = {DirDef::Id, DirDef::Direction}}};
    Attr<Mrcrd> DsplDir{this, "DsplDir", {.columns = {DirDef::Id, DirDef::Direction}}};

    vorn::Dpnt offset;
    bool newRow = true; ///< the next write inserts the table's row
    Mrcrd readRows{tables::rdfTouchFrame()};
    // Created with one row, since write() sets its values in row 0 without adding a row first.
    Mrcrd writeRows{tables::rdfTouchFrame(), 1};
    // Handle from the answer to the event registration; CopCtrl_cbNotify() drops notices that
    // carry a different one.
    std::int32_t selectHandle = 0;
    Str selected;
    // Text handed out by OffsetIf; irfdata_update() has to renew it before it calls
    // OffsetIf.update().
    Str shown;
    // Set when the last request failed on sending, so that refused() and dataRefused() need not
    // rely on a return value from an answer that never came.
    bool unsent = false;

    vorn::Strpair archtbl() const { return {*SysArch, "TouchFrame"}; }

    /// A text that is no pair of numbers is refused and written nowhere.
    int OffsetIf_onSetValue(const Str& text) {
        const auto pair = vorn::fromText<vorn::Dpnt>(text);
        if (!pair)
            return -1;
        // Taken over only after the parse succeeded, so a refused text leaves the previous offset
        // in place. write() later picks the pair up from this member, not from the event.
        offset = *pair;
        diagn(".OffsetIf_onSetValue() x=%f y=%f\n", offset.x, offset.y);
        fsm_event(evNewOffset);
        return 0;
    }

    void CopCtrl_cbNotify() {
        const auto& notice = CopCtrl.notice();
        if (notice.Handle != selectHandle)
            return;
        diagn(".CopCtrl_cbNotify(): %s\n", notice.Text);
        // The same item again would give the same signs, so the text is not rebuilt.
        if (notice.Text == selected)
            return;
        selected = notice.Text;
        irfdata_update();
    }

    void attr_postupd() override {
        // Only attributes that enter the calculation are tested. The offset is not among them: it
        // comes from the table or the operator and is merely shown again here.
        if (RefPosX.changed() || RefPosY.changed() || Konter.changed() || XDir.changed() || YDir.changed() ||
            DsplDir.changed())
            irfdata_update();
    }

    void irfdata_update() {
        // Konter mirrors the X axis alone, before the direction signs are applied; Y keeps its
        // sign.
        const double rx = *Konter ? -*RefPosX : *RefPosX;
        const double ry = *RefPosY;
        std::int16_t signs[3] = {1, 1, 1}; // DsplDir, XDir, YDir
        const std::pair<const char*, const Attr<Mrcrd>*> tables[3] = {
            {"XDir", &XDir}, {"YDir", &YDir}, {"DsplDir", &DsplDir}};
        bool found = true;
        // Looks up the selected item in the three tables and stops at the first one that has no
        // usable direction for it, so only that table is reported.
        for (std::size_t i = 0; i < 3 && found; ++i) {
            const Direction direction = directionOf(**tables[i].second, selected);
            if (direction.fault != Direction::Fault::none) {
                diagn(direction.fault == Direction::Fault::missing ? ".check_transform FAULT - parameter %s missing\n"
                                                                   : ".check_transform FAULT - parameter %s range\n",
                      tables[i].first);
                found = false;
                break;
            }
            // The tables are searched in the order XDir, YDir, DsplDir but stored with DsplDir
            // first: i = 0 goes to signs[1], i = 1 to signs[2] and i = 2 wraps round to signs[0].
            signs[(i + 1) % 3] = direction.sign;
        }
        // One fault discards all three signs, including those already found, so the reference
        // point is shown unturned rather than half turned.
        std::int16_t d = found ? signs[0] : 1, dx = found ? signs[1] : 1, dy = found ? signs[2] : 1;
        if (found) {
            diagn(".check_transform %s DsplDir=%d  XDir=%d  YDir=%d\n", selected, d, dx, dy);
            diagn(".update(): rx=%f ry=%f d=%d dx=%d dy=%d\n", rx, ry, d, dx, dy);
        }
        // DsplDir turns both axes, XDir and YDir one each. With RefPosX = 100, Konter set, DsplDir
        // = -1 and XDir = 1, rx is -100 and refx is -100 * -1 * 1 = 100.
        const double refx = rx * d * dx, refy = ry * d * dy;
        diagn(".update(): refx=%f refy=%f\n", refx, refy);
        // The text shown holds four numbers, the offset first and then the reference point,
        // whereas OffsetIf_onSetValue() parses a pair.
        shown = vorn::toText(vorn::Drect{offset.x, offset.y, refx, refy});
        OffsetIf.update();
    }

    bool refused() const { return unsent || CopCtrl.retval() < 0; }
    bool dataRefused() const { return unsent || Database.retval() < 0; }

    /// A request that cannot be sent counts as refused.
    void sent(int status, Event answer) {
        // Assigned on every request, so a failure does not linger into the next one. After a
        // failed send no answer will arrive; raising the event here keeps the state machine from
        // waiting for it, and the guards then see unsent.
        unsent = status < 0;
        if (unsent)
            fsm_event(answer);
    }

    void copctrl_register() {
        diagn(".copctrl_register()\n");
        sent(CopCtrl.register_(), evCopRsp);
    }

    void selev_register() {
        diagn(".selev_register()\n");
        sent(CopCtrl.event_register(*SelectEvt, ""), evCopRsp);
    }

    void read_selevthndl() {
        diagn(".read_selevthndl(): %s\n", CopCtrl.notice().Text);
        // The answer to the registration carries the handle and the item selected at that time.
        // Nothing is redrawn yet; read_ok() does that once the offset is known.
        selectHandle = CopCtrl.notice().Handle;
        selected = CopCtrl.notice().Text;
    }

    void read() {
        diagn(".read()\n");
        // Emptied first so that read_ok() cannot mistake rows of an earlier read for the new
        // result. The query gets the address of this member because it is evaluated only when
        // evDatRsp arrives.
        readRows.clear();
        sent(Database.query(0, archtbl(), idatabase::AllRows, &readRows), evDatRsp);
    }

    void read_ok() {
        diagn(".read_ok()\n");
        // An empty table is no error: the offset starts at the default point and the first write
        // inserts the row.
        newRow = readRows.empty();
        offset = newRow ? vorn::Dpnt{}
                        : vorn::Dpnt{readRows.get(0, TouchFrame::OffsetX), readRows.get(0, TouchFrame::OffsetY)};
        irfdata_update();
    }

    void write() {
        diagn(".write()\n");
        writeRows.set(0, TouchFrame::OffsetX, offset.x);
        writeRows.set(0, TouchFrame::OffsetY, offset.y);
        // Insert and update both end in evDatRsp, so the choice matters only here. AllRows suits
        // the update because the table is used with a single row.
        sent(newRow ? Database.insert(0, archtbl(), writeRows)
                    : Database.update(0, archtbl(), idatabase::AllRows, writeRows),
             evDatRsp);
    }

    void write_ok() {
        diagn(".write_ok()\n");
        // From now on the row exists; without this a second offset would be inserted as another
        // row instead of replacing the first.
        newRow = false;
    }

    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        // Input and server ports are open only inside stOperational, so a re-read after
        // evRscChange closes them first and opens them again when the data has arrived.
        OffsetIf.enable(true);
        svrp_open();
    }

    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        OffsetIf.enable(false);
        svrp_close();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = irfdata;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stFault},
            {stReady,        top,           initial(stCopReg)},
            {stCopReg,       stReady,       leaf,            &T::copctrl_register},
            {stCopRegSelEvt, stReady,       leaf,            &T::selev_register},
            {stReadData,     stReady,       leaf,            &T::read},
            {stOperational,  stReady,       initial(stIdle), &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,         stOperational, leaf,            runIdle,                 haltIdle},
            {stWriteData,    stOperational, leaf,            &T::write},
        };
        // Where two rows share a state and an event, the guarded one stands first and the other
        // takes what is left, so their order matters. A failed read ends in stFault, but a failed
        // write returns to stIdle: the offset stays in memory and newRow is unchanged, so the next
        // write uses the same kind of request again.
        static constexpr Transition<T, State> transitions[] = {
            {stIni,          evTrans,     stReady,        when(&T::rsc_check)},
            {stIni,          evTrans,     stFault},
            {stFault,        evRscReady,  stReady},
            {stFault,        evRscChange, stReady,        when(&T::rsc_check)},
            {stReady,        evRscFault,  stFault,        then([](T& self) { self.CopCtrl.abort(); })},
            {stCopReg,       evCopRsp,    stFault,        when(&T::refused)},
            {stCopReg,       evCopRsp,    stCopRegSelEvt},
            {stCopRegSelEvt, evCopRsp,    stFault,        when(&T::refused)},
            {stCopRegSelEvt, evCopRsp,    stReadData,     then(&T::read_selevthndl)},
            {stReadData,     evDatRsp,    stFault,        when(&T::dataRefused),
                                                          then([](T& self) { self.diagn(".read_fail()\n"); })},
            {stReadData,     evDatRsp,    stOperational,  then(&T::read_ok)},
            {stOperational,  evRscChange, stReadData},
            {stIdle,         evNewOffset, stWriteData},
            {stWriteData,    evDatRsp,    stIdle,         when(&T::dataRefused),
                                                          then([](T& self) { self.diagn(".write_fail()\n"); })},
            {stWriteData,    evDatRsp,    stIdle,         then(&T::write_ok)},
        };
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_irfdata = vorn::applclass<irfdata>("irfdata");
