// The application classes of the impression and register control plug-in.
#pragma once

#include "platform/vorn/objects/module.hpp"

// Declares the class objects through which the plug-in's controls and views are reached from
// outside their own sources. The types behind them can stay in anonymous namespaces. A source that
// defines one of these objects has to include this header, because a namespace-scope const without
// an earlier extern declaration has internal linkage in C++.
extern const vorn::ApplClass class_ciadjctrl;
extern const vorn::ApplClass class_ciadjust;
extern const vorn::ApplClass class_ciautostat;
extern const vorn::ApplClass class_cicaptctrl;
extern const vorn::ApplClass class_cienactrl;
extern const vorn::ApplClass class_cifuncctrl;
extern const vorn::ApplClass class_ciimotview;
extern const vorn::ApplClass class_ciimpeval;
extern const vorn::ApplClass class_ciimpview;
extern const vorn::ApplClass class_cimreqctrl;
extern const vorn::ApplClass class_cimreqview;
extern const vorn::ApplClass class_ciregeval;
extern const vorn::ApplClass class_ciregview;
extern const vorn::ApplClass class_cirnomview;
extern const vorn::ApplClass class_cistateview;
extern const vorn::ApplClass class_ciunit;
extern const vorn::ApplClass class_ciunitsel;
extern const vorn::ApplClass class_ciwebview;
extern const vorn::ApplClass class_rtadjctrl;
extern const vorn::ApplClass class_rtprep;
