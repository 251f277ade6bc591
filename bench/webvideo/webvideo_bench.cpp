// What the list server adds to the data manager's work when a list grows by appends, as a grid of positions makes
// it: 1,000 appends through `listman`, each of which writes the whole list back, against a plain loop that sends the
// same 1,000 accesses (erase every row, insert them all) to the same data manager.

#include "bench/timing.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/vistral_plugin/tables.hpp"
#include "plugins/vistral_plugin/testing/list_client.hpp"

#include <fmt/format.h>

namespace {

constexpr int appends = 1000;
const vorn::Strpair table{"job1", "VlMainList"};

/// The rows of a list of `count` elements whose values are their keys, as the list server writes them.
void growTo(vorn::Mrcrd& rows, std::int32_t count) {
    namespace Row = tables::DbList;
    if (!rows.empty())
        rows.set(rows.size() - 1, Row::Next, count);
    rows.append()
        .set(Row::Idx, count)
        .set(Row::Prev, count == 1 ? 1 : count - 1)
        .set(Row::Next, count)
        .set(Row::Value, count);
}

} // namespace

int main() {
    test::PressHost host;
    host.configure(R"(modules = ["vistral_plugin"]
        [listman.list]
        ListPort = "list"
        DataPort = "database"
        JobDataBase = "job1"
        DbTable = "VlMainList")");
    test::ListClient client{"list"};
    test::Database db;

    const auto throughListman = [&] {
        client.clear();
        for (int value = 1; value <= appends; ++value)
            client.append(value);
    };
    const auto plainAccesses = [&] {
        db.erase(table);
        namespace Row = tables::DbList;
        vorn::Mrcrd rows(vorn::Rcrddscr{Row::Idx, Row::Prev, Row::Next, Row::Value});
        for (std::int32_t count = 1; count <= appends; ++count) {
            growTo(rows, count);
            dbacccont accesses;
            accesses.erase(table, idatabase::AllRows).insert(table, rows);
            test::answer(db.port, db.port.access(0, &accesses));
        }
    };
    const auto [listmanMs, plainMs] = bench::shortestTimes(3, throughListman, plainAccesses);
    fmt::print("listman_1000_appends_ms {:.1f}\nplain_1000_accesses_ms {:.1f}\nlistman_vs_dataman {:.3f}\n", listmanMs,
               plainMs, plainMs / listmanMs);
}
