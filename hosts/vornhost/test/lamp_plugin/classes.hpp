// The classes of the sample plug-in that docs/writing-a-plugin.md walks through.
#pragma once

#include "platform/vorn/objects/module.hpp"

extern const vorn::ApplClass class_lampsim;
extern const vorn::ApplClass class_lamptest;
