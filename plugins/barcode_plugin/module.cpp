#include "platform/vorn/objects/module.hpp"

extern "C" const vorn::Module* barcode_plugin_getmodule() {
    static const vorn::Module module{"barcode_plugin", {}};
    return &module;
}
