// How the cost of selecting all entries of a list browser and answering a state query for all of them grows with the
// list: for 5000 entries over that for 500, which is 10 where the cost is linear.

#include "bench/timing.hpp"
#include "platform/vorn/panel/listbrowserclient.hpp"

#include <fmt/format.h>

namespace {

struct Filled {
    explicit Filled(int count) {
        for (int entry = 0; entry < count; ++entry)
            client.InsertExtend(std::to_string(entry % 97), "");
        names = client.GetElementsString();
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

} // namespace

int main() {
    Filled small(500), large(5000);
    const auto [smallMs, largeMs] = bench::shortestTimes(
        21, [&] { small.selectAllAndQuery(); }, [&] { large.selectAllAndQuery(); });
    fmt::print("listbrowser_select_5000_ms {:.3f}\nlistbrowser_5000_vs_500 {:.2f}\n", largeMs, largeMs / smallMs);
}
