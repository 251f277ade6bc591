// The application classes of the service plug-in; docs/plugins/service_plugin.md describes them.
#pragma once

#include "platform/vorn/objects/module.hpp"

extern const vorn::ApplClass class_serviceman;
extern const vorn::ApplClass class_servicemachine;
extern const vorn::ApplClass class_servicemain;
extern const vorn::ApplClass class_servicezel;
extern const vorn::ApplClass class_servicezelmarker;
extern const vorn::ApplClass class_servicequick;
extern const vorn::ApplClass class_testimage;
extern const vorn::ApplClass class_serviceregister;
extern const vorn::ApplClass class_servicesc;
extern const vorn::ApplClass class_servicemotor;
extern const vorn::ApplClass class_servicedov;
extern const vorn::ApplClass class_servicebc;
extern const vorn::ApplClass class_servicecm;
extern const vorn::ApplClass class_serviceai;
extern const vorn::ApplClass class_servicetrigger;
extern const vorn::ApplClass class_serviceamrcamdist;
extern const vorn::ApplClass class_serviceregfield;
extern const vorn::ApplClass class_servicetraverse;
extern const vorn::ApplClass class_servicedovset;
extern const vorn::ApplClass class_servicevideo;
