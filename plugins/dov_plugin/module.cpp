/*
 * Gives the plugin's name and its eleven classes in one static record, built on the first call, so
 * the returned pointer stays valid.
 */
#include "plugins/dov_plugin/classes.hpp"

extern "C" const vorn::Module* dov_plugin_getmodule() {
    static const vorn::Module module{"dov_plugin",
                                     {class_zurovodisp, class_dovauto, class_dovinspection, class_dovresult,
                                      class_dovadjust, class_dovgarbage, class_dovlane, class_dovsheet,
                                      class_dovoverlay, class_dovhistory, class_dovreferencetool}};
    return &module;
}
