/*
 * Pins down which interfaces the modules offer to other processes, and which print unit function
 * names are recognised. remoteInterfaces collects the names flagged `remote` from the modules it
 * is given, and two tests compare them with fixed lists. ElementsAre checks order and number too,
 * so a remote interface that is added, dropped or moved fails the test until the list follows.
 */
#include "ifaces/barcode_ifc/barcode_ifc.hpp"
#include "ifaces/candrv_ifc/candrv_ifc.hpp"
#include "ifaces/cfgman_ifc/cfgman_ifc.hpp"
#include "ifaces/cicontrol_ifc/cicontrol_ifc.hpp"
#include "ifaces/cicontrol_ifc/ciufct.hpp"
#include "ifaces/colmeas_ifc/colmeas_ifc.hpp"
#include "ifaces/copman_ifc/copman_ifc.hpp"
#include "ifaces/dataman_ifc/dataman_ifc.hpp"
#include "ifaces/dov_ifc/dov_ifc.hpp"
#include "ifaces/dtfman_ifc/dtfman_ifc.hpp"
#include "ifaces/jobman_ifc/jobman_ifc.hpp"
#include "ifaces/machine_ifc/machine_ifc.hpp"
#include "ifaces/pmmeas_ifc/pmmeas_ifc.hpp"
#include "ifaces/protocol_ifc/protocol_ifc.hpp"
#include "ifaces/trigger_ifc/trigger_ifc.hpp"
#include "ifaces/vistral_ifc/vistral_ifc.hpp"
#include "ifaces/zel_ifc/zel_ifc.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;

// Keeps the order of the modules and, within each, of its interface table. The result holds views,
// not copies, so the names must outlive it.
std::vector<std::string_view> remoteInterfaces(std::initializer_list<const vorn::InterfaceModule*> modules) {
    std::vector<std::string_view> names;
    for (const vorn::InterfaceModule* module : modules)
        for (const vorn::Interface* interface : module->interfaces)
            if (interface->remote)
                names.push_back(interface->name);
    return names;
}

TEST(Modules, TheCoreOffersAllItsInterfacesToOtherProcesses) {
    EXPECT_THAT(remoteInterfaces({zel_ifc_getmodule()}),
                ElementsAre("ialgctrl", "ialgsync", "iccmsens", "iipmbuffer", "iipmenable", "iipminspect", "iipmmask",
                            "iipmresult", "iipmstrategy", "izelctrl", "izelformat", "izelinspect", "izelresult",
                            "izelsenspara", "izelmarkctrl"));
}

TEST(Modules, ThePluginsOfferOnlyTheseToOtherProcesses) {
    // A module whose interfaces all lack the flag adds nothing, and the list does not show which
    // module a name came from.
    EXPECT_THAT(remoteInterfaces({vistral_ifc_getmodule(), machine_ifc_getmodule(), jobman_ifc_getmodule(),
                                  dataman_ifc_getmodule(), candrv_ifc_getmodule(), trigger_ifc_getmodule(),
                                  cfgman_ifc_getmodule(), colmeas_ifc_getmodule(), pmmeas_ifc_getmodule(),
                                  protocol_ifc_getmodule(), barcode_ifc_getmodule(), copman_ifc_getmodule(),
                                  dtfman_ifc_getmodule(), dov_ifc_getmodule(), cicontrol_ifc_getmodule()}),
                ElementsAre("ibalance", "icalibrate", "icamparam", "iimgcpt", "iimgview", "iposcoord", "iposstore",
                            "isyncmode", "iwebdrive", "idatabase", "icistate", "iencoder", "ilinecam", "itrgsync",
                            "itrgdelay", "icfgctrl", "iprotocol2", "icopinsp", "idtfctrl", "iregadjst"));
}

TEST(PrintUnitFunctions, AreKnownOnlyByTheirExactNames) {
    struct Case {
        const char* name;
        int impression, registerIndex;
    };
    // Naming `Case` in the first entry gives the braced list its element type. The two lookups
    // know different names: `ciuSPos` is register index 0 but no impression, hence -1 there. The
    // last three entries, wrong case, a known name with a suffix and the empty name, must give -1
    // from both.
    for (const Case& given : {Case{"ciuImp", 0, -1},
                              {"ciuSPos", -1, 0},
                              {"ciuLPos", -1, 1},
                              {"ciuSDef", -1, 2},
                              {"ciuLDef", -1, 3},
                              {"ciuimp", -1, -1},
                              {"ciuSPosAdj", -1, -1},
                              {"", -1, -1}}) {
        EXPECT_EQ(ciufct_impfct(given.name), given.impression) << given.name;
        EXPECT_EQ(ciufct_regfct(given.name), given.registerIndex) << given.name;
    }
}

} // namespace
