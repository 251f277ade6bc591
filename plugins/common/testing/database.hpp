// A client of the data manager whose requests return their answers. Rows are given and compared in their text form.
//
//     test::Database db;
//     EXPECT_EQ(db.insert({"job1", "JobDscr"}, test::rows("{JobName:string}{Labels}")), 0);
//     EXPECT_EQ(db.text({"job1", "JobDscr"}, "JobName:string,Customer:string"), "{Labels,}");
#pragma once

#include "ifaces/dataman_ifc/idatabase.hpp"
#include "platform/vorn/testing/ports.hpp"

namespace test {

/// A record list from its text form. Throws if the text is malformed.
vorn::Mrcrd rows(std::string_view text);

class Database {
public:
    explicit Database(const vorn::Str& address = "database");

    /// Begins a transaction and returns its number.
    int32_t begin();
    /// The transaction in which the accesses run; 0 for none. Set it to work in another client's.
    int32_t tan = 0;
    // Both set `tan` back to 0.
    int commit();
    int cancel();

    int insert(const vorn::Strpair& archtbl, const vorn::Mrcrd& rows);
    int update(const vorn::Strpair& archtbl, const vorn::Mrcrd& rows, const vorn::Str& selection = idatabase::AllRows);
    int erase(const vorn::Strpair& archtbl, const vorn::Str& selection = idatabase::AllRows);
    /// `columns` as in "Name:string,Size:int32". Nothing if the query is refused.
    std::optional<vorn::Mrcrd> query(const vorn::Strpair& archtbl, std::string_view columns,
                                     const vorn::Str& selection = idatabase::AllRows);
    /// The same rows as text, such as "{a,1}{b,2}", or "refused".
    vorn::Str text(const vorn::Strpair& archtbl, std::string_view columns,
                   const vorn::Str& selection = idatabase::AllRows);

    /// Adds tables to those whose changes it hears of.
    int watch(const vorn::Mstrpair& tables);
    /// The callbacks since the last call, such as "TblModify 0 job1:JobDscr" or "TaCommit 1".
    vorn::Mstr takeNotices();

    /// For all other requests, with `test::answer`.
    idatabase::Client port;

private:
    vorn::Mstr notices_;
};

} // namespace test
