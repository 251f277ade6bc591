// The application classes of the job manager's plug-in; docs/plugins/jobman_plugin.md describes them.
#pragma once

#include "platform/vorn/objects/module.hpp"

// Declares the class objects of the job manager's plug-in, so that other sources can refer to a
// class without seeing its type. The objects for `convadmin` and `convai` are built by
// `vorn::applclass` at the end of their own sources.
extern const vorn::ApplClass class_etadmin;
extern const vorn::ApplClass class_etassign;
extern const vorn::ApplClass class_etbc;
extern const vorn::ApplClass class_etci;
extern const vorn::ApplClass class_etcolmeas;
extern const vorn::ApplClass class_etcolor;
extern const vorn::ApplClass class_etdov;
extern const vorn::ApplClass class_etillum;
extern const vorn::ApplClass class_etimpress;
extern const vorn::ApplClass class_etinsp;
extern const vorn::ApplClass class_etjob;
extern const vorn::ApplClass class_etvalchg;
extern const vorn::ApplClass class_etzel;
extern const vorn::ApplClass class_etzelmarker;
// A source that defines one of these must include this header: a `const` object at namespace scope
// is local to its source unless an `extern` declaration came before it, and the link would then
// fail.
extern const vorn::ApplClass class_convadmin;
extern const vorn::ApplClass class_convai;
extern const vorn::ApplClass class_convaiass;
extern const vorn::ApplClass class_convassign;
extern const vorn::ApplClass class_convbc;
extern const vorn::ApplClass class_convcolmeas;
extern const vorn::ApplClass class_convcolor;
extern const vorn::ApplClass class_convdov;
extern const vorn::ApplClass class_convillum;
extern const vorn::ApplClass class_convimpress;
extern const vorn::ApplClass class_convinsp;
extern const vorn::ApplClass class_convjob;
extern const vorn::ApplClass class_convsc;
extern const vorn::ApplClass class_convvalchg;
extern const vorn::ApplClass class_convzel;
extern const vorn::ApplClass class_convzelmarker;
extern const vorn::ApplClass class_job_preview;
extern const vorn::ApplClass class_jobman;
