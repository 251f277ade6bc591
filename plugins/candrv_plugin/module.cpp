#include "plugins/candrv_plugin/classes.hpp"

// The classes in the order of the plug-in's class list; the device classes join as they are built.
extern "C" const vorn::Module* candrv_plugin_getmodule() {
    static const vorn::Module module{"candrv_plugin",
                                     {class_cananain, class_cancodigin, class_candigin, class_candigout, class_candrv,
                                      class_canmux, class_canopen, class_canopnman, class_dgcdigout, class_dgcmot,
                                      class_dgcprotman, class_motbergerl, class_motmm, class_pbmachstate,
                                      class_pbprotman, class_pbpustat, class_pstpmot}};
    return &module;
}
