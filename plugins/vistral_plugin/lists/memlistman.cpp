#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/lists/list_clients.hpp"
#include "plugins/vistral_plugin/lists/list_server.hpp"
#include "plugins/vistral_plugin/lists/list_words.hpp"

namespace {

using namespace vistral::list_words;

/// Serves one ordered list in memory, for one job: it is emptied whenever the object becomes operational again, as
/// when `JobDataBase` changes. Inserts and erases keep every client's iterator on its element.
class memlistman : public ListServer<memlistman> {
    friend ListServer<memlistman>;

    enum State { stIni, stRscFault, stRscReady, stOperational, stIdle };
    enum Event { evChange };

    Port<ilistdata::Server> ListPort{this,
                                     "ListPort",
                                     {.attachackn = on(&memlistman::ListPort_attachreq),
                                      .detach = [this](const cltpctxt& client) { clients.detach(client); },
                                      .register_ = on(&memlistman::ListPort_register),
                                      .unregister = on(&memlistman::ListPort_unregister),
                                      .list_store = on(&memlistman::ListPort_list_store),
                                      .list_insert = on(&memlistman::ListPort_list_insert),
                                      .list_insert_last = on(&memlistman::ListPort_list_insert_last),
                                      .list_erase = on(&memlistman::ListPort_list_erase),
                                      .list_clear = on(&memlistman::ListPort_list_clear),
                                      .value_erase = on(&memlistman::ListPort_value_erase),
                                      .iter_first = on(&memlistman::ListPort_iter_first),
                                      .iter_next = on(&memlistman::ListPort_iter_next),
                                      .iter_last = on(&memlistman::ListPort_iter_last),
                                      .iter_get = on(&memlistman::ListPort_iter_get),
                                      .iter_insert = on(&memlistman::ListPort_iter_insert),
                                      .iter_erase = on(&memlistman::ListPort_iter_erase)},
                                     required};
    Attr<Str> JobDataBase{this, "JobDataBase", required | restarts}; // only its changes count

    const Mrcrd& served() const { return m_listrcrd; }
    Mrcrd m_listrcrd = idxValList();
    std::int32_t IdxMax = 0;

    std::int32_t count() const { return std::int32_t(m_listrcrd.size()); }

    void ListPort_attachreq(const cltpctxt& client) {
        diagn(".ListPort_attachreq()\n");
        clients.attach(client);
    }

    void ListPort_register(const cltpctxt& client, const vorn::Buffer<Mrcrd>& mirror) {
        if (!registers(client, mirror))
            return;
        clients.fill(client, m_listrcrd);
        client.respond(0);
    }

    void ListPort_list_store(const cltpctxt& client, const Mrcrd& values) {
        diagn(".ListPort_list_store()\n");
        Mrcrd list = idxValList();
        for (const std::int32_t value : values.column(Element::Value))
            list.append().set(Element::Value, value);
        for (std::size_t position = 0; position < list.size(); ++position)
            list.set(position, Element::Idx, std::int32_t(position + 1));
        m_listrcrd = std::move(list);
        iter_zero();
        memlistman_calc_idxmax();
        finish(client);
    }

    void ListPort_list_insert(const cltpctxt& client, const Out<std::int32_t>& idx, std::int32_t value) {
        const std::int32_t wanted = idx.peek();
        diagn(".ListPort_list_insert() Idx=%d Val=%d newIdx=%d\n", wanted, value, IdxMax + 1);
        const std::size_t position = m_listrcrd.find(Element::Idx, wanted);
        if (position >= m_listrcrd.size() || !memlistman_insert(position, value))
            return client.respond(-1);
        *idx = IdxMax;
        finish(client);
    }

    void ListPort_list_insert_last(const cltpctxt& client, const Out<std::int32_t>& idx, std::int32_t value) {
        diagn(".ListPort_list_insert_last() Val=%d\n", value);
        m_listrcrd.append().set(Element::Idx, ++IdxMax).set(Element::Value, value);
        *idx = IdxMax;
        finish(client);
    }

    void ListPort_list_erase(const cltpctxt& client, std::int32_t idx) {
        diagn(".ListPort_list_erase() Idx=%d\n", idx);
        const std::size_t position = m_listrcrd.find(Element::Idx, idx);
        if (!memlistman_erase(position))
            return client.respond(-1);
        finish(client);
    }

    void ListPort_list_clear(const cltpctxt& client) {
        diagn(".ListPort_list_clear()\n");
        m_listrcrd.clear();
        iter_zero();
        memlistman_calc_idxmax();
        finish(client);
    }

    void ListPort_value_erase(const cltpctxt& client, std::int32_t value) {
        diagn(".ListPort_value_erase() %d\n", value);
        Mrcrd kept = idxValList();
        std::optional<std::int32_t> lastErased;
        for (std::size_t i = 0; i < m_listrcrd.size(); ++i) {
            const auto element = m_listrcrd[i];
            if (element[Element::Value] != value) {
                kept.append(element);
                continue;
            }
            lastErased = element[Element::Idx];
            diagn(".memlistman_iter_del(%d)\n", i);
            clients.moveIterators(std::int32_t(i), -1);
        }
        if (!lastErased)
            return client.respond(0);
        m_listrcrd = std::move(kept);
        if (*lastErased == IdxMax)
            memlistman_calc_idxmax();
        finish(client);
    }

    void ListPort_iter_insert(const cltpctxt& client, std::int32_t value) {
        diagn(".ListPort_iter_insert()\n");
        const std::int32_t position = clients.of(client).iterator;
        if (position < 0 || !memlistman_insert(std::size_t(position), value))
            return client.respond(-1);
        finish(client);
    }

    void ListPort_iter_erase(const cltpctxt& client) {
        diagn(".ListPort_iter_erase() \n");
        const std::int32_t position = clients.of(client).iterator;
        if (position < 0 || !memlistman_erase(std::size_t(position)))
            return client.respond(-1);
        finish(client);
    }

    bool memlistman_insert(std::size_t position, std::int32_t value) {
        if (position > m_listrcrd.size())
            return false;
        m_listrcrd.insert(position).set(Element::Idx, ++IdxMax).set(Element::Value, value);
        diagn(".memlistman_iter_ins(%d)\n", position);
        clients.moveIterators(std::int32_t(position), 1);
        return true;
    }

    bool memlistman_erase(std::size_t position) {
        if (position >= m_listrcrd.size())
            return false;
        const std::int32_t erased = m_listrcrd.get(position, Element::Idx);
        m_listrcrd.erase(position);
        diagn(".memlistman_iter_del(%d)\n", position);
        clients.moveIterators(std::int32_t(position), -1);
        if (erased == IdxMax)
            memlistman_calc_idxmax();
        return true;
    }

    /// Answers the requester first; every mirror holds the new list when its callback arrives.
    void finish(const cltpctxt& client) {
        client.respond(0);
        memlistman_listchange();
        fsm_event(evChange);
    }

    void memlistman_listchange() {
        diagn(".memlistman_listchange()\n");
        clients.announce(m_listrcrd, ListPort);
    }

    void memlistman_calc_idxmax() {
        IdxMax = 0;
        for (const auto element : m_listrcrd)
            IdxMax = std::max(IdxMax, element[Element::Idx]);
        diagn(".memlistman_calc_idxmax(): IdxMax=%d\n", IdxMax);
    }

    void iter_zero() {
        diagn(".memlistman_iter_zero()\n");
        clients.setIterators(0);
    }

    void memlistman_print_list() {
        for (const auto element : m_listrcrd)
            diagn(".->m_listrcrd[%ld]=%ld\n", element[Element::Idx], element[Element::Value]);
    }

    void enter_stRscReady() { diagn(".memlistman_enter_stRscReady()\n"); }

    void enter_stOperational() {
        diagn(".memlistman_enter_stOperational() \n");
        m_listrcrd.clear();
        iter_zero();
        memlistman_calc_idxmax();
        svrp_open();
    }

    void leave_stOperational() {
        diagn(".memlistman_leave_stOperational() \n");
        svrp_close();
    }

    void enter_stIdle() {
        diagn(".memlistman_enter_stIdle() \n");
        run();
    }

    void leave_stIdle() {
        diagn(".memlistman_leave_stIdle() \n");
        halt();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = memlistman;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stOperational, .entry = &T::enter_stRscReady}), rowsOf<S>({
            {stOperational, stRscReady,    initial(stIdle),        &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,                   &T::enter_stIdle,        &T::leave_stIdle},
        }));
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stOperational,  evRscChange, stOperational},
            {stIdle,         evChange,    internal,      then(&T::memlistman_print_list)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_memlistman = vorn::applclass<memlistman>("memlistman");
