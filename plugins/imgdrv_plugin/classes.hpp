// The application classes of the plug-in, for its module.
#pragma once

#include "platform/vorn/objects/module.hpp"

extern const vorn::ApplClass class_campar_drv;
extern const vorn::ApplClass class_imgdrv;
