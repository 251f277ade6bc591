/*
 * Builds stores from catalogues held in strings and compares the written files, or the error
 * message, with the expected text. The tests cover merging several files, taking columns from a
 * record, and faults. They share `base` and `records`, so a change to either shifts the
 * expectations of more than one test.
 */
#include "platform/testing/files.hpp"
#include "plugins/common/store/catalogue.hpp"

#include <gmock/gmock.h>

namespace {

using testing::HasSubstr, testing::ThrowsMessage;

// `Job` stands for both archives, so `[Job.Web]` gives each of them this table, while `[two.Web]`
// in another file adds to one only.
const store::CatalogueFile base{"base.toml", R"(
    archives.Job = ["one", "two"]
    [Job.Web]
    columns = ["Name:string", "Width:double"]
    key = ["Name"]
    rows = [{Name = "a b", Width = 1.5}]
)"};

TEST(Catalogue, ATableHasTheColumnsAndRowsOfAllFiles) {
    // Comes first in the catalogue yet uses `Job`, which only `base` lists, so the archives of all
    // files must be known before any table is resolved.
    const store::CatalogueFile earlier{"earlier.toml", R"(
        [Job.Web]
        columns = ["Width:double", "Pic:image", "At:lpnt"]
        export = ["Pic"]
        [two.Web]
        rows = [{Name = "c"}]
        set = {At = [1, 2]}
    )"};
    const test::TempDir folder;
    store::makeStore({earlier, base}, folder.path());

    EXPECT_EQ(test::readFile(folder / "dbindex"), "[DbIndex]\nArchiv State\none 1\ntwo 1\n");
    // Columns keep the order in which they first occur: three from `earlier`, then Name from
    // `base`. Width occurs in both with the same type and is stored once.
    EXPECT_EQ(test::readFile(folder / "one/dbscheme"),
              "[Web]\nName Type Key Export\nWidth double 0 0\nPic image 0 1\nAt lpnt 0 0\nName string 1 0\n");
    EXPECT_EQ(test::readFile(folder / "one/Web"), "[Web]\nWidth Pic At Name \n1.5 NONE 0:0 a\\ b \n");
    // The row "c" comes first, with its file, and has Width 0 because it names none. `set` gives
    // At to both rows, including the one from the later file.
    EXPECT_EQ(test::readFile(folder / "two/Web"), "[Web]\nWidth Pic At Name \n0 NONE 1:2 c \n1.5 NONE 1:2 a\\ b \n");
    // The folder still holds the store made above, which is what this call must refuse.
    EXPECT_THAT([&] { store::makeStore({base}, folder.path()); },
                ThrowsMessage<std::exception>(HasSubstr("not empty")));
}

const store::Records records{{"p.toml", R"(
    [Web]
    declared = "plugins/p/tables.idl:3"
    columns = ["Name:string", "Width:double", "Pic:image"]
)"}};

TEST(Catalogue, ATableMayTakeItsColumnsFromARecord) {
    const store::CatalogueFile named{"named.toml", R"(
        archives.Job = ["one"]
        [Job.Web]
        record = "Web"
        columns = ["Width:double", "Name:string", "Pic:image"]
        rows = [{Name = "a", Width = 2}]
        [one.Web]
        columns = ["At:lpnt"]
    )"};
    const test::TempDir folder;
    store::makeStore({named}, folder.path(), records);
    // The record's order wins over that of `columns`, which starts with Width. At follows from a
    // section that names no record, and so may go beyond it.
    EXPECT_EQ(test::readFile(folder / "one/dbscheme"),
              "[Web]\nName Type Key Export\nName string 0 0\nWidth double 0 0\nPic image 0 0\nAt lpnt 0 0\n");
    EXPECT_EQ(test::readFile(folder / "one/Web"), "[Web]\nName Width Pic At \na 2 NONE 0:0 \n");
}

TEST(Catalogue, AFaultIsNamedWithItsLineAndNothingIsWritten) {
    const std::pair<std::string, std::string> cases[] = {
        {"[Jobs.Web]", "bad.toml:1: 'Jobs' is not listed"},
        {"[one.Web]\ncolumns = ['Width:int32']", "bad.toml:2: one.Web: 'Width' is already of type double"},
        {"[one.Web]\ncolumns = ['string']", "bad.toml:2: one.Web: 'string': expected"},
        {"[one.Web]\nrow = []", "bad.toml:2: one.Web: unknown key 'row'"},
        {"[one.Web]\nrows = [{Width = 'wide'}]", "bad.toml:2: one.Web.Width: expected double"},
        {"[one.Wep]\nrows = []", "bad.toml:1: one.Wep: no file gives this table columns"},
        {"[one.'../x']", "bad.toml:1: the name '../x' is not allowed"},
        {"[one.Web]\nrecord = 'Wep'", "bad.toml:2: one.Web: no plug-in declares the record 'Wep'"},
        {"[one.Pics]\nrecord = 'Web'\ncolumns = [\n  'Name:string',\n  'Width:int16',\n]",
         "bad.toml:5: one.Pics: 'Width' is a double in the record Web (plugins/p/tables.idl:3)"},
        {"[one.Pics]\nrecord = 'Web'\ncolumns = ['Name:string', 'Size:double', 'Pic:image']",
         "bad.toml:3: one.Pics: 'Size' is not a column of the record Web"},
        {"[one.Pics]\nrecord = 'Web'\ncolumns = ['Name:string', 'Pic:image']",
         "bad.toml:3: one.Pics: lacks 'Width' of the record Web"},
        {"[Job.Pics]\ncolumns = ['Pic:mstr']\n[one.Pics]\nrecord = 'Web'",
         "bad.toml:4: one.Pics: 'Pic' is already of type mstr"},
    };
    const test::TempDir folder;
    for (const auto& [text, message] : cases) {
        const store::Catalogue catalogue{base, {"bad.toml", text}};
        EXPECT_THAT([&] { store::makeStore(catalogue, folder.path(), records); },
                    ThrowsMessage<std::runtime_error>(HasSubstr(message)));
    }
    // All cases share the folder, so one check covers them all.
    EXPECT_TRUE(is_empty(folder.path()));

    // `base` names no record, so the double declaration is refused even when no table uses it.
    const store::Records twice{records[0], {"q.toml", "[Web]\ndeclared = 'plugins/q/tables.idl:9'\ncolumns = []"}};
    EXPECT_THAT([&] { store::makeStore({base}, folder.path(), twice); },
                ThrowsMessage<std::runtime_error>(HasSubstr("q.toml:1: the record Web is declared twice: "
                                                            "plugins/p/tables.idl:3 and plugins/q/tables.idl:9")));
}

} // namespace
