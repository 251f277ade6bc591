#include "platform/vorn/objects/module.hpp"

extern "C" const vorn::Module* pmmeas_plugin_getmodule() {
    static const vorn::Module module{"pmmeas_plugin", {}};
    return &module;
}
