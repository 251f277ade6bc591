// simutrigger: stands in for the trigger control unit (docs/programs/simutrigger.md).

#include "zel/src/ccm/simutrigger/simu_trigger.hpp"
#include "zel/src/frmw/app/program.hpp"
#include "zel/src/frmw/app/zel_app.hpp"

int main(int argc, char** argv) {
    using namespace zel::frmw;
    const Program program{
        .applname = "trgapp",
        .cfgname = "simuTrigger.cfg",
        .caption = "Allowed options for simutrigger",
        .options = {option::help, option::applname, option::cfgname, option::debug, option::output, option::flushout}};

    runProgram(argc, argv, program, [](const CommandLine& line) {
        // The row below refers to the class by this name, so it is registered before the
        // application is built from that row.
        ComponentRegistry::instance().add<zel::detail::SimuTrigger>("SimuTrigger");
        // The prefix and the setting's name join to form the key in the configuration file, so the
        // line camera's address comes from Trg_spLinecam.
        const ComponentRow trigger{"SimuTrigger", "simutrigger", "mTrg", "Trg_", {setting::text("spLinecam")}};
        return std::make_unique<ZelApp>("TrgApp", std::vector{trigger}, line.cfgname);
    });
}
