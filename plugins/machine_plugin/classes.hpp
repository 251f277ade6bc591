// The classes of the machine plug-in, for the module's list.
#pragma once

#include "platform/vorn/objects/module.hpp"

extern const vorn::ApplClass class_alarm;
extern const vorn::ApplClass class_amrpos;
extern const vorn::ApplClass class_machdisplay;
extern const vorn::ApplClass class_machdrive;
extern const vorn::ApplClass class_metersvr;
extern const vorn::ApplClass class_sysstate;
extern const vorn::ApplClass class_webdelay;
extern const vorn::ApplClass class_webdlymot;
extern const vorn::ApplClass class_webdrive;
