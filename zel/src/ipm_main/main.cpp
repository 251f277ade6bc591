// ipmproc: one camera channel, from frames to classified defects (docs/programs/ipmproc.md).

#include "zel/src/frmw/app/program.hpp"
#include "zel/src/ipm_main/ipm_app.hpp"

// The option has no predefined counterpart in the option namespace, so main() declares it and
// appends it to the shared ones.
int main(int argc, char** argv) {
    using namespace zel::frmw;
    const Option anchorimgdir{"anchorimgdir", Option::Value::Text, "directory for anchor debug images"};
    // Designated initialisers must keep the order in which Program declares its members, so a new
    // field goes in at its declared place.
    const Program program{.applname = "ipmapp",
                          .cfgname = "ipm.cfg",
                          .caption = "Allowed options for ipmproc",
                          .versionPrefix = "ipm version ",
                          .versionKeyword = "$HeadURL: tags/ipm-0_1rc121/src/ipm_main $",
                          .options = {option::help, option::applname, option::cfgname, option::debug, option::imgdebug,
                                      option::output, option::profout, option::profena, option::flushout,
                                      anchorimgdir}};

    // IpmApp is built only from the parsed line, and value() finds the option by its text, which
    // must stay equal to the name in anchorimgdir.
    runProgram(argc, argv, program, [](const CommandLine& line) {
        return std::make_unique<zel::ipm::IpmApp>(line.cfgname, line.value("anchorimgdir"));
    });
}
