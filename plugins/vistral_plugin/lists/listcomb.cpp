#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/lists/list_clients.hpp"
#include "plugins/vistral_plugin/lists/list_server.hpp"
#include "plugins/vistral_plugin/lists/list_words.hpp"

#include <array>

namespace {

using namespace vistral::list_words;

/// A handler that refuses the request: the combined list is not changed through it.
auto refusing(const vorn::applobjct* owner, const char* trace) {
    return [owner, trace](const cltpctxt& client, const auto&...) {
        owner->diagn(trace);
        client.respond(-1);
    };
}

/// Serves the lists of up to three list servers as one read-only list: those that `PortSelect` names, appended in the
/// order A, B, C, or interleaved with `MergeList` when all three take part. Elements are numbered from 1.
class listcomb : public ListServer<listcomb> {
    friend ListServer<listcomb>;

    // clang-format off
    enum State {
        stIni, stRscFault, stRscReady, stOperational, stWaitRegisterA, stWaitRegisterB, stWaitRegisterC, stCheckString,
        stCombList, stIdle, stListRegister
    };
    // clang-format on
    enum Event { evRegister, evListRsp, evListChange };

    /// One of the lists that are combined.
    struct Input {
        Mrcrd mirror = idxValList(); ///< registered with the input's server
        Mrcrd copy = idxValList();
        bool selected = false;
    };

    Port<ilistdata::Server> ListPort{
        this,
        "ListPort",
        {.attachackn = [this](const cltpctxt& client) { clients.attach(client); },
         .detach = [this](const cltpctxt& client) { clients.detach(client); },
         .register_ = on(&listcomb::ListPort_register),
         .unregister = on(&listcomb::ListPort_unregister),
         .list_store = refusing(this, ".ListPort_list_store() not implemented!!!\n"),
         .list_insert = refusing(this, ".ListPort_list_insert() not implemented!!!\n"),
         .list_insert_last = refusing(this, ".ListPort_list_insert_last() not implemented!!!\n"),
         .list_erase = refusing(this, ".ListPort_list_erase() not implemented!!!\n"),
         .list_clear = refusing(this, ".ListPort_list_clear()\n"),
         .value_erase = refusing(this, ".ListPort_value_erase() not implemented!!!\n"),
         .iter_first = on(&listcomb::ListPort_iter_first),
         .iter_next = on(&listcomb::ListPort_iter_next),
         .iter_last = on(&listcomb::ListPort_iter_last),
         .iter_get = on(&listcomb::ListPort_iter_get),
         .iter_insert = refusing(this, ".ListPort_iter_insert()\n"),
         .iter_erase = refusing(this, ".ListPort_iter_erase()\n")},
        required};
    Port<ilistdata::Client> ListInA{this, "ListInA", required, inputHandlers(0, "A")};
    Port<ilistdata::Client> ListInB{this, "ListInB", required, inputHandlers(1, "B")};
    Port<ilistdata::Client> ListInC{this, "ListInC", required, inputHandlers(2, "C")};
    Attr<Str> PortNameA{this, "PortNameA", required | restarts};
    Attr<Str> PortNameB{this, "PortNameB", required | restarts};
    Attr<Str> PortNameC{this, "PortNameC", required | restarts};
    Attr<Str> PortSelect{this, "PortSelect"}; // a list of names, in the text form of a string list
    Attr<bool> MergeList{this, "MergeList"};

    const Mrcrd& served() const { return combined; }
    std::array<Input, 3> inputs;
    Mrcrd combined = idxValList();
    std::int32_t previousCount = 0;
    bool changePending = false;
    cltpctxt requester;
    std::int16_t code = 0;

    ilistdata::Client::Handlers inputHandlers(std::size_t index, const char* name) {
        return {.cbRespond =
                    [this, index, name](std::int16_t status) {
                        code = status;
                        diagn(".ListIn%s_cbRespond(): %d\n", name, status);
                        inputs[index].copy = inputs[index].mirror;
                        fsm_event(evListRsp);
                    },
                .cbListChange =
                    [this, index, name] {
                        diagn(".ListIn%s_cbListChange()\n", name);
                        inputs[index].copy = inputs[index].mirror;
                        changePending = true;
                        fsm_event(evListChange);
                    }};
    }

    void ListPort_register(const cltpctxt& client, const vorn::Buffer<Mrcrd>& mirror) {
        if (!registers(client, mirror))
            return;
        requester = client;
        fsm_event(evRegister);
    }

    void attr_postupd() override {
        if (PortSelect.changed() || MergeList.changed()) {
            changePending = true;
            fsm_event(evListChange);
        }
    }

    bool registered() const { return code >= 0; }
    bool pending() const { return changePending; }

    void enter_stOperational() {
        diagn(".listcomb_enter_stOperational()\n");
        for (Input& input : inputs)
            input.copy.clear();
        halt();
        svrp_open();
    }

    void leave_stOperational() {
        diagn(".listcomb_leave_stOperational()\n");
        ListInA.abort();
        ListInB.abort();
        ListInC.abort();
        svrp_close();
    }

    void enter_stWaitRegisterA() {
        diagn(".listcomb_enter_stWaitRegisterA()\n");
        registerInput(ListInA, inputs[0]);
    }
    void enter_stWaitRegisterB() {
        diagn(".listcomb_enter_stWaitRegisterB()\n");
        registerInput(ListInB, inputs[1]);
    }
    void enter_stWaitRegisterC() {
        diagn(".listcomb_enter_stWaitRegisterC()\n");
        registerInput(ListInC, inputs[2]);
    }

    void registerInput(ilistdata::Client& port, Input& input) {
        if (port.register_(&input.mirror) < 0) {
            code = -1;
            fsm_event(evListRsp);
        }
    }

    void enter_stCheckString() {
        diagn(".listcomb_enter_stCheckString() %s\n", *PortSelect);
        changePending = false;
        for (Input& input : inputs)
            input.selected = false;
        const vorn::Mstr names = vorn::fromText<vorn::Mstr>(*PortSelect).value_or(vorn::Mstr{});
        const std::array<const Attr<Str>*, 3> portNames{&PortNameA, &PortNameB, &PortNameC};
        for (const Str& name : names) {
            for (std::size_t index = 0; index < inputs.size(); ++index) {
                if (name == **portNames[index]) {
                    inputs[index].selected = true;
                    diagn(".->selected List %s\n", Str(1, char('A' + index)));
                    break;
                }
            }
        }
    }

    void enter_stCombList() {
        Mrcrd list = idxValList();
        const auto add = [&](std::size_t from, std::int32_t value) {
            const auto idx = std::int32_t(list.size() + 1);
            list.append().set(Element::Idx, idx).set(Element::Value, value);
            diagn(".listcomb_combine() %s idx=%d  val=%d\n", Str(1, char('A' + from)), idx, value);
        };
        const bool all = std::ranges::all_of(inputs, &Input::selected);
        if (*MergeList && all) {
            diagn(".listcomb_combine() merge ListA and ListB\n");
            for (std::size_t k = 0; std::ranges::any_of(inputs, [&](const Input& in) { return k < in.copy.size(); });
                 ++k)
                for (std::size_t from = 0; from < inputs.size(); ++from)
                    if (k < inputs[from].copy.size())
                        add(from, inputs[from].copy.get(k, Element::Value));
        } else {
            for (std::size_t from = 0; from < inputs.size(); ++from) {
                if (!inputs[from].selected)
                    continue;
                diagn(".listcomb_combine() List %s\n", Str(1, char('A' + from)));
                for (const auto element : inputs[from].copy)
                    add(from, element[Element::Value]);
            }
        }
        const auto count = std::int32_t(list.size());
        diagn(".listcomb_enter_stCombList() size_old=%d size_new=%d\n", previousCount, count);
        if (count < previousCount) {
            diagn(".listcomb_check_max_it  %d\n", count - 1);
            for (auto& [client, record] : clients)
                if (record.iterator >= count)
                    record.iterator = count - 1;
        }
        previousCount = count;
        combined = std::move(list);
    }

    void listcomb_listchg() {
        diagn(".listcomb_listchg\n");
        clients.announce(combined, ListPort);
        code = 0;
    }

    void enter_stListRegister() {
        diagn(".listcomb_enter_stListRegister()\n");
        clients.fill(requester, combined);
    }

    void listcomb_respond() {
        diagn(".listcomb_respond(): %d\n", 0);
        std::exchange(requester, {}).respond(0);
        code = 0;
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = listcomb;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stRscFault,      top,           leaf, [](T& self) { self.diagn(".listcomb_enter_stRscFault()\n"); }},
            {stRscReady,      top,           initial(stOperational),
                              [](T& self) { self.diagn(".listcomb_enter_stRscReady()\n"); }},
            {stOperational,   stRscReady,    initial(stWaitRegisterA), &T::enter_stOperational, &T::leave_stOperational},
            {stWaitRegisterA, stOperational, leaf, &T::enter_stWaitRegisterA},
            {stWaitRegisterB, stOperational, leaf, &T::enter_stWaitRegisterB},
            {stWaitRegisterC, stOperational, leaf, &T::enter_stWaitRegisterC},
            {stCheckString,   stOperational, leaf, &T::enter_stCheckString},
            {stCombList,      stOperational, leaf, &T::enter_stCombList},
            {stIdle,          stOperational, leaf, [](T& self) { self.diagn(".listcomb_enter_stIdle()\n"); self.run(); },
                              &T::halt},
            {stListRegister,  stOperational, leaf, &T::enter_stListRegister},
        };
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stRscFault,      evRscChange,  stRscReady,      when(&T::rsc_check)},
            {stOperational,   evRscChange,  stOperational},
            {stWaitRegisterA, evListRsp,    stWaitRegisterB, when(&T::registered)},
            {stWaitRegisterA, evListRsp,    stRscFault},
            {stWaitRegisterB, evListRsp,    stWaitRegisterC, when(&T::registered)},
            {stWaitRegisterB, evListRsp,    stRscFault},
            {stWaitRegisterC, evListRsp,    stCheckString,   when(&T::registered)},
            {stWaitRegisterC, evListRsp,    stRscFault},
            {stCheckString,   evTrans,      stCombList},
            {stCombList,      evTrans,      stIdle,          then(&T::listcomb_listchg)},
            {stIdle,          evRegister,   stListRegister},
            {stIdle,          evListChange, stCheckString},
            {stIdle,          evTrans,      stCheckString,   when(&T::pending)},
            {stListRegister,  evTrans,      stIdle,          then(&T::listcomb_respond)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_listcomb = vorn::applclass<listcomb>("listcomb");
