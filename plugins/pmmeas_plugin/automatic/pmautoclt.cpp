/*
 * Looks up a client's requests by id and derives its value objects from them. mvalreg_build sizes
 * the rows from the requests present when it runs, so a later change of requests shows only after
 * another call.
 */
#include "plugins/pmmeas_plugin/automatic/pmautoclt.hpp"

#include <algorithm>

namespace pmmeas {

void pmautoclt::setprint(std::span<const std::pair<vorn::Strpair, bool>> rows) {
    for (const auto& [id, print] : rows)
        if (pmameasreq* request = requests.find(id))
            request->print = print;
}

bool pmautoclt::mobjid_isvalid(std::span<const vorn::Strpair> ids) const {
    return std::all_of(ids.begin(), ids.end(), [&](const vorn::Strpair& id) { return requests.contains(id); });
}

void pmautoclt::clear() {
    requests.clear();
    values.clear();
    awaiting = false;
}

void pmautoclt::mvalreg_build() {
    values.clear();
    for (const auto& [id, request] : requests) {
        if (values.contains(id.first))
            continue;
        // Requests (A, 1), (A, 2) and (B, 1) give A two rows and B one.
        size_t atLocation = 0;
        for (const auto& [other, _] : requests)
            atLocation += other.first == id.first;
        pmameasval& value = *values.create(id.first);
        value.regValues.resize(atLocation);
        value.impValues.resize(atLocation);
    }
}

} // namespace pmmeas
