// The inside of a server that a test plays: it logs the requests, and grants, refuses or holds each as the test says.
//
//     test::Script script;
//     ilamp::Server lamp{{.setState = script.handler("setState")}};
//     script.hold("setState");
//     ...
//     EXPECT_THAT(script.take(), ElementsAre("setState 1"));
//     script.release("setState");
#pragma once

#include "platform/vorn/ports/svrp.hpp"
#include "platform/vorn/values/text.hpp"

#include <functional>
#include <map>
#include <set>

namespace test {

class Script {
public:
    using Effect = std::function<void()>;

    /// Logs the request as its name and the text forms of its arguments, with blanks between. Granting it runs
    /// `effect` and then answers 0.
    template <class... Arguments>
    void serve(const vorn::cltpctxt& client, const vorn::Str& name, Effect effect, const Arguments&... arguments) {
        receive(client, name, (name + ... + (" " + vorn::toText(arguments))), std::move(effect));
    }

    /// A request handler that calls `serve`.
    auto handler(vorn::Str name, Effect effect = {}) {
        return [this, name, effect](const vorn::cltpctxt& client, const auto&... arguments) {
            serve(client, name, effect, arguments...);
        };
    }

    /// Answers such requests with -1, or no longer.
    void refuse(const vorn::Str& name, bool refused = true);
    /// Leaves such requests unanswered until `release`.
    void hold(const vorn::Str& name);
    /// Grants or refuses the held ones, and lets the loop come to rest.
    void release(const vorn::Str& name);

    /// The log since the last call, once the loop has come to rest.
    vorn::Mstr take();

private:
    void receive(const vorn::cltpctxt& client, const vorn::Str& name, vorn::Str line, Effect effect);

    vorn::Mstr log_;
    std::set<vorn::Str> refused_;
    std::map<vorn::Str, std::vector<Effect>> held_; ///< the answers that wait, by request name
};

/// Provides and opens the port, and lets its clients find it.
void serveAt(vorn::Svrp& port, const vorn::Str& address);

} // namespace test
