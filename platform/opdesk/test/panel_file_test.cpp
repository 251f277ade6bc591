// Panel files that are refused, each with the line at fault.
#include "platform/opdesk/test/fixture.hpp"
#include "platform/opdesk/vocabulary.hpp"
#include "platform/vorn/testing/loop.hpp"

#include <gmock/gmock.h>

namespace opdesk {
namespace {

using ::testing::HasSubstr;

constexpr std::string_view onePage = "[[page]]\n[[page.element]]\n";

TEST(PanelFile, AFaultIsRefusedWithFileAndLine) {
    const struct {
        std::string text;
        int line;
        std::string_view says;
    } cases[] = {
        {"[[page]]\ntext = \"a\"\n\n[[page.element]]\nkind = \"knob\"\naddress = \"x\"\nplace = [0, 0, 1, 1]\n", 5,
         "unknown element kind \"knob\""},
        {std::string(onePage) + "kind = \"activator\"\nplace = [0, 0, 1, 1]\n", 2, "has no address"},
        {std::string(onePage) + "kind = \"activator\"\naddress = \"x\"\nplace = [0, 0, 1]\n", 5, "needs 4 numbers"},
        {std::string(onePage) + "kind = \"activator\"\naddress = \"x\"\nplace = [0, -1, 1, 1]\n", 5, "whole number"},
        {std::string(onePage) + "kind = \"activator\"\naddress = \"x\"\nplace = [0, 0, 1, 1]\ntable = \"T\"\n", 6,
         "a activator has no key \"table\""},
        {std::string(onePage) + "kind = \"listbrowser\"\naddress = \"x\"\nplace = [0, 0, 1, 1]\n"
                                "columns = [{name = \"A\", type = \"colour\"}]\n",
         6, "unknown column type \"colour\""},
        {"[window]\nsize = [100, 100]\ncolour = 3\n[[page]]\n", 3, "unknown key \"colour\""},
        {"[window]\nsize = [100, 100\n", 2, ""},
        {"[window]\nsize = [100, 100]\n", 1, "no [[page]]"},
        {"[[page]]\n[texts.en]\nkey = 3\n", 3, "no text"},
    };
    test::TempDir folder;
    for (const auto& [text, line, says] : cases) {
        // Each case overwrites the same file, so no case sees the text of another.
        const auto path = folder.write("panel.toml", text);
        try {
            readPanelFile(path);
            ADD_FAILURE() << text;
        } catch (const PanelFileError& error) {
            // The line is checked twice: as a number for code that uses it, and in the message,
            // which has to begin with path and line.
            EXPECT_EQ(error.line(), line) << text;
            EXPECT_THAT(error.what(), ::testing::StartsWith(fmt::format("{}:{}: ", path.string(), line))) << text;
            EXPECT_THAT(error.what(), HasSubstr(says)) << text;
        }
    }
    // A file that cannot be opened gives the same type of exception, so a caller needs one handler
    // for both.
    EXPECT_THROW(readPanelFile(folder / "missing.toml"), PanelFileError);
}

TEST(PanelFile, ReadsPagesElementsAndTexts) {
    test::TempDir folder;
    // Reads the file that the drawn tests use, so a mistake in that text shows here without a
    // screen.
    const PanelFile file = readPanelFile(folder.write("panel.toml", gadgetPage));
    EXPECT_EQ(file.width, 640);
    EXPECT_EQ(file.wait, 200);
    ASSERT_EQ(file.pages.size(), 2u);
    // Elements keep the order of the file, counted from 0 on each page: index 5 is the list, and
    // index 4, used below, the picture.
    const ElementSpec& list = file.pages[0].elements[5];
    EXPECT_EQ(list.kind, Kind::listbrowser);
    EXPECT_EQ(list.table, "SetTable");
    ASSERT_EQ(list.columns.size(), 3u);
    EXPECT_EQ(list.columns[2].type, vorn::FieldType::Image);
    EXPECT_EQ(file.pages[0].elements[4].pointer, "g.Mark");
    EXPECT_EQ(file.pages[1].elements[1].pageSize, 10);
    EXPECT_EQ(file.texts.at("de").at("Test"), "Pruefen");
}

TEST(PanelStart, AFileThatCannotBeUsedStartsNoPanel) {
    const struct {
        std::string_view element;
        int line;
        std::string_view says;
    } cases[] = {
        {"kind = \"display\"\naddress = \"g.Key\"", 3, "\"g.Key\" is served as iactivator, not as idisplay"},
        {"kind = \"door\"\naddress = \"g.Key\"", 4, "unknown element kind \"door\""},
    };
    for (const auto& [element, line, says] : cases) {
        PanelHost panel(fmt::format("[[page]]\n\n[[page.element]]\n{}\nplace = [0, 0, 10, 10]\n", element));
        ::testing::internal::CaptureStderr();
        // Does not throw for a bad file: the object is created all the same, and the fault shows
        // only in the error output and in the missing desk.
        testing::testdesk& desk = panel.start();
        EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr(fmt::format("panel.toml:{}: {}", line, says)));
        EXPECT_EQ(desk.panel().desk(), nullptr);
    }
}

TEST(PanelStart, AnAddressThatNoElementServesIsRefusedAfterTheWait) {
    PanelHost panel(R"([window]
wait = 50
[[page]]
[[page.element]]
kind = "activator"
address = "g.Key"
place = [0, 0, 10, 10]

[[page.element]]
kind = "activator"
address = "nobody.Key"
place = [0, 20, 10, 10]

[[page.element]]
kind = "display"
address = "g.Picture"
place = [0, 40, 10, 10]
pointer = "nobody.Mark"
)");
    ::testing::internal::CaptureStderr();
    testing::testdesk& object = panel.start();
    Desk& desk = object.desk();
    // The loop has not run since the start, so the 50 ms of the file's wait cannot have ended yet.
    EXPECT_EQ(desk.status(), Desk::Status::waiting);
    ASSERT_TRUE(test::runUntil([&] { return desk.status() != Desk::Status::waiting; }));
    EXPECT_EQ(desk.status(), Desk::Status::refused);
    const Str file = (panel.folder / "panel.toml").string();
    const Str line = file + ":9: no element serves \"nobody.Key\"";
    // Both missing addresses are listed, in the order of the file; an element is named by its
    // head, a pointer by its own line.
    EXPECT_EQ(desk.refusal(), (Mstr{line, file + ":18: no element serves \"nobody.Mark\""}));
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr(line));
    // The panel is refused as a whole: even the key that is served gets no element.
    EXPECT_EQ(desk.element("g.Key"), nullptr);
}

TEST(Units, AreShownAndReadInTheirFormatAndRefusedWhereTheyWouldMislead) {
    Vocabulary vocabulary;
    // The numbers are the base value and the unit value; showing divides by the first and
    // multiplies by the second. A LENGTH of 0.0125 becomes 12.5, and a WIDTH of 1250 becomes 1.25.
    EXPECT_TRUE(vocabulary.defineUnit({"LENGTH", "mm", "%.1f", 1, 1000}));
    EXPECT_TRUE(vocabulary.defineUnit({"SPEED", "m/min", "v = %+8.2e %%", 1, 60}));
    EXPECT_TRUE(vocabulary.defineUnit({"WIDTH", "m", "%.2lf", 1000, 1}));
    // A format needs exactly one conversion of a double, without a width taken from an argument or
    // a long double; "%%" may stand beside it. A base or unit value of 0 and an empty name are
    // refused as well.
    for (const Unit& bad : {Unit{"A", "", "%s", 1, 1}, Unit{"B", "", "%.1f %n", 1, 1}, Unit{"C", "", "%d", 1, 1},
                            Unit{"D", "", "%f", 0, 1}, Unit{"E", "", "%f", 1, 0}, Unit{"", "", "%f", 1, 1},
                            Unit{"F", "", "%f %f", 1, 1}, Unit{"G", "", "%*f", 1, 1}, Unit{"H", "", "%Lf", 1, 1}})
        EXPECT_FALSE(vocabulary.defineUnit(bad)) << bad.format;
    EXPECT_EQ(vocabulary.show("LENGTH", "0.0125"), "0.0125") << "not before the definition is complete";
    vocabulary.completeUnits();
    EXPECT_EQ(vocabulary.show("LENGTH", "0.0125"), "12.5");
    EXPECT_EQ(vocabulary.show("SPEED", "2"), "v = +1.20e+02 %");
    EXPECT_EQ(vocabulary.show("WIDTH", "1250"), "1.25");
    // A value that is no number, and a quantity without a unit, are shown unchanged.
    EXPECT_EQ(vocabulary.show("LENGTH", "long"), "long");
    EXPECT_EQ(vocabulary.show("AREA", "3"), "3");
    // Reading reverses showing: 12.5 * 1 / 1000 gives 0.0125.
    EXPECT_EQ(vocabulary.read("LENGTH", "12.5"), Str("0.0125"));
    EXPECT_EQ(vocabulary.read("LENGTH", "1e3"), Str("1"));
    // The whole text has to be a number, so a decimal comma gives no value rather than 12. For a
    // quantity without a unit, as below, any text passes as it is.
    EXPECT_EQ(vocabulary.read("LENGTH", "12,5"), std::nullopt);
    EXPECT_EQ(vocabulary.read("LENGTH", ""), std::nullopt);
    EXPECT_EQ(vocabulary.read("AREA", "any text"), Str("any text"));

    // The first definition after a completed set begins a new set, so completing it leaves AREA
    // alone.
    vocabulary.defineUnit({"AREA", "m2", "%g", 1, 1});
    vocabulary.completeUnits();
    EXPECT_EQ(vocabulary.unit("LENGTH"), nullptr) << "a new definition replaces the old one whole";
}

} // namespace
} // namespace opdesk
