#include "plugins/zel_plugin/classes.hpp"

extern "C" const vorn::Module* zel_plugin_getmodule() {
    static const vorn::Module module{"zel_plugin",
                                     {
                                         class_zelauto,
                                         class_zelmasksetup,
                                         class_zelrefpoint,
                                         class_zelwebalign,
                                     }};
    return &module;
}
