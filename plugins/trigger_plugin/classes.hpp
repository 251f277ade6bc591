// The classes of the trigger plug-in, for the module's list.
#pragma once

#include "platform/vorn/objects/module.hpp"

extern const vorn::ApplClass class_trigassist;
extern const vorn::ApplClass class_tcutrigdrv;
extern const vorn::ApplClass class_triggate;
