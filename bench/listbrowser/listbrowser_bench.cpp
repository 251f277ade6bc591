// How the cost of selecting all entries of a list browser and answering a state query for all of them grows with the
// list: for 5000 entries over that for 500, which is 10 where the cost is linear. A panel asks in list order; the
// query in a shuffled order shows the cost of looking each name up.

#include "bench/timing.hpp"
#include "platform/vorn/panel/listbrowserclient.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <random>

namespace {

struct Filled {
    Filled(int count, bool shuffled) {
        for (int entry = 0; entry < count; ++entry)
            client.InsertExtend(std::to_string(entry % 97), "");
        names = client.GetElementsString();
        if (shuffled)
            std::ranges::shuffle(names, std::mt19937(count));
    }

    /// What a panel's "select all" costs the owner: the selection, and the state query that follows it.
    void selectAllAndQuery() {
        client.SelectAll(true);
        vorn::Mrcrd rows({vorn::ItemName, vorn::ItemState});
        client.BuildStateCont(names, rows);
        client.SelectAll(false);
    }

    vorn::listbrowserclient client;
    vorn::Mstr names;
};

void compare(const char* name, bool shuffled) {
    Filled small(500, shuffled), large(5000, shuffled);
    const auto [smallMs, largeMs] = bench::shortestTimes(
        21, [&] { small.selectAllAndQuery(); }, [&] { large.selectAllAndQuery(); });
    fmt::print("{0}_5000_ms {1:.3f}\n{0}_5000_time_over_500 {2:.2f}\n", name, largeMs, largeMs / smallMs);
}

} // namespace

int main() {
    compare("listbrowser", false);
    compare("listbrowser_shuffled", true);
}
