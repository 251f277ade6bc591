#include "plugins/vistral_plugin/classes.hpp"

extern "C" const vorn::Module* vistral_plugin_getmodule() {
    static const vorn::Module module{"vistral_plugin",
                                     {class_datamap, class_irfdata, class_listcomb, class_listman, class_memlistman,
                                      class_memposman, class_posman, class_quickdelete, class_remposctrl,
                                      class_vlposprst, class_vlquickstore}};
    return &module;
}
