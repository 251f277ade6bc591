// Prepares a change of the probe's size and never commits it: the owner of a transaction, for a test to kill.

#include "platform/vorn/app/app.hpp"
#include "zel/src/frmw/testing/config_client.hpp"
#include "zel/src/frmw/testing/rig.hpp"

#include <iostream>

int main() {
    using zel::testing::answer;
    vorn::vornApp app;
    if (app.init({.applname = "owner"}) != 0)
        return 1;
    zel::testing::ConfigClient client("probe.cfg");
    if (answer(client, client.begin()) != 0 || client.set({{"Probe", "probe", "Size"}}, int16_t{9}) != 0 ||
        answer(client, client.prepare()) != 0)
        return 1;
    std::cout << "prepared" << std::endl;
    vorn::platform_mainloop();
}
