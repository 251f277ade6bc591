#include "platform/vorn/values/text.hpp"
#include "plugins/cicontrol_plugin/core/unitcolour.hpp"
#include "plugins/cicontrol_plugin/liveview/rtadjctrl.hpp"

#include <algorithm>

namespace cicontrol {

namespace {

const vorn::Str active = "ACTIVE";
const vorn::Str inactive = "INACTIVE";

namespace Row {
inline constexpr vorn::Field<vorn::Str> ItemType{"ItemType"}, Text{"Text"}, PrintSide{"PrintSide"}, Key{"Key"},
    Key2{"Key2"}, Pu{"Pu"}, PuName{"PuName"};
inline constexpr vorn::Field<vorn::Drect> Rect{"Rect"};
inline constexpr vorn::Field<bool> LabelState{"LabelState"};
inline constexpr vorn::Field<vorn::rgb24> Color{"Color"};
} // namespace Row

} // namespace

// clang-format off
rtadjctrl::rtadjctrl()
    : PlayActIf{this, "PlayActIf", {
          .onActivate = [this] {
              diagn(".PlayActIf_onActivate()\n");
              evPlayLatched = true;
              fsm_event(evPlay);
          },
          .onAbort = [this] {
              diagn(".PlayActIf_onAbort()\n");
              evPfAbortLatched = true;
              fsm_event(evPfAbort);
          }}, vorn::startsDisabled},
      PlayDspIf{this, "PlayDspIf", {}},
      PauseActIf{this, "PauseActIf", {
          .onActivate = [this] {
              diagn(".PauseActIf_onActivate()\n");
              evPauseLatched = true;
              fsm_event(evPause);
          },
          .onAbort = [this] {
              diagn(".PauseActIf_onAbort()\n");
              evPfAbortLatched = true;
              fsm_event(evPfAbort);
          }}, vorn::startsDisabled},
      PauseDspIf{this, "PauseDspIf", {}},
      RtUnitSelIf{this, "RtUnitSelIf", {
          .onQryState = [this](const Mstr& wanted, Mrcrd& rows) {
              vorn::fillItemStates(wanted, rows, [this](const Str& unit) { return unit == curunit; });
          },
          .onQryValue = on(&rtadjctrl::RtUnitSelIf_onQryValue),
          .onSelect = on(&rtadjctrl::RtUnitSelIf_onSelect),
          .onGetItemList = [this] { return *UnitList; },
          .onGetStateDiff = [this] { return Mstr{curunit, prevunit}; },
          .onGetValueDiff = [this] { return *UnitList; }}, vorn::startsDisabled},
      KeyColorActIf{this, "KeyColorActIf", {.onActivate = [this] {
          diagn(".KeyColorActIf_onActivate()\n");
          keycolor = !keycolor;
          KeyColorDspIf.update();
      }}, vorn::startsDisabled},
      KeyColorDspIf{this, "KeyColorDspIf", {.onGetValue = [this] { return keycolor ? active : inactive; }}},
      DeleteActIf{this, "DeleteActIf", {.onActivate = on(&rtadjctrl::DeleteActIf_onActivate)}, vorn::startsDisabled},
      DeleteDspIf{this, "DeleteDspIf", {}},
      HideCrossActIf{this, "HideCrossActIf", {.onActivate = [this] {
          hidecross = !hidecross;
          HideCrossDspIf.update();
          LiveViewIf.list();
      }}},
      HideCrossDspIf{this, "HideCrossDspIf", {.onGetValue = [this] { return hidecross ? active : inactive; }}},
      StartMoveActIf{this, "StartMoveActIf", {.onActivate = [this] {
          diagn(".StartMoveActIf_onActivate()\n");
          fsm_event(evStart);
      }}, vorn::startsDisabled},
      LiveViewIf{this, "LiveViewIf", {
          .onQryState = [this](const Mstr& wanted, Mrcrd& rows) {
              vorn::fillItemStates(wanted, rows, [this](const Str& unit) { return unit == curunit; });
          },
          .onQryValue = on(&rtadjctrl::LiveViewIf_onQryValue),
          .onUpdValue = on(&rtadjctrl::LiveViewIf_onUpdValue),
          .onGetItemList = [this] { return sheetItems(); },
          .onGetStateDiff = [this] { return items; },
          .onGetValueDiff = [this] { return items; },
          .onGetSheetDim = [this] { return vorn::Dpnt{double(imgsize.x), double(imgsize.y)}; },
          .onGetSheetOffs = [] { return 0.0; }}},
      LiveViewPointIf{this, "LiveViewPointIf", {.onDeliver = on(&rtadjctrl::LiveViewPointIf_onDeliver)}},
      ScCtrlLengthIf{this, "ScCtrlLengthIf", {.onDeliver = [this](const Str& text) {
          diagn(".ScCtrlLengthIf_onDeliver()PU=(%s)\n", text);
          manualStep(text, true);
      }}, vorn::startsDisabled},
      ScCtrlSideIf{this, "ScCtrlSideIf", {.onDeliver = [this](const Str& text) {
          diagn(".ScCtrlSideIf_onDeliver()PU=(%s)\n", text);
          manualStep(text, false);
      }}, vorn::startsDisabled} {}
// clang-format on

rtadjctrl::rtadjctrldscr* rtadjctrl::markOf(const Str& unit) {
    const auto m = std::ranges::find(marks, unit, &rtadjctrldscr::name);
    return m == marks.end() ? nullptr : &*m;
}

void rtadjctrl::rebuildItems() {
    items.clear();
    for (const rtadjctrldscr& m : marks)
        items.push_back(m.name);
}

void rtadjctrl::destroyMarks() {
    marks.clear();
    items.clear();
}

/// With the crosses hidden, only the current unit's mark.
vorn::Mstr rtadjctrl::sheetItems() const {
    if (!hidecross)
        return items;
    if (std::ranges::find(items, curunit) != items.end())
        return {curunit};
    return {};
}

/// One row per asked unit of the list, in the order asked.
void rtadjctrl::RtUnitSelIf_onQryValue(const Mstr& wanted, const Str&, Mrcrd& rows) const {
    for (const Str& unit : wanted) {
        if (std::ranges::find(*UnitList, unit) == UnitList->end())
            continue;
        rows.append()
            .set(Row::Pu, unit)
            .set(Row::PuName, unit)
            .set(Row::LabelState, std::ranges::find(items, unit) != items.end())
            .set(Row::Key, unit == keyunit ? Str("imp1") : Str())
            .set(Row::Color, unitColour(*PrintForm, *PrintColor, unit, *DfltColor));
    }
}

/// In key-colour mode the selected unit becomes the key unit, and the mode ends.
void rtadjctrl::RtUnitSelIf_onSelect(const Str& unit) {
    prevunit = curunit;
    curunit = unit;
    if (keycolor) {
        for (rtadjctrldscr& m : marks)
            m.keyColour = m.name == unit;
        keyunit = unit;
        keycolor = false;
    }
    RtUnitSelIf.state();
    RtUnitSelIf.value();
    LiveViewIf.list();
    LiveViewIf.state();
    KeyColorDspIf.update();
}

void rtadjctrl::LiveViewIf_onQryValue(const Mstr& wanted, Mrcrd& rows) const {
    for (const Str& unit : wanted) {
        const auto m = std::ranges::find(marks, unit, &rtadjctrldscr::name);
        if (m == marks.end())
            continue;
        diagn(".LiveViewIf_onQryValue pu = (%s)\n", unit);
        const double c = *CrossSize;
        rows.append()
            .set(Row::ItemType, Str("ITEM_POSITION"))
            .set(vorn::ItemName, unit)
            .set(Row::Text, Str())
            .set(Row::PrintSide, Str("sideFront"))
            .set(Row::Key, Str("NON"))
            .set(Row::Key2, Str())
            .set(Row::Rect, vorn::Drect{m->point.x - c, m->point.y - c, m->point.x + c, m->point.y + c});
    }
}

/// A dragged mark keeps its unit and is centred in its square.
void rtadjctrl::LiveViewIf_onUpdValue(const Mrcrd& rows) {
    for (auto row : rows) {
        rtadjctrldscr* m = markOf(row[vorn::ItemName]);
        if (!m)
            continue;
        const vorn::Drect r = row[Row::Rect];
        m->point = {r.x0 + *CrossSize, r.y0 + *CrossSize};
    }
    LiveViewIf.value();
}

/// Places the current unit's mark; nothing is marked while no unit is selected.
void rtadjctrl::LiveViewPointIf_onDeliver(const Str& text) {
    diagn(".LiveViewPointIf_onDeliver() item:'%s' m_curunit:'%s' m_keycolor=%d\n", text, curunit, keycolor);
    const auto point = vorn::fromText<vorn::Lpnt>(text);
    if (curunit.empty() || !point) {
        LiveViewIf.state();
        return;
    }
    const bool key = curunit == keyunit;
    if (rtadjctrldscr* m = markOf(curunit)) {
        diagn(".rtadjctrl_dscrupdate PU=(%s)  position = %ld:%ld keycolor = %d\n", curunit, point->x, point->y, key);
        m->point = {double(point->x), double(point->y)};
        m->keyColour = key;
    } else {
        diagn(".rtadjctrl_dscrcreate PU=(%s)  position = %ld:%ld keycolor = %d\n", curunit, point->x, point->y, key);
        marks.push_back({.name = curunit, .point = {double(point->x), double(point->y)}, .keyColour = key});
    }
    rebuildItems();
    refreshMarks();
    KeyColorDspIf.update();
}

void rtadjctrl::DeleteActIf_onActivate() {
    diagn(".rtadjctrl_dscrdelete PU=(%s)\n", curunit);
    std::erase_if(marks, [this](const rtadjctrldscr& m) { return m.name == curunit; });
    if (curunit == keyunit)
        keyunit.clear();
    rebuildItems();
    refreshMarks();
}

void rtadjctrl::refreshMarks() {
    LiveViewIf.list();
    LiveViewIf.value();
    LiveViewIf.state();
    RtUnitSelIf.value();
}

/// The text is a pair: the number of steps, and the unit. A unit without a drive is not stepped.
void rtadjctrl::manualStep(const Str& text, bool length) {
    const auto pair = vorn::fromText<vorn::Strpair>(text);
    const auto steps = pair ? vorn::fromText<double>(pair->first) : std::nullopt;
    Drive* drive = pair ? mcpRegadj.find(pair->second) : nullptr;
    if (!steps || !drive)
        return;
    const double step = *steps * *IncrSmall;
    manunit = drive;
    if (length) {
        manpos = {0.0, *Konter ? -step : step};
        manpred = {0, 1};
    } else {
        manpos = {step, 0.0};
        manpred = {1, 0};
    }
    fsm_event(evAdjust);
}

/// Marking runs while the main process runs; the manual pointers serve while it does not.
void rtadjctrl::enableMarking(bool on) {
    KeyColorActIf.enable(on);
    DeleteActIf.enable(on);
    RtUnitSelIf.enable(on);
    LiveViewIf.enable(on);
    ScCtrlLengthIf.enable(!on);
    ScCtrlSideIf.enable(!on);
}

} // namespace cicontrol
