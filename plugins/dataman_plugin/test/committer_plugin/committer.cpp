// A client for the durability test. It prints what it finds in the store, and then commits without a pause: commit n
// writes n into two tables of different archives, into an image that is rewritten and into one that is made anew.
#include "ifaces/dataman_ifc/idatabase.hpp"
#include "platform/vorn/objects/applobjct.hpp"

#include <fmt/core.h>

namespace {

constexpr vorn::Field<int32_t> Count{"Count"};
constexpr vorn::Field<vorn::image> Picture{"Picture"};
const vorn::Rcrddscr columns{Count, Picture};
const vorn::Strpair updated{"job1", "Counter"};
const vorn::Strpair replaced{"job2", "Counter"};

class committer : public vorn::applobjct {
    enum State { stIni, stRead, stWrite };
    enum Event { evDone };

    Port<idatabase::Client> scpData{this, "scpData", required, {.cbRespond = raise(evDone)}};
    dbacccont accesses;
    int32_t count = 0;

    void enter_stRead() {
        scpData.access(
            0, &accesses.query(updated, idatabase::AllRows, columns).query(replaced, idatabase::AllRows, columns));
    }

    void leave_stRead() {
        vorn::Str found = "found";
        for (const dbacc& query : accesses)
            for (const auto row : query.record)
                found += fmt::format(" {} {}", row[Count], row[Picture].width());
        fmt::print("{}\n", found);
        count = accesses.result(0).get(0, Count);
    }

    void enter_stWrite() {
        vorn::Mrcrd row(columns);
        ++count;
        row.append().set(Count, count).set(Picture, {vorn::ImageKind::Grey, count, 1});
        accesses.clear();
        accesses.update(updated, idatabase::AllRows, row).erase(replaced, idatabase::AllRows).insert(replaced, row);
        scpData.access(0, &accesses);
    }

    void leave_stWrite() { fmt::print("{} {}\n", scpData.retval() == 0 ? "committed" : "refused", count); }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = committer;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stRead,  top, leaf, &T::enter_stRead,  &T::leave_stRead},
            {stWrite, top, leaf, &T::enter_stWrite, &T::leave_stWrite},
        };
        static constexpr Transition<T, State> transitions[] = {
            {stIni,   evRscReady, stRead},
            {stRead,  evDone,     stWrite},
            {stWrite, evDone,     stWrite},
        };
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

extern "C" const vorn::Module* committer_plugin_getmodule() {
    static const vorn::Module module{"committer_plugin", {vorn::applclass<committer>("committer")}};
    return &module;
}
