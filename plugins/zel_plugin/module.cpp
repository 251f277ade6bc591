#include "plugins/zel_plugin/classes.hpp"

extern "C" const vorn::Module* zel_plugin_getmodule() {
    static const vorn::Module module{"zel_plugin",
                                     {class_zelalarm, class_zelanchordsp, class_zelauto, class_zeldefectbrws,
                                      class_zeldefectview, class_zelinspstat, class_zelmarker, class_zelmarkerctrl,
                                      class_zelmasksetup, class_zeloverrunview, class_zelrefpoint, class_zelrefbrws,
                                      class_zelwebalign, class_zelwebdefect, class_zelwebsync}};
    return &module;
}
