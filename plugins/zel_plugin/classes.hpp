// The application classes of the inspection's operator plug-in; docs/plugins/zel_plugin.md describes them.
#pragma once

#include "platform/vorn/objects/module.hpp"

extern const vorn::ApplClass class_zelauto;
extern const vorn::ApplClass class_zelmasksetup;
extern const vorn::ApplClass class_zelrefpoint;
extern const vorn::ApplClass class_zelwebalign;
