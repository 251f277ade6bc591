/*
 * Works out what the panel shows about the selected camera and keeps it as ready texts. Motor
 * positions are converted to sheet coordinates with the signs and sheet sizes from the attributes,
 * and from the last x and y the repeat under the camera is looked up. Position callbacks update
 * one axis, while a new selection, a changed attribute or entering operation recalculates through
 * update_all. Each update stores its text first and then calls update() on the display, whose
 * handler returns the stored text.
 */
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/vistral_plugin/camera/sheet_view.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/presets/product_frame.hpp"
#include "plugins/vistral_plugin/selection/selection_port.hpp"

#include <cmath>
#include <fmt/format.h>

namespace {

using vistral::AxisSigns;
using vistral::refused;
using vorn::Dpair;
using vorn::Mrcrd;
using vorn::Str;

namespace CamDef {
inline constexpr vorn::Field<Str> Id{"Id"};
inline constexpr vorn::Field<vorn::Dpnt> ViewSize{"ViewSize"};
inline constexpr vorn::Field<vorn::Dpnt> CamChipSize{"CamChipSize"};
} // namespace CamDef

// Rounds halves upward and pads to four places: 2.5 gives 3, -2.5 gives -2, and 12.6 gives 13 with
// two blanks before it.
Str rounded(double value) {
    return fmt::format("{:4d}", std::int64_t(std::floor(value + 0.5)));
}

/// Where the selected camera looks: its position across and along the sheet, the size of its field at the zoom,
/// and the repeat of the step-and-repeat layout under it. It only reads its motors.
class vlcamdisplay : public vorn::applobjct {
    // After registration, stOperational holds stIdle alone; the display has no motion to follow
    // and only reacts to callbacks.
    enum State { stIni, stFault, stReady, stCopReg, stCopRegSelEvt, stOperational, stIdle };
    enum Event { evCopRsp, evCamSelect };

    using Motors = MultiPort<imotor::Client>;
    using Motor = Motors::Channel;

    Attr<Str> SelectEvt{this, "SelectEvt"};
    Attr<Str> DefSelect{this, "DefSelect"};
    Attr<Mrcrd> XDir{this, "XDir", {.columns = {DirDef::Id, DirDef::Direction}}};
    Attr<Mrcrd> YDir{this, "YDir", {.columns = {DirDef::Id, DirDef::Direction}}};
    Attr<Mrcrd> DsplDir{this, "DsplDir", {.columns = {DirDef::Id, DirDef::Direction}}};
    Attr<double> SheetW{this, "SheetW", {.init = 0, .min = 0, .max = 99999}};
    Attr<double> SheetH{this, "SheetH", {.init = 0, .min = 0, .max = 99999}};
    Attr<double> SheetOffsX{this, "SheetOffsX", {.init = 0, .min = -999999, .max = 999999}}; // motor units
    Attr<double> MinZoomFak{this, "MinZoomFak", {.init = 0.05, .min = 0, .max = 1}};
    Attr<bool> ShowStepRepeat{this, "ShowStepRepeat"};
    Attr<std::int32_t> NumX{this, "NumX", {.init = 1, .min = 1, .max = 100}};
    Attr<std::int32_t> NumY{this, "NumY", {.init = 1, .min = 1, .max = 100}};
    Attr<double> OffsetX{this, "OffsetX", {.init = 0, .min = 0, .max = 99999}};
    Attr<double> OffsetY{this, "OffsetY", {.init = 0, .min = 0, .max = 99999}};
    Attr<double> BoundLeft{this, "BoundLeft", {.init = 0, .min = 0, .max = 99999}};
    Attr<double> BoundRight{this, "BoundRight", {.init = 0, .min = 0, .max = 99999}};
    Attr<double> ChaWidth{this, "ChaWidth", {.init = 0, .min = 0, .max = 99999}};
    vistral::SelectionPort CopCtrl{this,
                                   "CopCtrl",
                                   required,
                                   evCopRsp,
                                   ".CopCtrl_cbRespond %d\n",
                                   {.cbNotify = on(&vlcamdisplay::CopCtrl_cbNotify)}};
    // The handler passes on the channel and not the reported value; the position is read from the
    // motor again, the same way as in update_all.
    Motors XMotor{this, "XMotor", required, [this](Motor& motor) {
                      return imotor::Client::Handlers{
                          .cbPosition = [this, &motor](double) { XMotor_cbPosition(motor); }};
                  }};
    Motors YMotor{this, "YMotor", required, [this](Motor& motor) {
                      return imotor::Client::Handlers{
                          .cbPosition = [this, &motor](double) { YMotor_cbPosition(motor); }};
                  }};
    // Optional, unlike the X and Y motors: without a zoom motor the field size falls back to a
    // tenth of the sheet.
    Motors mcpZmot{this, "mcpZmot", plain, [this](Motor& zoom) {
                       return imotor::Client::Handlers{
                           .cbClose = on(&vlcamdisplay::mcpZmot_cbClose, zoom),
                           .cbPosition = [this, &zoom](double) { mcpZmot_cbPosition(zoom); }};
                   }};
    Attr<Mrcrd> ViewSize{this, "ViewSize", {.columns = {CamDef::Id, CamDef::ViewSize, CamDef::CamChipSize}}};
    vorn::StrDisplay XPosIf{
        this,
        "XPosIf",
        {.onGetInfo = [this] { return shows(".XPosIf_onGetInfo() Range: %s\n", vorn::toText(xPosRange)); },
         .onGetValue = [this] { return shows(".XPosIf_onGetValue(), pos: %s\n", xPos); },
         .onAbort = [this] { diagn(".PosIf_onAbort()\n"); }}};
    vorn::StrDisplay YPosIf{
        this,
        "YPosIf",
        {.onGetInfo = [this] { return shows(".YPosIf_onGetInfo() Range: %s\n", vorn::toText(yPosRange)); },
         .onGetValue = [this] { return shows(".YPosIf_onGetValue(), pos: %s\n", yPos); },
         .onAbort = [this] { diagn(".PosIf_onAbort()\n"); }}};
    vorn::StrDisplay RepeatXDspIf{this, "RepeatXDspIf", {.onGetValue = [this] {
                                      diagn(".RepeatXDspIf_onGetValue(), pos: %s\n", xPos);
                                      return xRepeat;
                                  }}};
    vorn::StrDisplay RepeatYDspIf{this, "RepeatYDspIf", {.onGetValue = [this] {
                                      diagn(".RepeatYDspIf_onGetValue(), pos: %s\n", yPos);
                                      return yRepeat;
                                  }}};
    vorn::StrDisplay XRangeIf{
        this,
        "XRangeIf",
        {.onGetInfo = [this] { return shows(".XRangeIf_onGetInfo() Range: %s\n", vorn::toText(xRangeLimits)); },
         .onGetValue = [this] { return shows(".XRangeIf_onGetValue(), xCamRange: %s\n", xRange); },
         .onAbort = [this] { diagn(".XRangeIf_onAbort()\n"); }}};
    vorn::StrDisplay YRangeIf{
        this,
        "YRangeIf",
        {.onGetInfo = [this] { return shows(".YRangeIf_onGetInfo() Range: %s\n", vorn::toText(yRangeLimits)); },
         .onGetValue = [this] { return shows(".YRangeIf_onGetValue(), yCamRange: %s\n", yRange); },
         .onAbort = [this] { diagn(".YRangeIf_onAbort()\n"); }}};

    // Starts as present, so a configuration that never names a zoom motor is not held up by it.
    Resource zoomKept{this, true}; ///< lost when the zoom list becomes empty, back when it is filled again
    // The display handlers only hand these out, so a text must be set before update() is called on
    // its display.
    Str xPos = "0", yPos = "0", xRepeat, yRepeat, xRange = "0", yRange = "0";
    Dpair xRangeLimits, yRangeLimits; ///< what the range displays may show
    // xPosRange also bounds the shown x position in xupdate; yPosRange is only reported as the
    // range of the display.
    Dpair xPosRange, yPosRange;       ///< the motors' ranges on the sheet
    double curX = 0, curY = 0;
    std::vector<vorn::Drect> repeats;

    Str shows(const char* trace, const Str& text) const {
        diagn(trace, text);
        return text;
    }

    const Str& selected() const { return CopCtrl.selected(); }

    /// The signs of the selected camera's motor, if it is there, open and has both.
    std::optional<AxisSigns> usable(const Motors& motors, const Attr<Mrcrd>& directions) const {
        // The camera's name is the key everywhere: for the motor channel, for its own sign on this
        // axis and for the display sign, which X and Y share.
        const Motor* motor = motors.find(selected());
        const Direction own = directionOf(*directions, selected()), display = directionOf(*DsplDir, selected());
        if (!motor || !motor->isopen() || own.fault != Direction::Fault::none ||
            display.fault != Direction::Fault::none)
            return std::nullopt;
        return AxisSigns{own.sign, display.sign};
    }

    vistral::StepRepeat layout() const {
        // Filled by position, so the order must follow the fields of StepRepeat; most are doubles,
        // and a swap would compile unnoticed.
        return {*SheetW, *SheetH, *NumX, *NumY, *OffsetX, *OffsetY, *BoundLeft, *BoundRight, *ChaWidth};
    }

    void calc_steprepeat() {
        diagn(".vlcamdisplay_calc_steprepeat(): W=%f H=%f Ox=%f Oy=%f \n", *SheetW, *SheetH, *OffsetX, *OffsetY);
        // The rectangles are kept because show_repeat needs them at every change of position. With
        // NumY 2, entry 3 is column 3 / 2 = 1 and row 3 % 2 = 1 counted from 0, thus column 2 and
        // row 2 on the panel.
        repeats = vistral::repeatRects(layout());
        for (std::size_t k = 0; k < repeats.size(); ++k)
            diagn(".%d.m_ImpRect=(%f,%f,%f,%f)\n", std::int32_t(k), repeats[k].x0, repeats[k].y0, repeats[k].x1,
                  repeats[k].y1);
    }

    void show_repeat(double x, double y) {
        // With the display switched off the rectangles are not kept up to date either, so they
        // must not be searched.
        if (!*ShowStepRepeat)
            return;
        diagn(".vlcamdisplay_get_steprepeat(): x=%f y=%f \n", x, y);
        if (*NumX == 1 || *NumY == 1) {
            xRepeat.clear();
            yRepeat.clear();
        } else if (const auto repeat = vistral::repeatAt(layout(), repeats, x, y)) {
            diagn(".vlcamdisplay_get_steprepeat(): x=%d  y=%d\n", repeat->column, repeat->row);
            xRepeat = fmt::format("({})", repeat->column);
            yRepeat = fmt::format("({})", repeat->row);
        } else {
            // The camera looks at a spot that belongs to no repeat, such as a margin or a channel.
            xRepeat = yRepeat = "(-)";
        }
        RepeatXDspIf.update();
        RepeatYDspIf.update();
    }

    void xupdate(double m, AxisSigns signs) {
        double x = vistral::sheetX(m, signs, *SheetOffsX, *SheetW);
        diagn(".vlcamdisplay_xupdate1 %f\n", x);
        // Holds the shown value within the motor's range on the sheet: in a range of 0 to 1000,
        // 1003.2 is shown as 1000. update_all must have set xPosRange for this camera before. The
        // inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires.
        x = std::clamp(x, xPosRange.first, std::max(xPosRange.first, xPosRange.second));
        diagn(".vlcamdisplay_xupdate2 %f\n", x);
        xPos = rounded(x);
        XPosIf.update();
        // Stored for the other axis: a later move along the sheet looks up the repeat with this x,
        // as xupdate does with curY.
        curX = x;
        show_repeat(curX, curY);
    }

    void yupdate(double m, AxisSigns signs) {
        const double y = vistral::sheetY(m, signs, *SheetH);
        diagn(".vlcamdisplay_yupdate %f\n", y);
        yPos = rounded(y);
        YPosIf.update();
        curY = y;
        show_repeat(curX, y);
    }

    /// The size of the field at the zoom, never below the given share of the sheet.
    void rangeupdate(bool acrossWeb) {
        const Motor* zoom = mcpZmot.find(selected());
        Str& text = acrossWeb ? xRange : yRange;
        const double sheet = acrossWeb ? *SheetW : *SheetH;
        if (!zoom) {
            // With no zoom motor for this camera, a tenth of the sheet stands in for the field:
            // 100 for a sheet of 1000.
            text = vorn::toText(0.1 * sheet);
            diagn(acrossWeb ? ".vlcamdisplay_setxDfltRange to %s\n" : ".vlcamdisplay_setyDfltRange to %s\n", text);
        } else {
            // The zoom motor's position is itself the magnification; without a position the field
            // is shown at 1.0.
            const double factor = zoom->getPosition().value_or(1.0);
            diagn(".vlcamdisplay_getZoomFak key: %s\n", zoom->name);
            diagn(".vlcamdisplay_getZoomFak Zoom Faktor: %le\n", factor);
            const auto row = ViewSize->find(CamDef::Id, selected());
            // find gives the size of the list when the camera has no row; the earlier text then
            // stays, since there is no field size to divide.
            if (row < ViewSize->size()) {
                const vorn::Dpnt view = ViewSize->get(row, CamDef::ViewSize);
                const double seen = (acrossWeb ? view.x : view.y) / factor;
                diagn(acrossWeb ? ".vlcamdisplay_xrangeupdate ViewSize X: %f range: %f\n"
                                : ".vlcamdisplay_yrangeupdate ViewSize Y: %f range: %f\n",
                      acrossWeb ? view.x : view.y, seen);
                // A field of 120 at zoom 4 is 30 wide, but on a sheet of 1000 with MinZoomFak 0.05
                // the display shows 50. At zoom 2 it shows the true 60.
                text = vorn::toText(std::max(seen, sheet * *MinZoomFak));
            }
            diagn(acrossWeb ? ".vlcamdisplay_xrangeupdate to %s\n" : ".vlcamdisplay_yrangeupdate to %s\n", text);
        }
        (acrossWeb ? XRangeIf : YRangeIf).update();
    }

    void zupdate() {
        diagn(".vlcamdisplay_zupdate\n");
        diagn(".vlcamdisplay_checkZMot\n");
        // One zoom factor serves both directions, so the two field sizes always change together.
        rangeupdate(true);
        rangeupdate(false);
    }

    void default_ranges() {
        // Sets the tenth of the sheet directly instead of calling rangeupdate, which tests only
        // whether the zoom motor is found, not whether it is open, and would go on using its
        // factor.
        xRange = vorn::toText(0.1 * *SheetW);
        yRange = vorn::toText(0.1 * *SheetH);
        XRangeIf.update();
        YRangeIf.update();
    }

    // Reads everything about the selected camera afresh. Safe to repeat, since it only reads
    // motors and sets texts, and attr_postupd may call it several times for one change.
    void update_all() {
        if (const auto signs = usable(XMotor, XDir)) {
            const Motor& motor = *XMotor.find(selected());
            const Dpair range = motor.getPosRange().value_or(Dpair{});
            const double a = vistral::sheetX(range.first, *signs, *SheetOffsX, *SheetW);
            const double b = vistral::sheetX(range.second, *signs, *SheetOffsX, *SheetW);
            // The signs may turn the range around, so the ends are sorted. This has to come before
            // xupdate, which limits the position to this range.
            xPosRange = {std::min(a, b), std::max(a, b)};
            xupdate(motor.getPosition().value_or(0), *signs);
        } else {
            // Without a usable motor the text is emptied, so that the position of the camera
            // selected before does not stay on the panel.
            xPos.clear();
            XPosIf.update();
        }
        if (const auto signs = usable(YMotor, YDir)) {
            const Motor& motor = *YMotor.find(selected());
            const Dpair range = motor.getPosRange().value_or(Dpair{});
            // Passing true marks the value as the end of a range, for which sheetY treats the
            // middle of the sheet differently than for a position.
            const double a = vistral::sheetY(range.first, *signs, *SheetH, true);
            const double b = vistral::sheetY(range.second, *signs, *SheetH, true);
            yPosRange = {std::min(a, b), std::max(a, b)};
            yupdate(motor.getPosition().value_or(0), *signs);
        }
        // The field size is touched only with an open zoom motor; otherwise the texts from
        // rangeupdate or default_ranges stand.
        if (const Motor* zoom = mcpZmot.find(selected()); zoom && zoom->isopen())
            zupdate();
    }

    void XMotor_cbPosition(Motor& motor) {
        const auto signs = usable(XMotor, XDir);
        // Every X motor reports here, whichever camera is selected; the others are left out, as
        // update_all reads their position once they are chosen.
        if (motor.name != selected() || !signs)
            return;
        const double m = motor.getPosition().value_or(0);
        diagn(".XMotor_cbPosition() Cam: %s, Val: %f \n", motor.name, m);
        xupdate(m, *signs);
    }

    void YMotor_cbPosition(Motor& motor) {
        const auto signs = usable(YMotor, YDir);
        // As for X, a motor that lacks one of its signs is passed over, because its direction on
        // the sheet is unknown.
        if (motor.name != selected() || !signs)
            return;
        const double m = motor.getPosition().value_or(0);
        diagn(".YMotor_cbPosition() Cam: %s, Val: %f \n", motor.name, m);
        yupdate(m, *signs);
    }

    /// Only the selected camera's zoom counts.
    void mcpZmot_cbPosition(Motor& zoom) {
        if (zoom.name != selected())
            return;
        diagn(".mcpZmot_cbPosition() Cam: %s, Val: %f \n", zoom.name, zoom.getPosition().value_or(0));
        zupdate();
    }

    void mcpZmot_cbClose(Motor& zoom) {
        // Closing the zoom motor of another camera changes nothing on the panel.
        if (zoom.name == selected())
            default_ranges();
    }

    void CopCtrl_cbNotify() {
        diagn(".CopCtrl_cbNotify %s\n", CopCtrl.notice().Text);
        if (!CopCtrl.takeNotice(*DefSelect))
            return;
        // All texts are renewed for the new camera before the state machine hears of the change.
        update_all();
        fsm_event(evCamSelect);
    }

    static bool signsFor(const vorn::Mstrpair& motors, const Mrcrd& own, const Mrcrd& display) {
        // An empty list passes, so motors and signs need not arrive in one change. Once all three
        // are filled, each motor must have a valid sign in both lists.
        if (motors.empty() || own.empty() || display.empty())
            return true;
        return std::ranges::all_of(motors, [&](const vorn::Strpair& motor) {
            return directionOf(own, motor.first).fault == Direction::Fault::none &&
                   directionOf(display, motor.first).fault == Direction::Fault::none;
        });
    }

    bool attr_check() override {
        return signsFor(XMotor.pairs().next(), XDir.next(), DsplDir.next()) &&
               signsFor(YMotor.pairs().next(), YDir.next(), DsplDir.next());
    }

    void attr_postupd() override {
        // Only the step from a filled list to an empty one counts as a loss. A list that is empty
        // from the start reports nothing, and zoomKept stays as it began.
        if (mcpZmot.pairs().changed()) {
            if (!mcpZmot.pairs()->empty())
                zoomKept.report(true);
            else if (!mcpZmot.pairs().previous().empty()) {
                diagn(".__vlcamdisplay_attr_preupd() applobjct_rsc_fault thrown\n");
                zoomKept.report(false);
            }
        }
        const bool layoutChanged = SheetW.changed() || SheetH.changed() || NumX.changed() || NumY.changed() ||
                                   OffsetX.changed() || OffsetY.changed() || BoundLeft.changed() ||
                                   BoundRight.changed() || ChaWidth.changed();
        // Switching the display on also calculates the layout, since changes made while it was off
        // were not followed. The rectangles come first because update_all searches them through
        // show_repeat.
        if (*ShowStepRepeat && (layoutChanged || ShowStepRepeat.changed())) {
            calc_steprepeat();
            update_all();
        }
        if (SheetOffsX.changed())
            update_all();
        // rangeupdate is called here as well because update_all leaves the field size alone when
        // no zoom motor is open, yet both the tenth of the sheet and the lower limit depend on the
        // width.
        if (SheetW.changed()) {
            xRangeLimits = {0, *SheetW};
            rangeupdate(true);
            update_all();
        }
        if (SheetH.changed()) {
            yRangeLimits = {0, *SheetH};
            rangeupdate(false);
            update_all();
        }
    }

    void read_selevthndl() {
        diagn(".read_selevthndl %s\n", CopCtrl.notice().Text);
        // Has to run before stOperational is entered: update_all on entry asks for the selected
        // camera, which is known only from here on.
        CopCtrl.readSelection(*DefSelect);
    }

    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        svrp_open();
        update_all();
    }

    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        svrp_close();
        // Only the zoom port is aborted by hand here; it is the plain one, while XMotor and YMotor
        // are declared as required.
        mcpZmot.abort();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = vlcamdisplay;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stFault},
            {stReady,        top,           initial(stCopReg), none,                    [](T& self) { self.CopCtrl.abort(); }},
            {stCopReg,       stReady,       leaf,              [](T& self) { self.CopCtrl.sendRegister(); }},
            {stCopRegSelEvt, stReady,       leaf,              [](T& self) { self.CopCtrl.sendEventRegister(*self.SelectEvt); }},
            {stOperational,  stReady,       initial(stIdle),   &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,         stOperational, leaf,              &T::run,                 &T::halt},
        };
        // A change of resources during operation goes back to the event registration, not to
        // stCopReg. The evCamSelect row names stIdle as its target instead of being internal, so
        // stIdle is left and entered again for each new camera.
        static constexpr auto transitions = join(resourceRows<T, State>({.fault = stFault, .ready = stReady}), rowsOf<Transition<T, State>>({
            {stCopReg,       evCopRsp,    stCopRegSelEvt},
            {stCopRegSelEvt, evCopRsp,    stFault,        when(refused<&T::CopCtrl>)},
            {stCopRegSelEvt, evCopRsp,    stOperational,  then(&T::read_selevthndl)},
            {stOperational,  evRscChange, stCopRegSelEvt, then([](T& self) { self.CopCtrl.abort(); })},
            {stIdle,         evCamSelect, stIdle},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_vlcamdisplay = vorn::applclass<vlcamdisplay>("vlcamdisplay");
