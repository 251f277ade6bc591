// The application classes of the barcode verification.
#pragma once

#include "platform/vorn/objects/module.hpp"

// Declares the class objects without defining them, so other sources can refer to them by name;
// each one used needs exactly one definition in the program.
extern const vorn::ApplClass class_bcalarm;
extern const vorn::ApplClass class_bcanalyse;
extern const vorn::ApplClass class_bcauto;
extern const vorn::ApplClass class_bcdataman;
extern const vorn::ApplClass class_bcfindbc;
extern const vorn::ApplClass class_bcimage;
extern const vorn::ApplClass class_bcposstore;
extern const vorn::ApplClass class_bcrescnt;
extern const vorn::ApplClass class_bcsheet;
extern const vorn::ApplClass class_bctrend;
