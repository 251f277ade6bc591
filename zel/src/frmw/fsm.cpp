#include "zel/src/frmw/fsm.hpp"

#include <boost/core/demangle.hpp>

namespace zel::frmw::fsm {
namespace {

std::string unqualifiedName(const std::type_info& type) {
    const std::string name = boost::core::demangle(type.name());
    return name.substr(name.rfind(':', name.find('<')) + 1);
}

} // namespace

struct stIni : choice_point<stIni, ZelComp> {
    using choice_point::choice_point;

    sc::result react(const evMakeChoice&) {
        if (comp().isRscOk())
            post_event(evRscReady());
        return transit<stRscFault>();
    }
};

ZelCompFsm::ZelCompFsm(ZelComp& owner, EnterReady enter) : component(owner), enterReady(enter) {}

ZelCompFsm::~ZelCompFsm() = default;

void ZelCompFsm::start() {
    exclusively([this] { initiate(); });
}

void ZelCompFsm::stop() {
    exclusively([this] { terminate(); });
}

void ZelCompFsm::dispatch(const sc::event_base& event) {
    if (mBusy)
        post_event(event);
    else
        exclusively([&] { process_event(event); });
}

void ZelCompFsm::exclusively(const std::function<void()>& step) {
    mBusy = true;
    try {
        step();
    } catch (...) {
        mBusy = false;
        throw;
    }
    mBusy = false;
}

StateTrace::StateTrace(std::string text, const std::type_info& component, const std::type_info& state,
                       tools::TLogLevel level, tools::SourceLocation where)
    : mLabel(std::move(text)), mComponent(component), mState(state), mLevel(level), mWhere(where) {
    ZEL_LOG_AT(mLevel, mWhere) << label() << (mLabel.ends_with("::") ? "entry()" : " entry");
}

StateTrace::~StateTrace() {
    ZEL_LOG_AT(mLevel, mWhere) << label() << (mLabel.ends_with("::") ? "exit()" : " exit");
}

std::string StateTrace::label() const {
    return mLabel.empty() ? unqualifiedName(mComponent) + "::" + unqualifiedName(mState) : mLabel;
}

} // namespace zel::frmw::fsm
