/*
 * Writes the configuration of an edit-session manager, appends the pages a test names, brings both
 * up in one host and presses the manager's keys for the test. Construction and key presses end by
 * settling, so a test goes on with nothing pending. Counting trace lines empties the host's
 * traces, so a count covers what was logged since they were last taken by whichever call.
 */
#include "plugins/service_plugin/test/edit.hpp"

#include <fmt/format.h>

namespace test {

namespace {

std::string listOf(const vorn::Mstrpair& pairs) {
    std::string list;
    // Each pair ends in a comma, the last one too; without pairs the result is empty and the
    // caller's brackets stay as `[]`.
    for (const auto& [name, address] : pairs)
        list += fmt::format("[\"{}\", \"{}\"], ", name, address);
    return list;
}

} // namespace

std::string managerSection(const vorn::Mstrpair& tools, const vorn::Mstrpair& converters) {
    return fmt::format(R"(
        modules = ["service_plugin"]
        [serviceman.manager]
        JobDataBase = "System"
        DataBase = "database"
        Config = "cfgctrl"
        CopCtrl = "copctrl"
        SysCfgProc = "ServiceSysCfg"
        EditMachProc = "ServiceEditMach"
        EditTools = [{}]
        ConvertTools = [{}]
        EditMachIf = "svc.editmach"
        EditOkIf = "svc.ok"
        EditApplyIf = "svc.apply"
        EditCancelIf = "svc.cancel"
        EditStateIf = "svc.state"
    )",
                       listOf(tools), listOf(converters));
}

PageEdit::PageEdit(const std::string& pages, const vorn::Mstrpair& tools, std::string_view catalogue)
    : host(catalogue) {
    host.addTransferManagers();
    // The pages come behind the manager's section, so their text must open with a section header
    // of its own; a bare key there would fall into [serviceman.manager].
    host.configure(managerSection(tools) + pages);
    settle();
}

int PageEdit::press(const char* key) {
    // Taken before settling, so this is the key's own answer and not the outcome of the work it
    // sets off.
    const int answer = panel.activator(key).press();
    settle();
    return answer;
}

} // namespace test

namespace test {

int PageEdit::traced(const vorn::Str& text) {
    int count = 0;
    // Takes all lines, so those without `text` are gone for a later call too. A line that holds
    // `text` twice counts once.
    for (const vorn::Str& line : host.takeTraces())
        count += line.find(text) != vorn::Str::npos;
    return count;
}

} // namespace test
