// The accesses to the data manager's tables that travel together in one `idatabase` request `access`.
//
//     mAccess.clear();
//     mAccess.erase(table, idatabase::AllRows).insert(table, rows).query(other, idatabase::AllRows, columns);
//     scpDataBase.access(tan, &mAccess);
//     ...
//     const Mrcrd& found = mAccess.result(0);   // in cbRespond
#pragma once

#include "platform/vorn/ports/arguments.hpp"

#include <vector>

namespace vorn {
class Reader;
class Writer;
} // namespace vorn

/// One access. `archtbl` always names an archive and a table in it; the selection's syntax is the data manager's.
/// A setter changes only the members that its kind uses.
struct dbacc {
    enum class Kind : std::int16_t { None = 0, Lock = 1, Unlock = 2, Insert = 3, Erase = 4, Update = 5, Query = 6 };

    Kind kind = Kind::None;
    vorn::Str archive;
    vorn::Str table;
    vorn::Str selection;
    vorn::Mrcrd record; ///< the rows to write; of a query the wanted columns, and then the rows found

    void set_lock(const vorn::Strpair& archtbl, const vorn::Str& selected);
    void set_unlock(const vorn::Strpair& archtbl, const vorn::Str& selected);
    void set_insert(const vorn::Strpair& archtbl, const vorn::Mrcrd& rows);
    void set_erase(const vorn::Strpair& archtbl, const vorn::Str& selected);
    /// The selected rows take the values of the first of `rows`.
    void set_update(const vorn::Strpair& archtbl, const vorn::Str& selected, const vorn::Mrcrd& rows);
    void set_query(const vorn::Strpair& archtbl, const vorn::Str& selected, const vorn::Rcrddscr& columns);

    /// Other rows for an insert or update; -1 and no change for any other kind.
    int setdata(const vorn::Mrcrd& rows);
    /// Other columns for a query; -1 and no change for any other kind.
    int setrdef(const vorn::Rcrddscr& columns);

    vorn::Strpair archtbl() const { return {archive, table}; }
    bool isQuery() const { return kind == Kind::Query; }
    bool carriesRows() const { return kind == Kind::Insert || kind == Kind::Update; }

    bool operator==(const dbacc&) const = default;
};

/// Accesses in the order in which the data manager carries them out; it stops at the first that fails.
/// The caller keeps the list unchanged until the answer, which fills its queries and nothing else.
class dbacccont {
public:
    dbacccont() = default;
    dbacccont(std::initializer_list<dbacc> entries) : mEntries(entries) {}

    // Each appends one access.
    dbacccont& add(dbacc entry);
    dbacccont& lock(const vorn::Strpair& archtbl, const vorn::Str& selection);
    dbacccont& unlock(const vorn::Strpair& archtbl, const vorn::Str& selection);
    dbacccont& insert(const vorn::Strpair& archtbl, const vorn::Mrcrd& rows);
    dbacccont& erase(const vorn::Strpair& archtbl, const vorn::Str& selection);
    dbacccont& update(const vorn::Strpair& archtbl, const vorn::Str& selection, const vorn::Mrcrd& rows);
    dbacccont& query(const vorn::Strpair& archtbl, const vorn::Str& selection, const vorn::Rcrddscr& columns);

    void clear() { mEntries.clear(); }

    /// The rows of a query, counting only queries, from 0; empty when there are fewer.
    const vorn::Mrcrd& result(std::size_t query) const;
    /// The rows of the first query of that table; empty when there is none.
    const vorn::Mrcrd& result(const vorn::Strpair& archtbl) const;
    std::size_t querycount() const;

    std::size_t size() const { return mEntries.size(); }
    bool empty() const { return mEntries.empty(); }
    dbacc& operator[](std::size_t index) { return mEntries[index]; }
    const dbacc& operator[](std::size_t index) const { return mEntries[index]; }
    auto begin() { return mEntries.begin(); }
    auto end() { return mEntries.end(); }
    auto begin() const { return mEntries.begin(); }
    auto end() const { return mEntries.end(); }

    bool operator==(const dbacccont&) const = default;

    friend void encode(vorn::Writer& out, const dbacccont& accesses);
    friend void decode(vorn::Reader& in, dbacccont& accesses);

private:
    std::vector<dbacc> mEntries;
};

void encode(vorn::Writer& out, const dbacc& entry);
void decode(vorn::Reader& in, dbacc& entry);

/// The rows to write travel only to the server, and the rows found only back.
template <>
struct vorn::OutTraits<dbacccont> {
    static dbacccont question(const dbacccont& callers);
    static dbacccont answer(const dbacccont& servers);
    /// Pairs the queries of the two lists in their order, until either runs out.
    static void store(dbacccont& callers, const dbacccont& servers);
};
