#include "platform/testing/files.hpp"
#include "plugins/common/store/catalogue.hpp"

#include <gmock/gmock.h>

namespace {

using testing::HasSubstr, testing::ThrowsMessage;

const store::CatalogueFile base{"base.toml", R"(
    archives.Job = ["one", "two"]
    [Job.Web]
    columns = ["Name:string", "Width:double"]
    key = ["Name"]
    rows = [{Name = "a b", Width = 1.5}]
)"};

TEST(Catalogue, ATableHasTheColumnsAndRowsOfAllFiles) {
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
    EXPECT_EQ(test::readFile(folder / "one/dbscheme"),
              "[Web]\nName Type Key Export\nWidth double 0 0\nPic image 0 1\nAt lpnt 0 0\nName string 1 0\n");
    EXPECT_EQ(test::readFile(folder / "one/Web"), "[Web]\nWidth Pic At Name \n1.5 NONE 0:0 a\\ b \n");
    EXPECT_EQ(test::readFile(folder / "two/Web"), "[Web]\nWidth Pic At Name \n0 NONE 1:2 c \n1.5 NONE 1:2 a\\ b \n");
    EXPECT_THAT([&] { store::makeStore({base}, folder.path()); },
                ThrowsMessage<std::exception>(HasSubstr("not empty")));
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
    };
    const test::TempDir folder;
    for (const auto& [text, message] : cases) {
        const store::Catalogue catalogue{base, {"bad.toml", text}};
        EXPECT_THAT([&] { store::makeStore(catalogue, folder.path()); },
                    ThrowsMessage<std::runtime_error>(HasSubstr(message)));
    }
    EXPECT_TRUE(is_empty(folder.path()));
}

} // namespace
