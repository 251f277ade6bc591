#include "plugins/machine_plugin/classes.hpp"

// In the order of the plug-in's class list.
extern "C" const vorn::Module* machine_plugin_getmodule() {
    static const vorn::Module module{"machine_plugin",
                                     {class_alarm, class_amrpos, class_machdisplay, class_machdrive, class_metersvr,
                                      class_sysstate, class_webdelay, class_webdlymot, class_webdrive}};
    return &module;
}
