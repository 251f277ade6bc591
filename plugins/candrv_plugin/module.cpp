#include "plugins/candrv_plugin/classes.hpp"

// The classes in the order of the plug-in's class list, one a line; the device classes join as they are built.
extern "C" const vorn::Module* candrv_plugin_getmodule() {
    // clang-format off
    static const vorn::Module module{"candrv_plugin", {
        class_aihbctrlfl,
        class_aimotfl,
        class_aipustatfl,
        class_aistatfl,
        class_cammode,
        class_cananain,
        class_cancodigin,
        class_candigin,
        class_candigout,
        class_candrv,
        class_canirf,
        class_canmux,
        class_canopen,
        class_canopnman,
        class_canpps,
        class_dgcdigout,
        class_dgcmot,
        class_dgcprotman,
        class_dgcskew,
        class_flashctrl,
        class_i2cdigout,
        class_joystick,
        class_motbergerl,
        class_motfk,
        class_motfkpoll,
        class_motmm,
        class_motoffc,
        class_motschiavi,
        class_motschiavistrt,
        class_motwh,
        class_motwhstat,
        class_nanomot,
        class_pbmachstate,
        class_pbmot,
        class_pbprotman,
        class_pbpustat,
        class_pstpmot,
        class_strdigin,
        class_whpustat,
        class_wscctrl,
        class_wscctrlsim,
        class_xmotgear,
        class_xmotgunda,
        class_zifctrl,
    }};
    // clang-format on
    return &module;
}
