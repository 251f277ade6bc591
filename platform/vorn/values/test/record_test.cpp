/*
 * Checks record lists: rows of typed cells whose columns are fixed by a descriptor. Typed field
 * constants serve both to build descriptors and to reach cells, while other calls name a column by
 * string and take the type from the value. Most tests start from the same three-row list, made
 * afresh by each call to defects(), so it also serves as the unchanged copy to compare with.
 */
#include "platform/vorn/values/record.hpp"

#include <gmock/gmock.h>

#include <thread>

namespace vorn {
namespace {

using testing::ElementsAre;

constexpr Field<Str> Id{"Id"};
constexpr Field<int16_t> Class{"Class"};
constexpr Field<bool> Seen{"Seen"};
constexpr Field<Mrcrd> Parts{"Parts"};

Mrcrd defects() {
    // Cells that are not set keep the zero value of their type: "Seen" is false in rows a and c,
    // and "Parts" is an empty list everywhere.
    Mrcrd list({Id, Class, Seen, Parts});
    list.append().set(Id, "a").set(Class, 2);
    list.append().set(Id, "b").set(Class, 1).set(Seen, true);
    list.append().set(Id, "c").set(Class, 2);
    return list;
}

TEST(Descriptor, IsTheSameFromFieldsTableAndText) {
    const Rcrddscr descriptor{Id, Class};
    EXPECT_EQ(descriptor, (Rcrddscr{{"Id", FieldType::String}, {"Class", FieldType::Int16}}));
    EXPECT_EQ(descriptor, Rcrddscr("Id:string,Class:int16"));
    EXPECT_NE(descriptor, Rcrddscr("Class:int16,Id:string"));
    EXPECT_NE(descriptor, Rcrddscr("Id:string,Class:int32"));
    EXPECT_THROW(Rcrddscr("Id:text"), std::invalid_argument);
    EXPECT_TRUE(descriptor.contains(Class));
    EXPECT_FALSE(descriptor.contains(Field<double>{"Class"}));
}

TEST(RecordList, AccessToAMissingRowOrColumnOrAnotherTypeFailsSoftly) {
    Mrcrd list = defects();
    // A row past the end, an unknown column, and a column that exists but holds strings.
    const std::pair<size_t, Field<int16_t>> misses[] = {{3, Class}, {0, {"Klass"}}, {0, {"Id"}}};
    for (const auto& [row, field] : misses) {
        EXPECT_EQ(list.get(row, field), 0);
        EXPECT_EQ(list.tryGet(row, field), std::nullopt);
        EXPECT_FALSE(list.set(row, field, 7));
        EXPECT_FALSE(list.setValue(row, field.name, int16_t(7)));
    }
    EXPECT_FALSE(list.set(0, "Class", 7)) << "an int is not an int16";
    EXPECT_EQ(list, defects());
    EXPECT_TRUE(list.set<int16_t>(0, "Class", 7));
    EXPECT_EQ(list[0].get<int16_t>("Class"), 7);
}

TEST(RecordList, ResizeKeepsLeadingRowsAndZeroesNewOnes) {
    Mrcrd list = defects();
    // Shrinking first and growing again shows that the second row is really new and does not bring
    // back "b" and its true.
    ASSERT_TRUE(list.resize(1));
    ASSERT_TRUE(list.resize(2));
    EXPECT_FALSE(list.resize(size_t(-1)));
    EXPECT_THAT(list.column(Id), ElementsAre("a", ""));
    EXPECT_THAT(list.column(Seen), ElementsAre(false, false));
}

TEST(RecordList, ClearKeepsTheDescriptorAndEqualsAFreshList) {
    Mrcrd list = defects();
    list.clear();
    EXPECT_EQ(list.descriptor(), defects().descriptor());
    // Lists without rows are equal whatever their descriptors; as soon as there is a row, the
    // descriptors count too.
    EXPECT_EQ(list, Mrcrd());
    EXPECT_NE(Mrcrd(Rcrddscr("A:int32"), 1), Mrcrd(Rcrddscr("B:int32"), 1));
}

TEST(RecordList, FindGivesTheRowCountWhenNothingMatches) {
    const Mrcrd list = defects();
    EXPECT_EQ(list.find(Class, 2), 0);
    EXPECT_EQ(list.find(Class, 2, 1), 2);
    // A start past the end also gives the row count, 3. Searching an int16 column for the double
    // 2.0 finds nothing, since the type must match as well.
    EXPECT_EQ(list.find(Class, 2, 9), 3);
    EXPECT_EQ(list.findValue("Id", Str("b")), 1);
    EXPECT_EQ(list.findValue("Class", 2.0), 3);
    EXPECT_FALSE(list[list.find(Id, "z")]);
}

TEST(RecordList, RowsAreInsertedErasedAndOrderedWithAllTheirCells) {
    Mrcrd list = defects();
    list.insert(1).set(Id, "x");
    // The inserted row has class 0 and comes first. Rows a and c tie at 2 and must keep their
    // former order.
    list.sort([](auto a, auto b) { return a[Class] < b[Class]; });
    EXPECT_THAT(list.column(Id), ElementsAre("x", "b", "a", "c"));
    EXPECT_FALSE(list.erase(4));
    EXPECT_TRUE(list.erase(0));
    EXPECT_EQ(list.eraseIf([](auto row) { return row[Id] == "a"; }), 1);
    EXPECT_THAT(list.column(Seen), ElementsAre(true, false));
    // Reaches far past the last row and must remove just the rows that exist.
    EXPECT_TRUE(list.erase(1, 100));
    EXPECT_THAT(list.column(Id), ElementsAre("b"));
}

TEST(RecordList, RowsAreCopiedByColumnNameAndType) {
    Mrcrd other(Rcrddscr("Extra:double,Class:int32,Id:string"));
    // "Class" is int32 here and int16 in the source, so it is not copied and stays 0, as the last
    // check shows.
    other.appendAll(defects());
    // Source and target are the same list: it must grow from 3 rows to 6 and not chase its own
    // growing end.
    other.appendAll(other);
    EXPECT_THAT(other.column(Id), ElementsAre("a", "b", "c", "a", "b", "c"));
    EXPECT_EQ(other.tryGet<int32_t>(0, "Class"), 0);
}

TEST(RecordList, NestedListsKeepTheirOwnDescriptorsAndAListMayHoldItsOwnCopy) {
    Mrcrd list = defects();
    // The cell must receive the list as it was before this call, with empty "Parts"; a reference
    // to itself would never end when compared or printed.
    list.set(0, Parts, list);
    list.set(1, Parts, Mrcrd(Rcrddscr("Level:double"), 1));
    EXPECT_EQ(list[0][Parts], defects());
    EXPECT_EQ(testing::PrintToString(list.filter([](auto row) { return row[Seen]; })),
              "[{Id=b Class=1 Seen=1 Parts=[{Level=0}]}]");
}

TEST(RecordList, CopiesChangeApartAlsoOnOtherThreads) {
    for (int round = 0; round < 50; ++round) {
        Mrcrd list = defects();
        // The reader compares and clears its copy while this thread changes cells and removes a
        // row, so neither may touch storage that the other still uses.
        std::jthread reader([copy = list]() mutable {
            EXPECT_EQ(copy, defects());
            copy.clear();
        });
        for (auto row : list)
            row.set(Id, "changed");
        list.erase(0);
    }
}

} // namespace
} // namespace vorn
