// The application classes of the job manager's plug-in; docs/plugins/jobman_plugin.md describes them.
#pragma once

#include "platform/vorn/objects/module.hpp"

extern const vorn::ApplClass class_etadmin;
extern const vorn::ApplClass class_etbc;
extern const vorn::ApplClass class_etcolmeas;
extern const vorn::ApplClass class_etimpress;
extern const vorn::ApplClass class_etjob;
