/*
 * Checks the index of job slots on its own, with no database or panel: sorting, filtering,
 * selection by session, job states and the write requests. build() takes the requests of
 * table_read(), fills in the records as a database would and hands them to create_jobs(), which
 * has to happen before a test asks for anything. Sorting and filtering by name also need
 * set_locale(). erase() and write_prod() only return requests; refresh_erase() and refresh() are
 * what change the index afterwards.
 */
#include "plugins/jobman_plugin/index/jobindex.hpp"

#include "platform/vorn/panel/elements.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/common/testing/database.hpp"

#include <gmock/gmock.h>

namespace {

using jobs::Filter;
using testing::ElementsAre;
using vorn::Mstr;
using vorn::Str;

constexpr jobs::Session first = 1, second = 2;

/// An index as built from these rows of `LocalJobs` {ArchName, JobName} and `ProdJob`.
class JobIndex : public testing::Test {
protected:
    // Slots {job3,cab} and {job12,""} become the rows {job3,cab,JobPrep}{job12,,}: a slot without
    // a name has no state either. An empty `prodJob` gives a table without rows, not a row with an
    // empty name. The ASSERT leaves only this function, so a test goes on after a failed build.
    void build(std::initializer_list<std::pair<Str, Str>> slots, const Str& prodJob = "DefJob") {
        Str text = "{ArchName:string,JobName:string,State:string}";
        for (const auto& [archive, name] : slots)
            text += "{" + archive + "," + name + "," + (name.empty() ? "" : jobs::JobPrep) + "}";
        dbacccont answer = index.table_read();
        answer[0].record = test::rows(text);
        answer[1].record = test::rows(prodJob.empty() ? "{ArchName:string}" : "{ArchName:string}{" + prodJob + "}");
        ASSERT_TRUE(index.create_jobs(answer));
    }

    Mstr sorted(Filter filter = Filter::Off, bool descending = true, bool byName = true, const Str& text = "") {
        return index.sortlist(filter, descending, byName, text);
    }

    // The slot must be in the index, since the first row is read without a look at the row count.
    Str state(jobs::Session session, const Str& archive) {
        vorn::Mrcrd rows(vorn::Rcrddscr("ItemName:string,JobName:string,JobState:string"));
        index.value_query(session, {archive}, rows);
        return rows.get(0, vorn::Field<Str>{"JobState"});
    }

    Mstr printed;
    // Declared after `printed`, which its callback writes to, so that the list outlives the index.
    jobs::jobindex index{[this](const Str& line) { printed.push_back(line); }};
    // The comma expression runs set_arch() while the members are initialised, thus before the
    // first build(). "DefJob" given here is the name that stands for no production job.
    bool archives = (index.set_arch("Jobman", "DefJob", "System"), true);
};

// Descending is the default, so "cab" comes before "abx" and "ABC job"; case does not part the
// last two. Turning the direction moves the named slots but leaves job12 last. By archive, 10
// follows 9 as a number, where plain text order would put job10 before job3.
TEST_F(JobIndex, SortsByCollationWithUnnamedSlotsLastAndByArchiveNumber) {
    build({{"job3", "cab"}, {"job9", "abx"}, {"job10", "ABC job"}, {"job12", ""}});
    EXPECT_NE(index.set_locale("de_DE"), jobs::Collator::Opened::Failed); // German falls back on the root's rules
    EXPECT_THAT(sorted(), ElementsAre("job3", "job9", "job10", "job12"));
    EXPECT_THAT(sorted(Filter::Off, false), ElementsAre("job10", "job9", "job3", "job12"));
    EXPECT_THAT(sorted(Filter::Off, true, false), ElementsAre("job12", "job10", "job9", "job3"));
    EXPECT_THAT(sorted(Filter::Off, false, false), ElementsAre("job3", "job9", "job10", "job12"));
    EXPECT_TRUE(printed.empty());
}

// The sort by archive leaves 4, 3, 2, 1; the sort by name then moves job2 ("other") to the front
// and keeps 4, 3, 1 among the equal names.
TEST_F(JobIndex, EqualNamesKeepTheOrderOfThePreviousSort) {
    build({{"job1", "same"}, {"job2", "other"}, {"job3", "same"}, {"job4", "same"}});
    index.set_locale("de_DE");
    EXPECT_THAT(sorted(Filter::Off, true, false), ElementsAre("job4", "job3", "job2", "job1"));
    EXPECT_THAT(sorted(Filter::Off, false), ElementsAre("job2", "job4", "job3", "job1"));
    index.set_locale("no such locale at all");
    EXPECT_THAT(sorted(Filter::Off, true), ElementsAre("job2", "job4", "job3", "job1")); // the root's order
}

TEST_F(JobIndex, FiltersByCaseFoldedNames) {
    build({{"job3", "cab"}, {"job9", "abx"}, {"job10", "ABC job"}, {"job12", ""}, {"job4", "Straße"}});
    index.set_locale("de_DE");
    EXPECT_THAT(sorted(Filter::Start, true, true, "ab"), ElementsAre("job9", "job10"));
    EXPECT_THAT(sorted(Filter::Text, true, true, "ab"), ElementsAre("job3", "job9", "job10"));
    // An empty text finds the slots without a name instead of matching every name.
    EXPECT_THAT(sorted(Filter::Text, true, true, ""), ElementsAre("job12"));
    // Case folding turns "ß" into "ss", so both spellings become "strasse".
    EXPECT_THAT(sorted(Filter::Start, true, true, "STRASSE"), ElementsAre("job4"));
    // A lone 0xff byte is not valid UTF-8; such a text lets every named job through.
    EXPECT_THAT(sorted(Filter::Text, true, true, "\xff"), ElementsAre("job4", "job3", "job9", "job10"));
}

TEST_F(JobIndex, WithoutACollatorKeepsItsOrderAndEveryNamedJob) {
    build({{"job3", "cab"}, {"job9", "abx"}, {"job12", ""}, {"job10", "ABC job"}});
    EXPECT_THAT(sorted(), ElementsAre("job3", "job9", "job10", "job12"));
    EXPECT_THAT(sorted(Filter::Start, true, true, "zz"), ElementsAre("job3", "job9", "job10"));
}

// select() returns the slots whose selection changed, not those selected: a click on job4 while
// job1 is selected gives both, one released and one taken.
TEST_F(JobIndex, SelectsOneJobPerClickAndSkipsProductionAndEditedJobs) {
    build({{"job1", "a"}, {"job2", "b"}, {"job3", "c"}, {"job4", ""}}, "job2");
    EXPECT_EQ(index.production(), "job2");
    index.find("job3")->editor = second;

    EXPECT_THAT(index.select(first, "job1"), ElementsAre("job1"));
    EXPECT_THAT(index.select(first, "job4"), ElementsAre("job1", "job4"));
    EXPECT_THAT(index.select(first, "job2"), ElementsAre("job4")); // releases, and cannot take the production job
    EXPECT_TRUE(index.select(first, "job3").empty());
    EXPECT_THAT(index.select(first, "job1"), ElementsAre("job1"));
    EXPECT_THAT(index.select(first, "job1"), ElementsAre("job1")); // a second click releases it
    EXPECT_TRUE(index.selected(first).empty());

    // The answer lists all four slots, yet only job1 and job4 become selected: job2 is in
    // production and job3 is being edited.
    EXPECT_THAT(index.select_all(first, true), ElementsAre("job1", "job2", "job3", "job4"));
    EXPECT_EQ(index.selected(first).size(), 2u);
    EXPECT_THAT(index.select(second, "job1"), ElementsAre("job1")); // sessions select apart
    EXPECT_THAT(index.select_all(first, false), ElementsAre("job1", "job4"));
    EXPECT_EQ(index.selected(second).size(), 1u);
}

// "Busy" is added only for sessions other than the editor, so job2 is JobProdBusy to the first and
// JobProd to the second.
TEST_F(JobIndex, TellsEachSessionTheJobsState) {
    build({{"job1", "a"}, {"job2", "b"}, {"job3", ""}, {"job4", "d"}}, "job2");
    index.find("job4")->State = jobs::JobUnprep;
    index.find("job2")->editor = second;
    index.find("job3")->editor = second;
    EXPECT_EQ(state(first, "job1"), "JobPrep");
    EXPECT_EQ(state(first, "job2"), "JobProdBusy");
    EXPECT_EQ(state(second, "job2"), "JobProd");
    EXPECT_EQ(state(first, "job3"), "JobEmptyBusy");
    EXPECT_EQ(state(first, "job4"), "JobUnprep");
    vorn::Mrcrd rows(vorn::Rcrddscr("ItemName:string,ItemState:int16"));
    index.select(first, "job4");
    // An unknown archive gets no row, and job1 comes before job4 although it was asked for after
    // it.
    index.state_query(first, {"job4", "job1", "nojob"}, rows);
    EXPECT_EQ(vorn::toText(rows), vorn::toText(test::rows("{ItemName:string,ItemState:int16}{job1,0}{job4,1}")));
}

TEST_F(JobIndex, KnowsNoProductionJobUnlessOneRowNamesAnother) {
    const std::pair<Str, bool> cases[] = {{"DefJob", false}, {"", false}, {"job1", true}};
    for (const auto& [prod, inProduction] : cases) {
        build({{"job1", "a"}}, prod);
        EXPECT_EQ(index.inProduction(), inProduction) << prod;
    }
    // Two production rows name no single job, so the index loads but reports none; an answer
    // without any records is refused.
    dbacccont answer = index.table_read();
    answer[0].record = test::rows("{ArchName:string}{job1}");
    answer[1].record = test::rows("{ArchName:string}{job1}{job2}");
    ASSERT_TRUE(index.create_jobs(answer));
    EXPECT_FALSE(index.inProduction());
    EXPECT_FALSE(index.create_jobs({}));
}

// An erasure is an update that empties the fields, so the slot's row remains. The selection text
// holds the key column and then one archive a line.
TEST_F(JobIndex, MakesTheWritesOfAJobAndOfAnErasure) {
    build({{"job3", "c"}, {"job4", "d"}});
    const dbacccont erase = index.erase({"job3", "job4"});
    ASSERT_EQ(erase.size(), 1u);
    EXPECT_EQ(erase[0].kind, dbacc::Kind::Update);
    EXPECT_EQ(erase[0].archtbl(), vorn::Strpair("Jobman", "LocalJobs"));
    EXPECT_EQ(erase[0].selection, "[]\nArchName\njob3\njob4");
    EXPECT_EQ(vorn::toText(erase[0].record),
              vorn::toText(test::rows("{JobName:string,Path:string,State:string,Modified:bool}{,,,0}")));

    const dbacccont prod = index.write_prod({.ArchName = "job3", .UUID = "u-1"});
    ASSERT_EQ(prod.size(), 3u);
    EXPECT_EQ(prod[0].archtbl(), vorn::Strpair("System", "SysGlobal"));
    // The erasure stands before the new row, as two rows would count as no production job.
    EXPECT_EQ(prod[1].kind, dbacc::Kind::Erase);
    EXPECT_EQ(vorn::toText(prod[2].record), vorn::toText(test::rows("{ArchName:string,UUID:string}{job3,u-1}")));

    index.refresh_erase({"job3", "nojob"});
    EXPECT_EQ(index.find("job3")->JobName, "");
    index.refresh({.ArchName = "job4"});
    EXPECT_EQ(index.production(), "job4");
    index.refresh({.ArchName = "DefJob"});
    EXPECT_FALSE(index.inProduction());
    // The slot passed in is left out of the search, so job4 may keep its own name "d" while job3
    // may not take it.
    EXPECT_TRUE(index.jobname_used("d", index.find("job3")));
    EXPECT_FALSE(index.jobname_used("d", index.find("job4")));
}

} // namespace
