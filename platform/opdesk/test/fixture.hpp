// A panel at work in a test: an object that serves one element of each kind, and the object that starts the panel
// from a file of the test.
#pragma once

#include "platform/opdesk/test/gadget.hpp"
#include "platform/opdesk/testing/testdesk.hpp"
#include "platform/testing/files.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/values/record.hpp"

namespace opdesk {

/// One page with an element of each kind, at the addresses that `gadget` serves.
inline constexpr std::string_view gadgetPage = R"(
[window]
size = [640, 480]
wait = 200

[[page]]
text = "page.main"

[[page.element]]
kind = "activator"
address = "g.Key"
place = [10, 10, 100, 30]
text = "Test"

[[page.element]]
kind = "activator"
address = "g.Off"
place = [120, 10, 100, 30]
text = "off"

[[page.element]]
kind = "strdisplay"
address = "g.Title"
place = [230, 10, 200, 30]
text = "title"

[[page.element]]
kind = "fillin"
address = "g.Length"
place = [10, 50, 200, 30]
text = "length"
unit = "LENGTH"

[[page.element]]
kind = "display"
address = "g.Picture"
place = [10, 90, 60, 40]
pointer = "g.Mark"

[[page.element]]
kind = "listbrowser"
address = "g.Sets"
place = [230, 50, 300, 180]
table = "SetTable"
columns = [{name = "ItemName", type = "string"}, {name = "Text", type = "string", text = "column.text"},
           {name = "Thumb", type = "image"}]

[[page]]
text = "page.more"

[[page.element]]
kind = "sheet"
address = "g.Masks"
place = [10, 10, 200, 160]

[[page.element]]
kind = "seqviewer"
address = "g.Trend"
place = [220, 10, 200, 300]
pagesize = 10
columns = [{name = "Speed", type = "double", text = "column.speed"}]

[texts.en]
Test = "Test"
"page.main" = "Main"
"machine.0" = "Stopped"
"machine.1" = "Running"

[texts.de]
Test = "Pruefen"
"page.main" = "Haupt"
)";

/// A `UnitSpec` table with no unit in it.
inline vorn::Mrcrd noUnits() {
    return vorn::Mrcrd(vorn::Rcrddscr("OpdeskFormat:string,OpdeskType:string,OpdeskText:string,BaseValue:double,"
                                      "UnitValue:double"));
}

/// A `UnitSpec` table that shows a LENGTH, kept in metres, in millimetres with one decimal.
inline vorn::Mrcrd millimetres() {
    vorn::Mrcrd units = noUnits();
    units.append()
        .set("OpdeskFormat", "%.1f")
        .set("OpdeskType", "LENGTH")
        .set("OpdeskText", "mm")
        .set("BaseValue", 1.0)
        .set("UnitValue", 1000.0);
    return units;
}

/// Serves a gadget "g" and runs a testdesk "desk" on a file of the test.
struct PanelHost {
    static test::Host::Settings addresses() {
        test::Host::Settings settings;
        for (const Str& name : gadget().attributeNames())
            settings.push_back({name, "g." + name});
        return settings;
    }

    explicit PanelHost(std::string_view file = gadgetPage) { folder.write("panel.toml", file); }

    /// Starts the desk with these settings and `TextFile` = "panel.toml".
    testing::testdesk& start(test::Host::Settings settings = {}) {
        settings.push_back({"MainPath", folder.path().string()});
        settings.push_back({"TextFile", "panel.toml"});
        return dynamic_cast<testing::testdesk&>(host.create("testdesk", "desk", settings));
    }

    test::TempDir folder;
    test::Host host{
        vorn::Module{"gadgets", {vorn::applclass<gadget>("gadget"), vorn::applclass<testing::testdesk>("testdesk")}}};
    gadget& object = dynamic_cast<gadget&>(host.create("gadget", "g", addresses()));
};

} // namespace opdesk
