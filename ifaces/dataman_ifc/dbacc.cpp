/*
 * Builds single accesses and lists of them, finds the rows of a list's queries and carries both
 * over the wire. For a request, `question` makes the copy that goes to the server, `answer` cuts
 * the server's list down to its queries, and `store` puts their rows into the caller's list. The
 * answer names no tables, so the order of the queries alone ties the two lists together.
 */
#include "ifaces/dataman_ifc/dbacc.hpp"

#include "platform/vorn/values/wire.hpp"

#include <algorithm>

using vorn::Mrcrd;
using vorn::Rcrddscr;
using vorn::Str;
using vorn::Strpair;

namespace {

// `result` returns a reference, so the empty record for a missing query has to outlive the call.
const Mrcrd noRows;

// Sets the kind and the target only. Selection and record keep what an earlier setter left: an
// insert set after a query still holds the query's selection.
void aim(dbacc& entry, dbacc::Kind kind, const Strpair& archtbl) {
    entry.kind = kind;
    entry.archive = archtbl.first;
    entry.table = archtbl.second;
}

} // namespace

void dbacc::set_lock(const Strpair& archtbl, const Str& selected) {
    aim(*this, Kind::Lock, archtbl);
    selection = selected;
}

void dbacc::set_unlock(const Strpair& archtbl, const Str& selected) {
    aim(*this, Kind::Unlock, archtbl);
    selection = selected;
}

void dbacc::set_insert(const Strpair& archtbl, const Mrcrd& rows) {
    aim(*this, Kind::Insert, archtbl);
    record = rows;
}

void dbacc::set_erase(const Strpair& archtbl, const Str& selected) {
    aim(*this, Kind::Erase, archtbl);
    selection = selected;
}

void dbacc::set_update(const Strpair& archtbl, const Str& selected, const Mrcrd& rows) {
    aim(*this, Kind::Update, archtbl);
    selection = selected;
    record = rows;
}

void dbacc::set_query(const Strpair& archtbl, const Str& selected, const Rcrddscr& columns) {
    aim(*this, Kind::Query, archtbl);
    selection = selected;
    record.redef(columns);
}

int dbacc::setdata(const Mrcrd& rows) {
    // The record of a query holds its columns, which rows would overwrite, so other kinds are
    // refused before anything changes.
    if (!carriesRows())
        return -1;
    record = rows;
    return 0;
}

int dbacc::setrdef(const Rcrddscr& columns) {
    if (!isQuery())
        return -1;
    record.redef(columns);
    return 0;
}

dbacccont& dbacccont::add(dbacc entry) {
    mEntries.push_back(std::move(entry));
    return *this;
}

dbacccont& dbacccont::lock(const Strpair& archtbl, const Str& selection) {
    // The braces fill the members in the order of their declaration: kind, archive, table,
    // selection, record. A kind that does not use one of the last two leaves it empty.
    return add({dbacc::Kind::Lock, archtbl.first, archtbl.second, selection, {}});
}

dbacccont& dbacccont::unlock(const Strpair& archtbl, const Str& selection) {
    return add({dbacc::Kind::Unlock, archtbl.first, archtbl.second, selection, {}});
}

dbacccont& dbacccont::insert(const Strpair& archtbl, const Mrcrd& rows) {
    return add({dbacc::Kind::Insert, archtbl.first, archtbl.second, {}, rows});
}

dbacccont& dbacccont::erase(const Strpair& archtbl, const Str& selection) {
    return add({dbacc::Kind::Erase, archtbl.first, archtbl.second, selection, {}});
}

dbacccont& dbacccont::update(const Strpair& archtbl, const Str& selection, const Mrcrd& rows) {
    return add({dbacc::Kind::Update, archtbl.first, archtbl.second, selection, rows});
}

dbacccont& dbacccont::query(const Strpair& archtbl, const Str& selection, const Rcrddscr& columns) {
    return add({dbacc::Kind::Query, archtbl.first, archtbl.second, selection, Mrcrd(columns)});
}

const Mrcrd& dbacccont::result(std::size_t query) const {
    // The count goes down only at a query, since `&&` skips the decrement for other kinds. For a
    // query, an update and a query, `result(1)` passes the first with 1, ignores the update and
    // returns the third entry's record at 0.
    for (const dbacc& entry : mEntries)
        if (entry.isQuery() && query-- == 0)
            return entry.record;
    return noRows;
}

const Mrcrd& dbacccont::result(const Strpair& archtbl) const {
    for (const dbacc& entry : mEntries)
        if (entry.isQuery() && entry.archtbl() == archtbl)
            return entry.record;
    return noRows;
}

std::size_t dbacccont::querycount() const {
    return std::ranges::count_if(mEntries, &dbacc::isQuery);
}

void encode(vorn::Writer& out, const dbacc& entry) {
    // `decode` must read the members in this same order.
    vorn::encodeMembers(out, entry.kind, entry.archive, entry.table, entry.selection, entry.record);
}

void decode(vorn::Reader& in, dbacc& entry) {
    vorn::decodeMembers(in, entry.kind, entry.archive, entry.table, entry.selection, entry.record);
}

void encode(vorn::Writer& out, const dbacccont& accesses) {
    encode(out, accesses.mEntries);
}

void decode(vorn::Reader& in, dbacccont& accesses) {
    decode(in, accesses.mEntries);
}

dbacccont vorn::OutTraits<dbacccont>::question(const dbacccont& callers) {
    dbacccont sent = callers;
    for (dbacc& entry : sent)
        if (!entry.carriesRows())
            entry.record.clear();
    return sent;
}

dbacccont vorn::OutTraits<dbacccont>::answer(const dbacccont& servers) {
    dbacccont queries;
    // Other kinds are dropped, so a query's position in the answer is its position among the
    // queries, not in the caller's list.
    for (const dbacc& entry : servers)
        if (entry.isQuery())
            queries.add({dbacc::Kind::Query, {}, {}, {}, entry.record});
    return queries;
}

void vorn::OutTraits<dbacccont>::store(dbacccont& callers, const dbacccont& servers) {
    auto found = servers.begin();
    for (dbacc& entry : callers) {
        if (!entry.isQuery())
            continue;
        found = std::ranges::find_if(found, servers.end(), &dbacc::isQuery);
        if (found == servers.end())
            return;
        // Stepping past the entry makes the next query search behind it; otherwise each query
        // would receive the first one's rows.
        entry.record = found++->record;
    }
}
