#include "plugins/vistral_plugin/classes.hpp"

// In the order of the module table, one a line.
extern "C" const vorn::Module* vistral_plugin_getmodule() {
    // clang-format off
    static const vorn::Module module{"vistral_plugin", {
        class_anaprst,
        class_camprst,
        class_camparmot,
        class_camseltrack,
        class_cfmctrl,
        class_datamap,
        class_digctrl,
        class_digout1of3,
        class_digoutor,
        class_digoutsim,
        class_diginview,
        class_flashsim,
        class_flashunit,
        class_imgcptctrl,
        class_imgcptctrlsim,
        class_imgcptmode,
        class_irfdata,
        class_listcomb,
        class_listman,
        class_memlistman,
        class_memposman,
        class_motextend,
        class_motorsim,
        class_motprst,
        class_motset,
        class_posman,
        class_quickdelete,
        class_qposcoord,
        class_remposctrl,
        class_syncmode,
        class_timerdrvsim,
        class_websim,
        class_vlcamctrl,
        class_vlcamdisplay,
        class_vlcamprst,
        class_vlcamsel,
        class_vlflashsel,
        class_vlposprst,
        class_vlquickstore,
        class_vlreftool,
        class_vltestflash,
        class_vltravcal,
        class_yctrl,
        class_zoomposconv,
    }};
    // clang-format on
    return &module;
}
