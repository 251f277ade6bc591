// The application classes of the colour measurement.
#pragma once

#include "platform/vorn/objects/module.hpp"

// Declares the class descriptors by which other code can refer to an application class of this
// plugin, while each class can stay private to its own source, as cmlog does.
extern const vorn::ApplClass class_cmalarm;
extern const vorn::ApplClass class_cmanalyse;
extern const vorn::ApplClass class_cmauto;
extern const vorn::ApplClass class_cmlog;
extern const vorn::ApplClass class_cmmeasure;
extern const vorn::ApplClass class_cmreferencetool;
extern const vorn::ApplClass class_cmrefgen;
extern const vorn::ApplClass class_cmrefstore;
extern const vorn::ApplClass class_cmresult;
extern const vorn::ApplClass class_cmsetup;
