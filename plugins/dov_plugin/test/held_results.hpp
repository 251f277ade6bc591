// A result server whose stored results wait until the test lets them go. Each rectangle holds one result, rated with
// the rectangle's left edge; the counts are all 0 and come at once.
#pragma once

#include "platform/vorn/interfaces/iresult.hpp"
#include "platform/vorn/objects/testing/script.hpp"

namespace test {

class HeldResults {
public:
    explicit HeldResults(const vorn::Str& address) {
        serveAt(server_, address);
        script.hold("results_query");
    }

    Script script;

private:
    iresult::Server server_{
        {.results_query =
             [this](const vorn::cltpctxt& client, const vorn::Drect& rect, const vorn::Out<vorn::Mrcrd>& list) {
                 script.serve(
                     client, "results_query",
                     [list, rect] {
                         vorn::Mrcrd found(iresult::rdfRes());
                         found.append().set(iresult::Res::Res, rect.x0);
                         *list = std::move(found);
                     },
                     rect);
             },
         .stats_query = [](const vorn::cltpctxt& client,
                           const vorn::Drect&) { iresult::Server::stats_query_respond(client, 0, 0, 0, 0); }}};
};

} // namespace test
