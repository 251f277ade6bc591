// The application classes of the print-mark measurement plug-in.
#pragma once

#include "platform/vorn/objects/module.hpp"

extern const vorn::ApplClass class_pmauto;
extern const vorn::ApplClass class_pmctrl;
extern const vorn::ApplClass class_pmeval;
extern const vorn::ApplClass class_pmsens;
