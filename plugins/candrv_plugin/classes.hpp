// The application classes of the CAN bus plug-in; docs/plugins/candrv_plugin.md describes them.
#pragma once

#include "platform/vorn/objects/module.hpp"

// In C++ a const object at namespace scope has internal linkage unless an extern declaration is
// visible at its definition. A file that defines one of these must therefore include this header,
// as canopnman.cpp does; otherwise the object stays local to that file and other users of the name
// fail to link.
extern const vorn::ApplClass class_aihbctrlfl;
extern const vorn::ApplClass class_aimotfl;
extern const vorn::ApplClass class_aipustatfl;
extern const vorn::ApplClass class_aistatfl;
extern const vorn::ApplClass class_cammode;
extern const vorn::ApplClass class_cananain;
extern const vorn::ApplClass class_cancodigin;
extern const vorn::ApplClass class_candigin;
extern const vorn::ApplClass class_candigout;
extern const vorn::ApplClass class_candrv;
extern const vorn::ApplClass class_canirf;
extern const vorn::ApplClass class_canmux;
extern const vorn::ApplClass class_canopen;
// The class behind this object sits in an unnamed namespace in bus/canopnman.cpp, so other files
// can reach it through this object but cannot name the type itself.
extern const vorn::ApplClass class_canopnman;
extern const vorn::ApplClass class_canpps;
extern const vorn::ApplClass class_dgcdigout;
extern const vorn::ApplClass class_dgcmot;
extern const vorn::ApplClass class_dgcprotman;
extern const vorn::ApplClass class_dgcskew;
extern const vorn::ApplClass class_flashctrl;
extern const vorn::ApplClass class_i2cdigout;
extern const vorn::ApplClass class_joystick;
extern const vorn::ApplClass class_motbergerl;
extern const vorn::ApplClass class_motfk;
extern const vorn::ApplClass class_motfkpoll;
extern const vorn::ApplClass class_motmm;
extern const vorn::ApplClass class_motoffc;
extern const vorn::ApplClass class_motschiavi;
extern const vorn::ApplClass class_motschiavistrt;
extern const vorn::ApplClass class_motwh;
extern const vorn::ApplClass class_motwhstat;
extern const vorn::ApplClass class_nanomot;
extern const vorn::ApplClass class_pbmachstate;
extern const vorn::ApplClass class_pbmot;
extern const vorn::ApplClass class_pbprotman;
extern const vorn::ApplClass class_pbpustat;
extern const vorn::ApplClass class_pstpmot;
extern const vorn::ApplClass class_strdigin;
extern const vorn::ApplClass class_whpustat;
extern const vorn::ApplClass class_wscctrl;
extern const vorn::ApplClass class_wscctrlsim;
extern const vorn::ApplClass class_xmotgear;
extern const vorn::ApplClass class_xmotgunda;

// Classes that stay out of the module's class list; tests make them from a module of their own.
extern const vorn::ApplClass class_digincomb;
// Needs the same external linkage as the listed classes, because a test's module refers to it from
// another translation unit.
extern const vorn::ApplClass class_keybdgc;
extern const vorn::ApplClass class_keybmsh;
extern const vorn::ApplClass class_zifctrl;
