// The application classes of the web video plug-in.
#pragma once

#include "platform/vorn/objects/module.hpp"

// Makes the plug-in's class descriptors known across source files. A descriptor such as
// class_imgcptmode is defined at the end of its own source file from vorn::applclass, with the
// implementing type and its name as a string. The extern matters there as well: a const at
// namespace scope has internal linkage by default, and the defining file gets an externally
// visible object because it includes these declarations first. A new class therefore needs its
// line here as well as its definition.
extern const vorn::ApplClass class_anaprst;
extern const vorn::ApplClass class_autoctrl;
extern const vorn::ApplClass class_autoscan;
extern const vorn::ApplClass class_autousersim;
extern const vorn::ApplClass class_backgrndimg;
extern const vorn::ApplClass class_camprst;
extern const vorn::ApplClass class_camparmot;
extern const vorn::ApplClass class_camseltrack;
extern const vorn::ApplClass class_cfmctrl;
extern const vorn::ApplClass class_datamap;
extern const vorn::ApplClass class_digctrl;
extern const vorn::ApplClass class_diginview;
extern const vorn::ApplClass class_digout1of3;
extern const vorn::ApplClass class_digoutor;
extern const vorn::ApplClass class_digoutsim;
extern const vorn::ApplClass class_flashsim;
extern const vorn::ApplClass class_flashunit;
// The implementing type sits in an unnamed namespace, so other source files can reach it through
// this descriptor but cannot name the type itself.
extern const vorn::ApplClass class_imgcptctrl;
// Serves the same iimgcpt interface as class_imgcptctrl, but on a port called ImgCpt instead of
// CtrlPort, and it requires a web drive and a file list where the other requires a camera image
// source.
extern const vorn::ApplClass class_imgcptctrlsim;
// Uses the same icamimg interface as class_imgcptctrl, yet takes no pictures: it queries and
// selects the live mode.
extern const vorn::ApplClass class_imgcptmode;
extern const vorn::ApplClass class_irfdata;
extern const vorn::ApplClass class_listcomb;
extern const vorn::ApplClass class_listman;
extern const vorn::ApplClass class_listsplit; ///< built, but no configuration may create it
extern const vorn::ApplClass class_memlistman;
extern const vorn::ApplClass class_memposman;
extern const vorn::ApplClass class_mixctrl;
extern const vorn::ApplClass class_mixctrlsim;
extern const vorn::ApplClass class_motextend;
extern const vorn::ApplClass class_motorsim;
extern const vorn::ApplClass class_motprst;
extern const vorn::ApplClass class_motset;
extern const vorn::ApplClass class_posman;
extern const vorn::ApplClass class_postool;
extern const vorn::ApplClass class_prioautoctrl;
extern const vorn::ApplClass class_proclock; ///< built, but no configuration may create it
extern const vorn::ApplClass class_qposadapt;
extern const vorn::ApplClass class_qposcoord;
extern const vorn::ApplClass class_qposctrl; ///< built, but no configuration may create it
extern const vorn::ApplClass class_qposformat;
extern const vorn::ApplClass class_qposlive;
extern const vorn::ApplClass class_quickdelete;
extern const vorn::ApplClass class_remdatasvr;
extern const vorn::ApplClass class_remposctrl;
extern const vorn::ApplClass class_steprepeat;
extern const vorn::ApplClass class_syncmode;
extern const vorn::ApplClass class_timerdrvsim;
extern const vorn::ApplClass class_vlcamctrl;
extern const vorn::ApplClass class_vlcamdisplay;
extern const vorn::ApplClass class_vlcamprst;
extern const vorn::ApplClass class_vlcamsel;
extern const vorn::ApplClass class_vldsplmode;
extern const vorn::ApplClass class_vlflashsel;
extern const vorn::ApplClass class_vlauto;
extern const vorn::ApplClass class_vlformatview;
extern const vorn::ApplClass class_vlmastertool;
extern const vorn::ApplClass class_vlposprst;
extern const vorn::ApplClass class_vlpostool;
extern const vorn::ApplClass class_vlquickstore;
extern const vorn::ApplClass class_vlreftool;
extern const vorn::ApplClass class_vlsheetctrl;
extern const vorn::ApplClass class_vlsheetdsp;
extern const vorn::ApplClass class_vltestflash;
extern const vorn::ApplClass class_vltravcal;
extern const vorn::ApplClass class_websim;
extern const vorn::ApplClass class_yctrl;
extern const vorn::ApplClass class_zoomposconv;
