// The service pages, where a technician changes the machine's parameters, and a look into the store.

#include "examples/press/pressclient/commands.hpp"
#include "examples/press/pressclient/panel.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/common/testing/database.hpp"

#include <fmt/core.h>

namespace pressclient {

void expect(const std::string& what, int status) {
    if (status != 0)
        throw Refused(fmt::format("{} was refused ({})", what, status));
}

void press(test::Operator& panel, const vorn::Str& address) {
    auto& key = panel.activator(address);
    await("the key " + address + " to be enabled", [&] { return key.refresh().enabled(); });
    expect("the key " + address, key.press());
}

std::vector<std::pair<vorn::Str, vorn::Str>> edits(test::Operator& panel, Arguments arguments) {
    std::vector<std::pair<vorn::Str, vorn::Str>> done;
    for (const std::string& argument : arguments) {
        const std::size_t equals = argument.find('=');
        const std::size_t colon = argument.find(':');
        if (colon != std::string::npos && colon < equals) {
            const vorn::Str list = argument.substr(0, colon), item = argument.substr(colon + 1);
            auto& browser = panel.listBrowser(list);
            await("the list " + list, [&] { return browser.refresh().enabled(); });
            expect(fmt::format("the selection of {} in {}", item, list), browser.select(item));
            done.emplace_back(list, item);
            continue;
        }
        if (equals == std::string::npos) {
            press(panel, argument);
            done.emplace_back(argument, "pressed");
            continue;
        }
        const vorn::Str field = argument.substr(0, equals), value = argument.substr(equals + 1);
        auto& input = panel.fillin(field);
        await("the field " + field, [&] { return input.refresh().enabled(); });
        expect(fmt::format("{} = {}", field, value), input.type(value));
        done.emplace_back(field, input.refresh().value());
    }
    return done;
}

void service(Arguments arguments) {
    test::Operator panel;
    auto& state = panel.text("press.service.EditStateIf");
    expect("the machine edit", panel.activator("press.service.EditMachIf").press());
    await("the machine edit", [&] { return state.refresh().value() == "MODIFIED"; });
    for (const auto& [field, value] : edits(panel, arguments))
        line({"service", field, value});
    expect("the machine edit's OK", panel.activator("press.service.EditOkIf").press());
    await("the stored machine settings", [&] { return state.refresh().value() == "UNMODIFIED"; });
}

void panelEdits(Arguments arguments) {
    test::Operator panel;
    for (const auto& [field, value] : edits(panel, arguments))
        line({"set", field, value});
}

void show(Arguments arguments) {
    test::Operator panel;
    for (const std::string& address : arguments)
        line({"shown", address, panel.text(address).refresh().value()});
}

void table(Arguments arguments) {
    test::Database db("press.database");
    const auto rows = db.query({arguments[0], arguments[1]}, arguments[2]);
    if (!rows)
        throw Refused(fmt::format("{}.{} cannot be read as {}", arguments[0], arguments[1], arguments[2]));
    const vorn::Rcrddscr& columns = rows->descriptor();
    for (std::size_t row = 0; row < rows->size(); ++row) {
        std::vector<std::string> fields{"row"};
        for (std::size_t column = 0; column < columns.size(); ++column) {
            const auto value = rows->value(row, column);
            fields.push_back(value ? vorn::toText(*value) : "");
        }
        line(fields);
    }
}

} // namespace pressclient
