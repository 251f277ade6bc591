// The plug-in of the hosts test: the object that starts a panel, and one that serves an element of each kind.
#include "platform/opdesk/test/gadget.hpp"
#include "platform/opdesk/testing/testdesk.hpp"

extern "C" const vorn::Module* opdesk_test_plugin_getmodule() {
    static const vorn::Module module{
        "opdesk_test_plugin",
        {vorn::applclass<opdesk::testing::testdesk>("testdesk"), vorn::applclass<opdesk::gadget>("gadget")}};
    return &module;
}
