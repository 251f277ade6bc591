// acqchannel: offers one acquisition channel's frames as images (docs/programs/acqchannel.md).

#include "zel/src/frmw/app/program.hpp"
#include "zel/src/frmw/app/zel_app.hpp"
#include "zel/src/frmw/registry.hpp"
#include "zel/src/simuProgs/acqChannel/acq_channel.hpp"

// Exit statuses come from runProgram(), and the program tests expect 1 for help or a missing label
// and 2 for an exception.
int main(int argc, char** argv) {
    using namespace zel::frmw;
    // The text repeats the default that Program::cfgname below sets, so a change of the default
    // name has to be made in both places.
    const Option cfgname{"cfgname,c", Option::Value::Text, "set name of cfg-file (default=acqChn0.cfg)"};
    const Program program{.applname = "acqapp",
                          .cfgname = "acqChn0.cfg",
                          .caption = "Allowed options for acqchannel",
                          .level = zel::tools::logWARNING,
                          .options = {option::help, option::applname, cfgname, option::debug, option::output},
                          .exceptionLead = "main(): An exception occurred. ("};

    runProgram(argc, argv, program, [](const CommandLine& line) {
        using namespace setting;
        // The row below refers to the type by this same string, and registration comes before
        // ZelApp is built from that row.
        ComponentRegistry::instance().add<zel::AcqChannel>("AcqChannel");
        // The prefix is put before each key to form the label in the configuration file, so "Acq_"
        // and "Width" read Acq_Width. The keys match the attribute and port names that AcqChannel
        // declares.
        const ComponentRow channel{"AcqChannel",
                                   "acqChn",
                                   "mAcqChn",
                                   "Acq_",
                                   {text("Channel"), key<uint32_t>("Offset"), key<uint32_t>("Width"),
                                    key<uint32_t>("Height"), key<uint32_t>("BufferedLines"),
                                    key<uint32_t>("MaxFormatLines"), key<bool>("FlipH"), key<uint32_t>("MinTime"),
                                    text("spNotify")}};
        return std::make_unique<ZelApp>("AcqChn", std::vector{channel}, line.cfgname);
    });
}
