/*
 * Hands the loader one static module that lists the plugin's two classes.
 */
#include "plugins/imgdrv_plugin/classes.hpp"

extern "C" const vorn::Module* imgdrv_plugin_getmodule() {
    static const vorn::Module module{"imgdrv_plugin", {class_campar_drv, class_imgdrv}};
    return &module;
}
