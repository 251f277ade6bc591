/*
 * Hands out the address of one static module object listing three classes.
 */
#include "plugins/trigger_plugin/classes.hpp"

extern "C" const vorn::Module* trigger_plugin_getmodule() {
    static const vorn::Module module{"trigger_plugin", {class_trigassist, class_tcutrigdrv, class_triggate}};
    return &module;
}
