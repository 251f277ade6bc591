/*
 * Hands the plugin host one static module descriptor with four classes.
 */
#include "plugins/pmmeas_plugin/classes.hpp"

extern "C" const vorn::Module* pmmeas_plugin_getmodule() {
    static const vorn::Module module{"pmmeas_plugin", {class_pmauto, class_pmctrl, class_pmeval, class_pmsens}};
    return &module;
}
