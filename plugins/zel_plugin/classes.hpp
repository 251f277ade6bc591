// The application classes of the inspection's operator plug-in; docs/plugins/zel_plugin.md describes them.
#pragma once

#include "platform/vorn/objects/module.hpp"

extern const vorn::ApplClass class_zelauto;
