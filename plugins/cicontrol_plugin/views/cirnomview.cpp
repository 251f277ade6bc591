/*
 * Shows the nominal register values of the selected print unit as text on four displays. The
 * selection helper holds update() as its callback and also makes the handlers of the unit port.
 * update() rebuilds the texts from the records the unit has at that moment, and the displays read
 * theirs from that array when asked. The order of the four entries must stay the same in the
 * texts, the nominal values and the display table.
 */
#include "ifaces/cicontrol_ifc/ciufct.hpp"
#include "ifaces/cicontrol_ifc/iciunit.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/cicontrol_plugin/classes.hpp"
#include "plugins/cicontrol_plugin/controls/selected_unit.hpp"

#include <array>

namespace {

using vorn::Str;

/// The four register nominal values (side, length, width, skew) of the print unit selected on the panel; a function
/// that is not available shows nothing.
class cirnomview : public vorn::applobjct {
    enum State { stIni, stRscFault, stRscReady, stOperational };

    using Units = MultiPort<iciunit::Client>;
    using Unit = Units::Channel;

    // Declared ahead of mcpUnit because that port's handlers are made by selected.traced().
    cicontrol::SelectedUnit selected{this, [this] { update(); }};
    Units mcpUnit{this, "mcpUnit", plain | restarts, [this](Unit& unit) {
                      return iciunit::Client::Handlers{
                          .cbOpen = selected.traced(".mcpUnit_cbOpen(): %s\n", unit.name),
                          .cbClose = selected.traced(".mcpUnit_cbClose(): %s\n", unit.name),
                          .cbState = selected.traced(".mcpUnit_cbState(): %s\n", unit.name),
                          .cbRegPosNom = selected.traced(".mcpUnit_cbRegPosNom(): %s\n", unit.name),
                          .cbRegDefNom = selected.traced(".mcpUnit_cbRegDefNom(): %s\n", unit.name)};
                  }};
    vorn::StrDisplay SPosDspIf{this, "SPosDspIf", {.onGetValue = [this] { return texts[0]; }}};
    vorn::StrDisplay LPosDspIf{this, "LPosDspIf", {.onGetValue = [this] { return texts[1]; }}};
    vorn::StrDisplay SDefDspIf{this, "SDefDspIf", {.onGetValue = [this] { return texts[2]; }}};
    vorn::StrDisplay LDefDspIf{this, "LDefDspIf", {.onGetValue = [this] { return texts[3]; }}};

    std::array<Str, 4> texts; ///< side, length, width, skew

    // Starts from empty texts each time, so with no unit selected, a closed unit or no state
    // record all four end up empty.
    void update() {
        namespace St = iciunit::StateData;
        // The old texts are kept for the comparison at the end, which updates just the displays
        // whose text differs.
        const std::array<Str, 4> before = std::exchange(texts, {});
        const Unit* unit = selected.in(mcpUnit);
        const auto states = unit && unit->isopen() ? unit->getState() : std::nullopt;
        if (states) {
            // A missing nominal record counts as 0.0 for both of its values, so an available
            // function then shows the text of zero.
            const vorn::Dpair pos = unit->getRegPosNom().value_or(vorn::Dpair{});
            const vorn::Dpair def = unit->getRegDefNom().value_or(vorn::Dpair{});
            const double nominal[] = {pos.first, pos.second, def.first, def.second};
            for (auto row : *states) {
                // The index picks both the value and the text: 2 puts def.first into the width
                // text. A negative index means that the row is not for a register function.
                const int i = ciufct_regfct(Str(row[St::FctId]));
                if (i >= 0 && row[St::State] != 0)
                    texts[i] = vorn::toText(nominal[i]);
            }
        }
        vorn::StrDisplay* displays[] = {&SPosDspIf, &LPosDspIf, &SDefDspIf, &LDefDspIf};
        for (std::size_t i = 0; i < texts.size(); ++i)
            if (texts[i] != before[i])
                displays[i]->update();
    }

    void enter_stOperational() { selected.enter(); }

    void leave_stOperational() {
        selected.leave();
        // The displays are not updated here; the next update() compares against empty texts and so
        // reports each value that is available.
        texts = {};
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = cirnomview;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stOperational}), rowsOf<StateRow<T, State>>({
            {stOperational, stRscReady, leaf, &T::enter_stOperational, &T::leave_stOperational},
        }));
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<Transition<T, State>>({
            {stOperational, evRscChange, stOperational},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_cirnomview = vorn::applclass<cirnomview>("cirnomview");
