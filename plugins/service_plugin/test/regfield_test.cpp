// The register field page in a machine edit: the marks of the selected field, and the names of the selected fields.
#include "plugins/service_plugin/test/edit.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;

class RegisterFields : public testing::Test {
protected:
    test::PageEdit edit{R"(
        [serviceregfield.regfield]
        SysArch = "System"
        SelArch = "Selection"
        TypId = "wedge"
        AlignId = "align"
        DataPort = "database"
        spCtrl = "rf.ctrl"
        RegNameIf = "rf.name"
        RegFieldSetIf = "rf.fields"
        RegDspIf = "rf.display"
    )",
                        {{"regfield", "rf.ctrl"}}};
    test::Operator& panel = edit.panel;

    /// The display's marks as "id:x:y:compare".
    vorn::Mstr marks() {
        vorn::Mstr shown;
        const auto rows =
            panel.listBrowser("rf.display")
                .values({"CurReg"}, "", "ItemId:string,ItemPos:dpnt,Compare:bool,MarkCount:int16,RegName:string");
        for (const auto row : *rows)
            shown.push_back(fmt::format("{}:{}:{}:{}:{}:{}", row.get<vorn::Str>("ItemId"),
                                        row.get<vorn::Dpnt>("ItemPos").x, row.get<vorn::Dpnt>("ItemPos").y,
                                        row.get<bool>("Compare"), row.get<std::int16_t>("MarkCount"),
                                        row.get<vorn::Str>("RegName")));
        return shown;
    }
};

TEST_F(RegisterFields, ShowTheMarksOfTheSelectedFieldInMillimetres) {
    auto& fields = panel.listBrowser("rf.fields");
    EXPECT_THAT(fields.items(), ElementsAre("ra", "rb"));
    EXPECT_TRUE(marks().empty());
    EXPECT_EQ(fields.select("ra"), 0);
    EXPECT_THAT(marks(), ElementsAre("m1:12:4.5:true:2:front", "m2:30:4.5:false:2:front"));
    EXPECT_EQ(fields.select("ra"), 0); // the current field again keeps its marks
    EXPECT_EQ(marks().size(), 2u);
    EXPECT_EQ(fields.select("rb"), 0); // no mark of the page's type
    EXPECT_TRUE(marks().empty());
}

TEST_F(RegisterFields, RenameEverySelectedField) {
    auto& fields = panel.listBrowser("rf.fields");
    auto& name = panel.fillin("rf.name");
    EXPECT_EQ(name.type("x"), -1); // outside an edit
    ASSERT_EQ(edit.begin(), 0);
    EXPECT_EQ(fields.select("ra\nrb"), 0);
    EXPECT_EQ(fields.states(), (std::map<vorn::Str, int>{{"ra", 1}, {"rb", 1}}));
    EXPECT_EQ(name.value(), ""); // their names differ
    EXPECT_EQ(name.type("web"), 0);
    EXPECT_EQ(name.value(), "web");
    test::settle();
    EXPECT_EQ(edit.ok(), 0);
    EXPECT_EQ(edit.db.text({"Selection", "PmArray"}, "PaId:string,Name:string"), "{ra,web}{rb,web}");
    EXPECT_EQ(fields.states(), (std::map<vorn::Str, int>{{"ra", 0}, {"rb", 0}})); // an OK clears the selection
}

} // namespace
