#include "plugins/service_plugin/classes.hpp"

extern "C" const vorn::Module* service_plugin_getmodule() {
    static const vorn::Module module{
        "service_plugin", {class_servicemachine,   class_servicemain,     class_serviceman,     class_servicezel,
                           class_servicezelmarker, class_servicequick,    class_testimage,      class_serviceregister,
                           class_servicesc,        class_servicemotor,    class_servicedov,     class_servicebc,
                           class_servicecm,        class_serviceai,       class_servicetrigger, class_serviceamrcamdist,
                           class_serviceregfield,  class_servicetraverse, class_servicedovset,  class_servicevideo}};
    return &module;
}
