/*
 * Checks that an access refuses data its kind does not use, that `store` pairs queries by order
 * and leaves unanswered ones alone, and that decoding throws on a message that is cut short or
 * claims too much.
 */
#include "ifaces/dataman_ifc/idatabase.hpp"
#include "platform/vorn/values/wire.hpp"

#include <gtest/gtest.h>

namespace {

using namespace vorn;
using Traits = OutTraits<dbacccont>;

const Strpair jobs{"Job", "Jobs"};
// Shares its archive with `jobs`, so a lookup has to compare the table too.
const Strpair masks{"Job", "Masks"};
const Rcrddscr columns{{"Id", fieldTypeOf<int32_t>}};

Mrcrd row(int32_t id) {
    Mrcrd rows(columns);
    rows.append().set("Id", id);
    return rows;
}

TEST(Access, TakesRowsOrColumnsOnlyWhereItsKindUsesThem) {
    dbacc entry;
    entry.set_query(jobs, "chosen", columns);
    EXPECT_EQ(entry.setdata(row(1)), -1);
    EXPECT_TRUE(entry.record.empty());
    EXPECT_EQ(entry.setrdef({}), 0);

    entry.set_insert(masks, row(2));
    EXPECT_EQ(entry.setrdef(columns), -1);
    // The selection is still the query's, because `set_insert` does not touch it.
    EXPECT_EQ(entry, (dbacc{dbacc::Kind::Insert, "Job", "Masks", "chosen", row(2)}));
    EXPECT_EQ(entry.setdata(row(3)), 0);
    EXPECT_EQ(entry.record, row(3));
}

TEST(AccessList, QueriesWithoutAnAnswerKeepTheirRows) {
    dbacccont callers;
    callers.query(jobs, "", columns).update(jobs, "", row(1)).query(masks, "", columns);
    callers[2].record = row(2);
    dbacccont servers;
    // One answer for two queries: the first takes row 3, the second keeps row 2.
    servers.query(jobs, "", columns)[0].record = row(3);

    Traits::store(callers, servers);
    EXPECT_EQ(callers.result(0), row(3));
    EXPECT_EQ(callers[1].record, row(1));
    EXPECT_EQ(callers.result(masks), row(2));
    EXPECT_TRUE(callers.result(2).empty());
}

TEST(AccessList, RefusesAMessageThatHoldsLessThanItClaims) {
    Writer out;
    encode(out, dbacccont().insert(jobs, row(1)).lock(masks, "chosen"));
    const mdata whole = out.take();
    // Stops one byte before the whole message, so each prefix lacks something.
    for (size_t size = 0; size < whole.size(); ++size) {
        Reader in{std::span(whole).first(size)};
        EXPECT_THROW(decode<dbacccont>(in), WireError) << size;
    }

    out.writeArray(0xffff'ffff);
    const mdata boast = out.take();
    Reader in(boast);
    EXPECT_THROW(decode<dbacccont>(in), WireError);
}

} // namespace
