#include "plugins/jobman_plugin/classes.hpp"

extern "C" const vorn::Module* jobman_plugin_getmodule() {
    static const vorn::Module module{"jobman_plugin",
                                     {class_etadmin, class_etbc, class_etcolmeas, class_etimpress, class_etjob}};
    return &module;
}
