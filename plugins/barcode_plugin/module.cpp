/*
 * Exports one static module record listing the plugin's ten classes, so that repeated calls return
 * the same pointer.
 */
#include "plugins/barcode_plugin/classes.hpp"

extern "C" const vorn::Module* barcode_plugin_getmodule() {
    static const vorn::Module module{"barcode_plugin",
                                     {class_bcalarm, class_bcanalyse, class_bcauto, class_bcdataman, class_bcfindbc,
                                      class_bcimage, class_bcposstore, class_bcrescnt, class_bcsheet, class_bctrend}};
    return &module;
}
