#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/interfaces/istrin.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/common/canopen/prelude.hpp"

namespace {

using vorn::Field;
using vorn::Mrcrd;
using vorn::Str;

namespace PrintPu {
constexpr Field<Str> PfId{"PfId"};
constexpr Field<Str> ProdSide{"ProdSide"};
constexpr Field<Str> PuId{"PuId"};
} // namespace PrintPu

namespace PrintPf {
constexpr Field<Str> PiId{"PiId"};
constexpr Field<Str> PgId{"PgId"};
constexpr Field<Str> PfId{"PfId"};
} // namespace PrintPf

/// One character of a print-unit state string ("0", "1" or "u") as a digital input, inverted with `Inv`. With `Ini`
/// an input that reads 0 is active for a print unit that the job does not use, and for the `KeyUnit`.
class strdigin : public vorn::applobjct {
    enum State { stCheckStateDef };

    Port<istrin::Client> scpStates{this, "scpStates", required, {.cbValue = on(&strdigin::scpStates_cbValue)}};
    Attr<int16_t> BitPos{this, "BitPos", {.init = 0, .min = 0, .max = 63}, restarts};
    Attr<bool> Inv{this, "Inv", restarts};
    Attr<bool> Ini{this, "Ini"};
    Attr<Str> PuId{this, "PuId", restarts};
    Attr<Str> KeyUnit{this, "KeyUnit", restarts};
    Attr<Mrcrd> PrintPuCfg{
        this, "PrintPuCfg", {.columns = {PrintPu::PfId, PrintPu::ProdSide, PrintPu::PuId}}, restarts};
    Attr<Mrcrd> PrintPfCfg{this, "PrintPfCfg", {.columns = {PrintPf::PiId, PrintPf::PgId, PrintPf::PfId}}, restarts};
    Port<idigin::Server> spDigIn{this, "spDigIn", {.getState = on(&strdigin::spDigIn_getState)}};

    Str states;
    bool state = false;

    bool spDigIn_getState() const {
        diagn(".spDigIn_getState = %d\n", state);
        return state;
    }

    void read() { states = scpStates.getValue().value_or(""); }

    /// The character at `BitPos`, when it is "0" or "1".
    std::optional<bool> character() const {
        if (static_cast<std::size_t>(*BitPos) >= states.size())
            return std::nullopt;
        const char c = states[*BitPos];
        if (c != '0' && c != '1')
            return std::nullopt;
        return (c == '1') != *Inv;
    }

    /// Makes an input that reads 0 active for a print unit that the job does not use, or for the key unit.
    void initState() {
        if (!*Ini || state)
            return;
        const std::size_t unit = PrintPuCfg->find(PrintPu::PuId, *PuId);
        if (unit >= PrintPuCfg->size()) {
            diagn(".strdigin_init_State() PuId:%s not in use. active is set.\n", *PuId);
            state = true;
        } else {
            if (PrintPfCfg->find(PrintPf::PfId, PrintPuCfg->get(unit, PrintPu::PfId)) >= PrintPfCfg->size()) {
                diagn(".strdigin_init_State()2 PuId:%s not in use. active is set.\n", *PuId);
                state = true;
            }
            if (*PuId == *KeyUnit) {
                diagn(".strdigin_init_State() KeyUnit PuId:%s is set active.\n", *PuId);
                state = true;
            }
        }
    }

    bool isStateDefInStr() const { return character().has_value(); }

    void setStateFromStr() {
        state = *character();
        initState();
    }

    void scpStates_cbValue(const Str&) {
        read();
        if (const std::optional<bool> now = character()) {
            const bool was = state;
            state = *now;
            initState();
            if (state != was)
                spDigIn.cbState();
        }
        diagn(".scpStates_cbValue() - end: state = %d BitPos = %d states = %s\n", state, *BitPos, states);
    }

    void enter_stOperational() {
        diagn(".strdigin_enter_stOperational(): state = %d BitPos = %d states = %s\n", state, *BitPos, states);
        spDigIn.open();
    }

    void leave_stOperational() {
        diagn(".strdigin_leave_stOperational\n");
        spDigIn.close();
        states.clear();
        state = false;
    }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = strdigin;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.first = stCheckStateDef}), rowsOf<S>({
            {stCheckStateDef, stRscReady, leaf, &T::read},
            {stOperational,   stRscReady, leaf, &T::enter_stOperational, &T::leave_stOperational},
        }));
        static constexpr auto transitions = join(resourceRows<T, States<State>>(), rowsOf<R>({
            {stCheckStateDef, evTrans,     stOperational, when(&T::isStateDefInStr), then(&T::setStateFromStr)},
            {stCheckStateDef, evTrans,     stOperational, then(&T::initState)},
            {stCheckStateDef, evRscChange, stCheckStateDef},
            {stOperational,   evRscChange, stCheckStateDef},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_strdigin = vorn::applclass<strdigin>("strdigin");
