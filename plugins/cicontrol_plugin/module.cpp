#include "plugins/cicontrol_plugin/classes.hpp"

// The classes in the order of the plug-in's class table; those still to come join it where they stand.
extern "C" const vorn::Module* cicontrol_plugin_getmodule() {
    static const vorn::Module module{
        "cicontrol_plugin", {class_ciadjctrl,  class_ciadjust,   class_ciautostat, class_cicaptctrl, class_cienactrl,
                             class_cifuncctrl, class_ciimotview, class_ciimpeval,  class_ciimpview,  class_cimreqctrl,
                             class_cimreqview, class_ciregview,  class_ciregeval,  class_cirnomview, class_cistateview,
                             class_ciunit,     class_ciunitsel,  class_ciwebview,  class_rtadjctrl,  class_rtprep}};
    return &module;
}
