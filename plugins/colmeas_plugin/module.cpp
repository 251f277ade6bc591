/*
 * Exports the entry point that hands out the plugin's ten classes as one static module, built on
 * the first call and kept until exit.
 */
#include "plugins/colmeas_plugin/classes.hpp"

extern "C" const vorn::Module* colmeas_plugin_getmodule() {
    static const vorn::Module module{"colmeas_plugin",
                                     {class_cmalarm, class_cmanalyse, class_cmauto, class_cmlog, class_cmmeasure,
                                      class_cmreferencetool, class_cmrefgen, class_cmrefstore, class_cmresult,
                                      class_cmsetup}};
    return &module;
}
