#include "plugins/jobman_plugin/classes.hpp"

extern "C" const vorn::Module* jobman_plugin_getmodule() {
    static const vorn::Module module{
        "jobman_plugin",
        {class_etadmin,     class_etassign,    class_etbc,      class_etci,       class_etcolmeas, class_etcolor,
         class_etdov,       class_etillum,     class_etimpress, class_etinsp,     class_etjob,     class_etvalchg,
         class_etzel,       class_etzelmarker, class_convadmin, class_convai,     class_convaiass, class_convassign,
         class_convbc,      class_convcolmeas, class_convcolor, class_convdov,    class_convillum, class_convimpress,
         class_convinsp,    class_convjob,     class_convsc,    class_convvalchg, class_convzel,   class_convzelmarker,
         class_job_preview, class_jobman}};
    return &module;
}
