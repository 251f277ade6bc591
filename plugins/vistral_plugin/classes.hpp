// The application classes of the web video plug-in.
#pragma once

#include "platform/vorn/objects/module.hpp"

extern const vorn::ApplClass class_datamap;
extern const vorn::ApplClass class_irfdata;
extern const vorn::ApplClass class_listcomb;
extern const vorn::ApplClass class_listman;
extern const vorn::ApplClass class_listsplit; ///< built, but no configuration may create it
extern const vorn::ApplClass class_memlistman;
extern const vorn::ApplClass class_memposman;
extern const vorn::ApplClass class_posman;
extern const vorn::ApplClass class_quickdelete;
extern const vorn::ApplClass class_remposctrl;
extern const vorn::ApplClass class_vlposprst;
extern const vorn::ApplClass class_vlquickstore;
