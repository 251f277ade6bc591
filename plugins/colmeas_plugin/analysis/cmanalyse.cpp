#include "ifaces/colmeas_ifc/icmanalyse.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/colmeas_plugin/analysis/field_colours.hpp"
#include "plugins/colmeas_plugin/classes.hpp"

namespace {

using vorn::cltpctxt;
using vorn::Mrcrd;

/// Measures the colour of measuring fields in a set of pictures: per field the mean RGB of its area, optionally only
/// over the pictures that agree best with the others, as sRGB and L*a*b*. A `compute` is answered at once, with
/// one result row per field.
class cmanalyse : public vorn::applobjct {
    enum State { stIni, stRscFault, stRscReady, stOperational, stIdle };

    Port<icmanalyse::Server> spAnalyse{this, "spAnalyse", {.compute = on(&cmanalyse::spAnalyse_compute)}};
    Attr<bool> MedianFiltOn{this, "MedianFiltOn", {.init = false}};
    Attr<vorn::Str> MedianFiltTyp{this, "MedianFiltTyp"}; ///< "half" or "full"

    void spAnalyse_compute(const cltpctxt& client, const Mrcrd& images, const Mrcrd& fields,
                           const vorn::Out<Mrcrd>& result) {
        diagn(".spAnalyse_compute(): image:%i Field:%i MedionOn:%i\n", int(images.size()), int(fields.size()),
              int(*MedianFiltOn));
        Mrcrd rows =
            colmeas::measureFields(images, fields, colmeas::pictureChoice(*MedianFiltOn, *MedianFiltTyp), this);
        if (result.wanted())
            *result = std::move(rows);
        client.respond(0);
    }

    void enter_stRscReady() { diagn(".cmanalyse_enter_stRscReady\n"); }
    void leave_stRscReady() { diagn(".cmanalyse_leave_stRscReady\n"); }
    void enter_stOperational() {
        diagn(".cmanalyse_enter_stOperational\n");
        svrp_open();
    }
    void leave_stOperational() {
        diagn(".cmanalyse_leave_stOperational\n");
        svrp_close();
    }
    void enter_stIdle() {
        diagn(".cmanalyse_enter_stIdle\n");
        run();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = cmanalyse;
        using S = StateRow<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stOperational, .entry = &T::enter_stRscReady, .exit = &T::leave_stRscReady}), rowsOf<S>({
            {stOperational, stRscReady,    initial(stIdle),        &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,                   &T::enter_stIdle,        &T::halt},
        }));
        static constexpr auto transitions = resourceRows<T, State>();
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_cmanalyse = vorn::applclass<cmanalyse>("cmanalyse");
