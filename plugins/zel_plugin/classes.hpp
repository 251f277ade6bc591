// The application classes of the inspection's operator plug-in; docs/plugins/zel_plugin.md describes them.
#pragma once

#include "platform/vorn/objects/module.hpp"

// Makes the plug-in's class objects known beyond the source files that define them. The extern
// matters: a const object at namespace scope is otherwise local to its source file, so a defining
// file has to include this header for its object to be linkable.
extern const vorn::ApplClass class_zelalarm;
extern const vorn::ApplClass class_zelanchordsp;
extern const vorn::ApplClass class_zelauto;
extern const vorn::ApplClass class_zeldefectbrws;
extern const vorn::ApplClass class_zeldefectview;
extern const vorn::ApplClass class_zelinspstat;
extern const vorn::ApplClass class_zelmarker;
extern const vorn::ApplClass class_zelmarkerctrl;
extern const vorn::ApplClass class_zelmasksetup;
extern const vorn::ApplClass class_zeloverrunview;
extern const vorn::ApplClass class_zelrefpoint;
extern const vorn::ApplClass class_zelrefbrws;
extern const vorn::ApplClass class_zelwebalign;
extern const vorn::ApplClass class_zelwebdefect;
extern const vorn::ApplClass class_zelwebsync;
