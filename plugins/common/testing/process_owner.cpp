/*
 * Plays one process of the coordination and reads process states through the inspector. Requests
 * are sent, the loop settles, and `status` turns the outcome into a number. Callbacks take their
 * details from the registered `buffer` and become notices.
 */
#include "plugins/common/testing/process_owner.hpp"

#include "ifaces/copman_ifc/icopinsp.hpp"

#include <fmt/core.h>

namespace test {

using vorn::Str;

Str processState(const vorn::Strpair& name, const Str& address) {
    icopinsp::Client inspector;
    connect(inspector, address);
    answer(inspector, inspector.query({name}));
    const vorn::Mrcrd rows = inspector.query_readres();
    return rows.empty() ? "" : fmt::format("{} {}", rows[0][icopinsp::Status::State], rows[0][icopinsp::Status::Level]);
}

ProcessOwner::ProcessOwner(const Str& address)
    : port({.cbProcLevel = [this] { notices_.push_back(fmt::format("level {}", buffer.Level)); },
            .cbProcRun = [this] { notices_.push_back(fmt::format("run {}", buffer.Level)); },
            .cbNotify = [this] { notices_.push_back("event " + buffer.Text); }}) {
    connect(port, address);
    answer(port, port.register_(&buffer));
}

int ProcessOwner::begin(const vorn::Strpair& name, bool run, bool wait) {
    const int result = status(port.proc_begin(name, "", run, wait));
    // A held-back answer also takes over the handle, because `run`, `susp`, `halt` and `end` pass
    // it on.
    if (result == 0 || result == waiting)
        handle = buffer.Handle;
    return result;
}

// A failed send or a closed port counts as unanswered; only an open port without an answer is
// `waiting`. Called without an argument, it looks again at the latest request.
int ProcessOwner::status(int sent) const {
    settle();
    if (sent < 0 || !port.isopen())
        return unanswered;
    return port.isready() ? port.retval() : waiting;
}

vorn::Mstr ProcessOwner::takeNotices() {
    settle();
    return std::exchange(notices_, {});
}

} // namespace test
