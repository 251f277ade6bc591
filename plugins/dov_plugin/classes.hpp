// The application classes of the sheet-inspection plug-in.
#pragma once

#include "platform/vorn/objects/module.hpp"

extern const vorn::ApplClass class_dovadjust;
extern const vorn::ApplClass class_dovauto;
extern const vorn::ApplClass class_dovgarbage;
extern const vorn::ApplClass class_dovhistory;
extern const vorn::ApplClass class_dovlane;
extern const vorn::ApplClass class_dovoverlay;
extern const vorn::ApplClass class_dovreferencetool;
extern const vorn::ApplClass class_dovsheet;
extern const vorn::ApplClass class_dovinspection;
extern const vorn::ApplClass class_dovresult;
extern const vorn::ApplClass class_dovresulttest; ///< built, but no configuration may create it
extern const vorn::ApplClass class_zurovodisp;
