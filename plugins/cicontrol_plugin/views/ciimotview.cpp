#include "platform/vorn/interfaces/imotor.hpp"
#include "plugins/cicontrol_plugin/classes.hpp"
#include "plugins/cicontrol_plugin/core/viewchn.hpp"
#include "plugins/cicontrol_plugin/views/unit_browser.hpp"
#include "plugins/cicontrol_plugin/views/view_states.hpp"

#include <array>

namespace {

using cicontrol::ciimotchn;
using vorn::Field;
using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;

/// The four impression motors of every print unit, the anilox and print-cylinder motors of either side: how far each
/// travelled in its last completed move, and whether it moves now. The units are the channels of `mcpAniloxL`; the
/// view waits while another motor port lacks one of them.
class ciimotview : public vorn::applobjct {
    enum Event { evCfgChange };

    using Motors = MultiPort<imotor::Client, ciimotchn>;
    using Motor = Motors::Channel;

    Motors mcpAniloxR = motors("mcpAniloxR");
    Motors mcpAniloxL = motors("mcpAniloxL");
    Motors mcpPrintcylR = motors("mcpPrintcylR");
    Motors mcpPrintcylL = motors("mcpPrintcylL");
    cicontrol::UnitBrowser MotBrwsIf{
        this, "MotBrwsIf", on(&ciimotview::MotBrwsIf_onQryValue), {.acceptsSelect = true, .allStatesChange = true}};
    Resource consistent{this, true}; ///< every unit has all four motors

    /// In the order of the list's columns.
    std::array<Motors*, 4> ports() { return {&mcpAniloxR, &mcpAniloxL, &mcpPrintcylR, &mcpPrintcylL}; }
    std::array<const Motors*, 4> ports() const { return {&mcpAniloxR, &mcpAniloxL, &mcpPrintcylR, &mcpPrintcylL}; }

    Motors motors(const char* name) {
        return Motors{this, name, plain, [this, name](Motor& motor) {
                          const Str port = name;
                          return imotor::Client::Handlers{
                              .cbOpen = [this, port, &motor] { moved(port + "_cbOpen", motor, false); },
                              .cbClose = [this, port, &motor] { closed(port + "_cbClose", motor); },
                              .cbMove = [this, port, &motor](bool) { moved(port + "_cbMove", motor, true); }};
                      }};
    }

    /// A move's start sets its start position, its end the travel since then. An open only notes a move under way.
    void moved(const Str& callback, Motor& motor, bool ends) {
        const bool moving = motor.getMove().value_or(false);
        const double position = motor.getPosition().value_or(0.0);
        diagn(".%s(): %s, move %d,  pos %f\n", callback, motor.name, int(moving), position);
        if (moving) {
            motor.data.start = position;
        } else if (ends) {
            motor.data.current = position;
            motor.data.travel = position - motor.data.start;
        } else {
            return;
        }
        MotBrwsIf.changed(motor.name);
    }

    void closed(const Str& callback, Motor& motor) {
        diagn(".%s(): %s\n", callback, motor.name);
        motor.data = {};
        MotBrwsIf.changed(motor.name);
    }

    bool consistency() const {
        for (const Motor& motor : mcpAniloxL)
            for (const Motors* port : ports())
                if (!port->find(motor.name))
                    return false;
        return true;
    }

    void attr_postupd() override {
        bool changed = false;
        for (const Motors* port : ports())
            changed = changed || port->pairs().changed();
        if (!changed)
            return;
        consistent.report(consistency());
        fsm_event(evCfgChange);
    }

    /// Exactly one row per unit asked for; a motor that the view does not have reads 0.
    void MotBrwsIf_onQryValue(const Mstr& items, const Str&, Mrcrd& rows) const {
        static const std::array<Field<double>, 4> travel{Field<double>{"PosAniloxR"}, Field<double>{"PosAniloxL"},
                                                         Field<double>{"PosPrintcylR"}, Field<double>{"PosPrintcylL"}};
        static const std::array<Field<int16_t>, 4> moving{Field<int16_t>{"MoveAniloxR"}, Field<int16_t>{"MoveAniloxL"},
                                                          Field<int16_t>{"MovePrintcylR"},
                                                          Field<int16_t>{"MovePrintcylL"}};
        for (const Str& item : items) {
            auto row = cicontrol::unitRow(rows, item);
            for (std::size_t i = 0; i < 4; ++i) {
                const Motor* motor = ports()[i]->find(item);
                row.set(travel[i], motor ? motor->data.travel : 0.0);
                row.set(moving[i], int16_t(motor && motor->isopen() && motor->getMove().value_or(false)));
            }
        }
    }

    void startup() {
        MotBrwsIf.rebuild(mcpAniloxL, [](const Motor&) { return true; });
    }

    /// A motor already under way measures its travel from here.
    void enter_stOperational() {
        diagn(".enter_stOperational\n");
        for (Motors* port : ports())
            for (Motor& motor : *port)
                if (motor.isopen() && motor.getMove().value_or(false))
                    motor.data.start = motor.getPosition().value_or(0.0);
        svrp_open();
    }

    void leave_stOperational() {
        diagn(".leave_stOperational\n");
        svrp_close();
        MotBrwsIf.clear();
        for (Motors* port : ports())
            for (Motor& motor : *port)
                motor.data = {};
    }

    friend cicontrol::ViewStates<ciimotview, evCfgChange>;
    vorn::Tables tables() override { return cicontrol::ViewStates<ciimotview, evCfgChange>::tables(this); }
};

} // namespace

const vorn::ApplClass class_ciimotview = vorn::applclass<ciimotview>("ciimotview");
