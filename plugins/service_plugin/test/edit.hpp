// A machine edit of service pages as service staff make it: the edit-session manager with the pages that a test names,
// on the real data manager, configuration manager and process coordination, at one panel.
//
//     test::PageEdit edit{R"([serviceregister.register] ...)", {{"register", "reg.ctrl"}}};
//     edit.begin();
//     EXPECT_EQ(edit.panel.fillin("reg.cycle").type("16"), 0);
//     edit.ok();
#pragma once

#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/testing/loop.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"

namespace test {

/// The configuration's start, up to the end of the manager's section: the manager on the real data manager,
/// configuration manager and coordination, its panel keys at "svc.editmach", "svc.ok", "svc.apply" and "svc.cancel",
/// its state at "svc.state". `tools` and `converters` are names and addresses.
std::string managerSection(const vorn::Mstrpair& tools, const vorn::Mstrpair& converters = {});

class PageEdit {
public:
    /// `pages` is the configuration of the pages, `tools` their names and `spCtrl` addresses.
    PageEdit(const std::string& pages, const vorn::Mstrpair& tools, std::string_view catalogue = {});

    /// Each presses its key and waits until the manager is done; the answer is the key's.
    int begin() { return press("svc.editmach"); }
    int ok() { return press("svc.ok"); }
    int apply() { return press("svc.apply"); }
    int cancel() { return press("svc.cancel"); }
    bool editing() { return panel.text("svc.state").value() == "MODIFIED"; }
    /// The trace lines that hold `text` since the last call.
    int traced(const vorn::Str& text);

    PressHost host;
    Database db;
    Operator panel{1};

private:
    int press(const char* key);
};

} // namespace test
