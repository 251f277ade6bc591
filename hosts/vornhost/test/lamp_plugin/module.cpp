/*
 * Hands the host one module that offers both lamp classes.
 */
#include "hosts/vornhost/test/lamp_plugin/classes.hpp"

extern "C" const vorn::Module* lamp_plugin_getmodule() {
    static const vorn::Module module{"lamp_plugin", {class_lampsim, class_lamptest}};
    return &module;
}
