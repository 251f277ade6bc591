#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/lists/list_clients.hpp"
#include "plugins/vistral_plugin/lists/list_words.hpp"

#include <array>
#include <cmath>

namespace {

using namespace vistral::list_words;

/// Serves two consecutive windows of one list: A its first `RangeA` elements, B the `RangeB` elements after them.
/// Changes asked of a window are passed on to the input list, which announces them back.
class listsplit : public vorn::applobjct {
    // clang-format off
    enum State { stIni, stFault, stReady, stWaitRegister, stOperational, stWaitCmd, stWaitResponseA, stWaitResponseB,
                 stListChange };
    // clang-format on
    enum Event { evListRsp, evListChg, evCmdA, evCmdB };

    /// One of the two served windows.
    struct Window {
        const char* name;
        ListClients clients;
        Mrcrd list = idxValList();
        cltpctxt requester;
    };

    std::array<Window, 2> windows{Window{"ListOutA"}, Window{"ListOutB"}};
    Port<ilistdata::Server> ListOutA{this, "ListOutA", serving(0), required};
    Port<ilistdata::Server> ListOutB{this, "ListOutB", serving(1), required};
    Port<ilistdata::Client> ListIn{
        this,
        "ListIn",
        required,
        {.cbRespond = on(&listsplit::ListIn_cbRespond), .cbListChange = on(&listsplit::ListIn_cbListChange)}};
    Attr<vorn::Dpnt> RangeA{this, "RangeA"}; // first and last element number; only the length counts
    Attr<vorn::Dpnt> RangeB{this, "RangeB"};

    Mrcrd mirror = idxValList();
    Mrcrd working = idxValList();
    std::int32_t sizeA = 0;
    std::int32_t sizeB = 0;
    std::int32_t code = 0;
    Out<std::int32_t> passedIdx; ///< the requester's key, while a passed-on insert is under way
    bool changePending = false;  ///< the input changed while a passed-on request was under way
    std::int32_t scratchIdx = 0;

    std::int32_t count() const { return std::int32_t(working.size()); }
    std::int32_t first(std::size_t window) const { return window == 0 ? 0 : sizeA; }
    std::int32_t size(std::size_t window) const { return window == 0 ? sizeA : sizeB; }
    ilistdata::Server& port(std::size_t window) { return window == 0 ? ListOutA : ListOutB; }

    /// Whether the iterator stands on an element of the window, as its iterator requests judge it.
    bool inWindow(std::size_t window, std::int32_t iterator) const {
        if (window == 0)
            return count() != 0 && sizeA != 0 && iterator >= 0 && iterator < std::min(count(), sizeA);
        return iterator >= 0 && iterator < count() && count() > sizeA;
    }

    ilistdata::Server::Handlers serving(std::size_t window) {
        return {
            .attachackn = [this, window](const cltpctxt& client) { windows[window].clients.attach(client); },
            .detach = [this, window](const cltpctxt& client) { windows[window].clients.detach(client); },
            .register_ = [this, window](const cltpctxt& client,
                                        const vorn::Buffer<Mrcrd>& list) { output_register(window, client, list); },
            .unregister =
                [this, window](const cltpctxt& client) {
                    client.respond(windows[window].clients.of(client).unregister());
                    diagn(".%s_unregister() \n", windows[window].name);
                },
            .list_store = [this, window](const cltpctxt& client,
                                         const Mrcrd& values) { output_list_store(window, client, values); },
            .list_insert = [this,
                            window](const cltpctxt& client, const Out<std::int32_t>& idx,
                                    std::int32_t value) { output_list_insert(window, client, idx, value, false); },
            .list_insert_last = [this,
                                 window](const cltpctxt& client, const Out<std::int32_t>& idx,
                                         std::int32_t value) { output_list_insert(window, client, idx, value, true); },
            .list_erase =
                [this, window](const cltpctxt& client, std::int32_t idx) {
                    diagn(".%s_list_erase() %d \n", windows[window].name, idx);
                    all_it_zero(window);
                    passOn(window, client, ListIn.list_erase(idx));
                },
            .list_clear = [this, window](const cltpctxt& client) { output_list_store(window, client, idxValList()); },
            .value_erase =
                [this, window](const cltpctxt& client, std::int32_t value) {
                    diagn(".%s_value_erase() %d \n", windows[window].name, value);
                    all_it_zero(window);
                    passOn(window, client, ListIn.value_erase(value));
                },
            .iter_first = [this, window](const cltpctxt& client,
                                         const Out<bool>& valid) { output_iter(window, client, valid, Step::first); },
            .iter_next = [this, window](const cltpctxt& client,
                                        const Out<bool>& valid) { output_iter(window, client, valid, Step::next); },
            .iter_last = [this, window](const cltpctxt& client,
                                        const Out<bool>& valid) { output_iter(window, client, valid, Step::last); },
            .iter_get = [this, window](const cltpctxt& client, const Out<std::int32_t>& idx,
                                       const Out<std::int32_t>& value) { output_iter_get(window, client, idx, value); },
            .iter_insert = [this, window](const cltpctxt& client,
                                          std::int32_t value) { output_iter_change(window, client, value, true); },
            .iter_erase = [this, window](const cltpctxt& client) { output_iter_change(window, client, 0, false); },
        };
    }

    void output_register(std::size_t window, const cltpctxt& client, const vorn::Buffer<Mrcrd>& list) {
        diagn(".%s_register()\n", windows[window].name);
        if (windows[window].clients.of(client).register_(list) < 0)
            return client.respond(-1);
        windows[window].clients.fill(client, windows[window].list);
        client.respond(0);
    }

    enum class Step { first, next, last };

    void output_iter(std::size_t window, const cltpctxt& client, const Out<bool>& valid, Step step) {
        listmanclt& record = windows[window].clients.of(client);
        const std::int32_t begin = first(window);
        const std::int32_t end = std::min(count(), begin + size(window)); // past the window's last element
        const bool any = window == 0 ? count() != 0 && sizeA != 0 : count() > sizeA && sizeB != 0;
        switch (step) {
        case Step::first:
            record.iterator = begin;
            *valid = any;
            break;
        case Step::next:
            ++record.iterator;
            *valid = record.iterator < count() && record.iterator < begin + size(window);
            break;
        case Step::last:
            // The window's own last element, not the input's.
            record.iterator = any && size(window) > 0 ? end - 1 : 0;
            *valid = any;
            break;
        }
        diagn(".%s_iter_%s() \n", windows[window].name,
              step == Step::first  ? "first"
              : step == Step::next ? "next"
                                   : "last");
        client.respond(0);
    }

    void output_iter_get(std::size_t window, const cltpctxt& client, const Out<std::int32_t>& idx,
                         const Out<std::int32_t>& value) {
        diagn(".%s_iter_get() \n", windows[window].name);
        const std::int32_t iterator = windows[window].clients.of(client).iterator;
        if (!inWindow(window, iterator))
            return client.respond(-1);
        *idx = working.get(iterator, Element::Idx);
        *value = working.get(iterator, Element::Value);
        client.respond(0);
    }

    void output_list_insert(std::size_t window, const cltpctxt& client, const Out<std::int32_t>& idx,
                            std::int32_t value, bool last) {
        diagn(last ? ".%s_list_insert_last() %d \n" : ".%s_list_insert() %d \n", windows[window].name, value);
        passedIdx = idx;
        if (last && window == 0 && count() > sizeA) {
            *passedIdx = working.get(sizeA, Element::Idx);
            return passOn(window, client, ListIn.list_insert(passedIdx, value));
        }
        passOn(window, client, last ? ListIn.list_insert_last(passedIdx, value) : ListIn.list_insert(passedIdx, value));
    }

    void output_list_store(std::size_t window, const cltpctxt& client, const Mrcrd& values) {
        diagn(".%s_list_store() \n", windows[window].name);
        listsplit_merge(window == 0 ? values : windows[0].list, window == 1 ? values : windows[1].list);
        all_it_zero(window);
        passOn(window, client, ListIn.list_store(working));
    }

    void output_iter_change(std::size_t window, const cltpctxt& client, std::int32_t value, bool insert) {
        const std::int32_t iterator = windows[window].clients.of(client).iterator;
        if (!inWindow(window, iterator))
            return client.respond(-1);
        const std::int32_t idx = working.get(iterator, Element::Idx);
        if (insert) {
            diagn(".%s_iter_insert() it=%d   Val=%d (idx=%d)\n", windows[window].name, iterator, value, idx);
            scratchIdx = idx;
            return passOn(window, client, ListIn.list_insert(&scratchIdx, value));
        }
        diagn(".listsplit_check_del_it  %d \n", iterator);
        windows[window].clients.moveIterators(iterator, -1);
        diagn(".%s_iter_erase()  it=%d \n", windows[window].name, iterator);
        passOn(window, client, ListIn.list_erase(idx));
    }

    /// A request that cannot be sent on is answered as a refused one.
    void passOn(std::size_t window, const cltpctxt& client, int sent) {
        if (sent < 0)
            return client.respond(-1);
        windows[window].requester = client;
        fsm_event(window == 0 ? evCmdA : evCmdB);
    }

    void all_it_zero(std::size_t window) {
        diagn(".listsplit_all_it_zero \n");
        windows[window].clients.setIterators(0);
    }

    void listsplit_merge(const Mrcrd& a, const Mrcrd& b) {
        diagn(".listsplit_merge \n");
        Mrcrd merged = idxValList();
        for (std::int32_t k = 0; k < sizeA + sizeB; ++k) {
            const Mrcrd& from = k < sizeA ? a : b;
            const std::size_t at = std::size_t(k < sizeA ? k : k - sizeA);
            const std::int32_t value = at < from.size() ? from.get(at, Element::Value) : -1;
            merged.append().set(Element::Idx, k).set(Element::Value, value);
            diagn(".listsplit_merge idx=%d  Value=%d\n", k, value);
        }
        working = std::move(merged);
    }

    Mrcrd split(std::size_t window) const {
        Mrcrd list = idxValList();
        const std::int32_t begin = first(window);
        for (std::int32_t k = begin; k < count() && k < begin + size(window); ++k) {
            list.append(working[std::size_t(k)]);
            diagn(window == 0 ? ".listsplit_splitA (%d) <- idx=%d  Value=%d\n"
                              : ".listsplit_splitB (%d) <- idx=%d  Value=%d\n",
                  k - begin, working.get(k, Element::Idx), working.get(k, Element::Value));
        }
        return list;
    }

    void ListIn_cbRespond(std::int16_t status) {
        code = status;
        diagn(".ListIn_cbRespond(): %d\n", status);
        fsm_event(evListRsp);
    }

    void ListIn_cbListChange() {
        diagn(".ListIn_cbListChange()\n");
        changePending = true;
        fsm_event(evListChg);
    }

    void attr_postupd() override {
        const auto differs = [](const vorn::Dpnt& a, const vorn::Dpnt& b) { return !vorn::nearlyEqual(a, b); };
        if (differs(*RangeA, RangeA.previous()) || differs(*RangeB, RangeB.previous()))
            rsc_change();
        sizeA = std::int32_t(std::trunc(RangeA->y - RangeA->x + 1));
        sizeB = std::int32_t(std::trunc(RangeB->y - RangeB->x + 1));
    }

    bool registered() const { return code >= 0; }
    bool pending() const { return changePending; }

    void enter_stWaitRegister() {
        diagn(".listsplit_enter_stWaitRegister() \n");
        if (ListIn.register_(&mirror) < 0) {
            code = -1;
            fsm_event(evListRsp);
        }
    }

    void leave_stWaitRegister() {
        diagn(".listsplit_leave_stWaitRegister() \n");
        working = mirror;
        windows[0].list = split(0);
        windows[1].list = split(1);
    }

    void enter_stOperational() {
        diagn(".listsplit_enter_stOperational() \n");
        working.clear();
        changePending = false;
        halt();
        svrp_open();
    }

    void leave_stOperational() {
        diagn(".listsplit_leave_stOperational() \n");
        ListIn.abort();
        svrp_close();
    }

    void respond(std::size_t window) {
        diagn(window == 0 ? ".listsplit_respondA  %d \n" : ".listsplit_respondB  %d \n", code);
        std::exchange(windows[window].requester, {}).respond(code);
        passedIdx = {};
        code = 0;
    }

    void enter_stListChange() {
        diagn(".listsplit_enter_stListChange() \n");
        changePending = false;
        working = mirror;
        for (std::size_t window = 0; window < windows.size(); ++window) {
            const Mrcrd fresh = split(window);
            const bool differs = fresh != windows[window].list;
            diagn(window == 0 ? ".listAdiv_listchg   %s\n" : ".listBdiv_listchg   %s\n", differs ? "YES" : "NO ");
            if (!differs)
                continue;
            windows[window].list = fresh;
            windows[window].clients.announce(fresh, port(window));
        }
        code = 0;
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = listsplit;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stFault,         top,           leaf, [](T& self) { self.diagn(".listsplit_enter_stFault()\n"); }},
            {stReady,         top,           initial(stWaitRegister),
                              [](T& self) { self.diagn(".listsplit_enter_stReady()\n"); }},
            {stWaitRegister,  stReady,       leaf, &T::enter_stWaitRegister, &T::leave_stWaitRegister},
            {stOperational,   stReady,       initial(stWaitCmd), &T::enter_stOperational, &T::leave_stOperational},
            {stWaitCmd,       stOperational, leaf,
                              [](T& self) { self.diagn(".listsplit_enter_stWaitCmd() \n"); self.run(); }, &T::halt},
            {stWaitResponseA, stOperational},
            {stWaitResponseB, stOperational},
            {stListChange,    stOperational, leaf, &T::enter_stListChange},
        };
        static constexpr auto transitions = join(resourceRows<T, State>({.fault = stFault, .ready = stReady}), rowsOf<Transition<T, State>>({
            {stFault,         evRscChange, stReady,         when(&T::rsc_check)},
            {stWaitRegister,  evListRsp,   stOperational,   when(&T::registered)},
            {stWaitRegister,  evListRsp,   stFault},
            {stOperational,   evRscChange, stOperational},
            {stWaitCmd,       evCmdA,      stWaitResponseA},
            {stWaitCmd,       evCmdB,      stWaitResponseB},
            {stWaitCmd,       evListChg,   stListChange},
            {stWaitCmd,       evTrans,     stListChange,    when(&T::pending)},
            {stWaitResponseA, evListRsp,   stWaitCmd,       then([](T& self) { self.respond(0); })},
            {stWaitResponseB, evListRsp,   stWaitCmd,       then([](T& self) { self.respond(1); })},
            {stListChange,    evTrans,     stWaitCmd},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_listsplit = vorn::applclass<listsplit>("listsplit");
