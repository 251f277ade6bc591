#include "zel/src/frmw/comp_config.hpp"

#include "zel/src/frmw/config_transaction.hpp"
#include "zel/src/frmw/fsm.hpp"
#include "zel/src/tools/clock.hpp"

namespace zel::frmw::zelcompconfig {

using namespace fsm;

struct evBegin : sc::event<evBegin> {};
struct evPrepare : sc::event<evPrepare> {};
struct evCommit : sc::event<evCommit> {};
struct evCancel : sc::event<evCancel> {};
struct evRecur : sc::event<evRecur> {};
struct evAbort : sc::event<evAbort> {};

struct evUpdate : sc::event<evUpdate> {
    evUpdate(const vorn::Mrcrd& s, const vorn::Mrcrd& v) : selection(s), value(v) {}
    vorn::Mrcrd selection;
    vorn::Mrcrd value;
};

/// Never left while the component lives. It refuses every request that no inner state takes.
struct ZelCompConfig::stRscReady : State<stRscReady, ZelCompConfig, stIdle> {
    using reactions =
        mpl::list<sc::custom_reaction<evBegin>, sc::custom_reaction<evUpdate>, sc::custom_reaction<evPrepare>,
                  sc::custom_reaction<evCommit>, sc::custom_reaction<evRecur>, sc::custom_reaction<evCancel>>;

    explicit stRscReady(my_context context) : State(context) { comp().openServerPorts(); }
    ~stRscReady() override { comp().closeServerPorts(); }

    sc::result react(const sc::event_base&) {
        comp().mCurClient.respond(-1);
        return discard_event();
    }
};

struct ZelCompConfig::stIdle : State<stIdle, stRscReady> {
    using reactions = sc::custom_reaction<evBegin>;

    explicit stIdle(my_context context) : State(context) {
        comp().publish(Phase::Idle);
        for (tools::LogMan* log : {&tools::zelLogMan, &tools::pixkit2LogMan})
            comp().guarded("ReadEnableFile", [&] { log->ReadEnableFile(); });
        ZEL_LOG(STARTUP) << "local_time=" << tools::localTimeText();
    }

    sc::result react(const evBegin&);
};

struct ZelCompConfig::stActive : State<stActive, stRscReady, stUpdate> {
    using reactions = mpl::list<sc::custom_reaction<evCancel>, sc::custom_reaction<evAbort>>;

    explicit stActive(my_context context) : State(context) {
        ZEL_LOG(DEBUG1) << "ZelCompConfig::stActive cur=" << activeClient.id();
    }

    bool isActiveClient() const {
        ZEL_LOG(DEBUG1) << "ZelCompConfig::stActive::isActiveClient() act=" << activeClient.id()
                        << " cur=" << comp().mCurClient.id();
        return activeClient == comp().mCurClient;
    }

    sc::result react(const evCancel&) {
        if (!isActiveClient())
            return forward_event();
        comp().mCurClient.respond(0);
        return transit<stIdle>();
    }

    sc::result react(const evAbort&) { return isActiveClient() ? transit<stIdle>() : discard_event(); }

    const vorn::cltpctxt activeClient = comp().mCurClient;
    ConfigTransaction transaction{comp().mRegistry};
};

struct ZelCompConfig::stUpdate : State<stUpdate, stActive> {
    using reactions = mpl::list<sc::custom_reaction<evUpdate>, sc::custom_reaction<evPrepare>>;

    explicit stUpdate(my_context context) : State(context, "ZelCompConfigMachine::stUpdate") {
        comp().publish(Phase::Collecting);
    }

    sc::result react(const evUpdate& update) {
        auto& active = context<stActive>();
        if (!active.isActiveClient())
            return forward_event();
        comp().mCurClient.respond(active.transaction.update(update.selection, update.value) ? 0 : -1);
        return discard_event();
    }

    sc::result react(const evPrepare&);
};

struct ZelCompConfig::stPrepare : State<stPrepare, stActive> {
    using reactions = mpl::list<sc::custom_reaction<evCommit>, sc::custom_reaction<evRecur>>;

    explicit stPrepare(my_context c) : State(c, "ZelCompConfigMachine::stPrepare") {
        accepted = context<stActive>().transaction.check();
        if (!accepted)
            ZEL_LOG(ERROR) << "ZelCompConfigMachine::stPrepare new configuration was not accepted";
        comp().mCurClient.respond(accepted ? 0 : -1);
        comp().publish(Phase::Prepared);
    }

    sc::result react(const evCommit&) {
        auto& active = context<stActive>();
        if (!active.isActiveClient() || !accepted) {
            ZEL_LOG(ERROR) << "ZelCompConfigMachine::stPrepare react(evCommit): different client or wrong config";
            return forward_event();
        }
        const bool applied = active.transaction.apply();
        comp().mCurClient.respond(applied ? 0 : -1);
        return transit<stIdle>();
    }

    sc::result react(const evRecur&) {
        if (!context<stActive>().isActiveClient()) {
            ZEL_LOG(ERROR) << "ZelCompConfigMachine::stPrepare react(evRecur): different client";
            return forward_event();
        }
        comp().mCurClient.respond(0);
        return transit<stUpdate>();
    }

    bool accepted;
};

sc::result ZelCompConfig::stIdle::react(const evBegin&) {
    comp().mCurClient.respond(0);
    return transit<stActive>();
}

sc::result ZelCompConfig::stUpdate::react(const evPrepare&) {
    if (context<stActive>().isActiveClient())
        return transit<stPrepare>();
    ZEL_LOG(ERROR) << "ZelCompConfigMachine::stUpdate react(evPrepare): different client";
    return forward_event();
}

ZelCompConfig::ZelCompConfig(const std::string& name, ComponentRegistry& registry)
    : ZelComp(name), mRegistry(registry) {
    ZEL_LOG(STARTUP) << "ZelCompConfig::ZelCompConfig(" << name << ")";
    initiate<stRscReady>();
}

ZelCompConfig::~ZelCompConfig() {
    terminate();
    ZEL_LOG(STARTUP) << "ZelCompConfig::~ZelCompConfig()";
}

template <class Event>
auto ZelCompConfig::forwardAs(const char* request) {
    return [this, request](const vorn::cltpctxt& client, const auto&... arguments) {
        ZEL_LOG(DEBUG) << "ZelCompConfig::" << request << "()";
        mCurClient = client;
        process_event(Event(arguments...));
    };
}

iconfig::Server::Handlers ZelCompConfig::handlers() {
    iconfig::Server::Handlers handlers;
    handlers.begin = forwardAs<evBegin>("begin");
    handlers.update = forwardAs<evUpdate>("update");
    handlers.prepare = forwardAs<evPrepare>("prepare");
    handlers.commit = forwardAs<evCommit>("commit");
    handlers.cancel = forwardAs<evCancel>("cancel");
    handlers.recur = forwardAs<evRecur>("recur");
    handlers.abort = forwardAs<evAbort>("abort");
    handlers.detach = forwardAs<evAbort>("detach");
    handlers.query = [](const vorn::cltpctxt& client, const vorn::Mrcrd&) {
        ZEL_LOG(DEBUG) << "ZelCompConfig::query()";
        client.respond(-1);
    };
    handlers.getState = [this] {
        const auto state = static_cast<int16_t>(mPhase);
        ZEL_LOG(DEBUG) << "ZelCompConfig::getState() m_State=" << state;
        return state;
    };
    return handlers;
}

void ZelCompConfig::publish(Phase phase) {
    mPhase = phase;
    spConfig.cbState();
}

} // namespace zel::frmw::zelcompconfig

void zel::frmw::registerZelComponents(ComponentRegistry& registry) {
    registry.add("ZelCompConfig", [&registry](const std::string& name) {
        return std::make_shared<zelcompconfig::ZelCompConfig>(name, registry);
    });
}
