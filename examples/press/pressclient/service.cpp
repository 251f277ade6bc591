// The service pages, where a technician changes the machine's parameters, and a look into the store.

#include "examples/press/pressclient/commands.hpp"
#include "examples/press/pressclient/panel.hpp"
#include "platform/vorn/testing/ports.hpp"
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
    // Each poll refreshes the key first, so the wait sees a change made after the panel was
    // opened.
    await("the key " + address + " to be enabled", [&] { return key.refresh().enabled(); });
    expect("the key " + address, key.press());
}

std::vector<std::pair<vorn::Str, vorn::Str>> edits(test::Operator& panel, Arguments arguments) {
    std::vector<std::pair<vorn::Str, vorn::Str>> done;
    for (const std::string& argument : arguments) {
        const std::size_t equals = argument.find('=');
        const std::size_t colon = argument.find(':');
        // Whichever sign comes first decides. A missing '=' is npos, the largest value, so
        // "a.list:item" is a selection, while "a.field=10:30" has its '=' first and types "10:30".
        // An item may itself contain '='.
        if (colon != std::string::npos && colon < equals) {
            const vorn::Str list = argument.substr(0, colon), item = argument.substr(colon + 1);
            auto& browser = panel.listBrowser(list);
            await("the list " + list, [&] { return browser.refresh().enabled(); });
            expect(fmt::format("the selection of {} in {}", item, list), browser.select(item));
            done.emplace_back(list, item);
            continue;
        }
        // Neither sign is left to find here, so the whole argument is the key's address.
        if (equals == std::string::npos) {
            press(panel, argument);
            done.emplace_back(argument, "pressed");
            continue;
        }
        const vorn::Str field = argument.substr(0, equals), value = argument.substr(equals + 1);
        auto& input = panel.fillin(field);
        await("the field " + field, [&] { return input.refresh().enabled(); });
        expect(fmt::format("{} = {}", field, value), input.type(value));
        // Read back after typing, so the result carries the field's own form of the value: 3 typed
        // into a speed field can come back as "3.0".
        done.emplace_back(field, input.refresh().value());
    }
    return done;
}

// The edit must be open before the fields are typed into, and its OK is what stores them. An
// action's answer of 0 says only that it was accepted, so the state text is awaited after both
// presses. If an edit throws, OK is never pressed. The lines are printed before the OK, so only
// exit status 0 tells that the settings were stored.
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

// Opens no edit and presses no OK of its own; a caller who needs them names those keys among the
// arguments. One panel serves the whole list, so an edit opened by one argument is still open for
// the next.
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

/// The columns asked for, each of which the table must have with that type: the store answers a column that it does
/// not have, or has with another type, with empty values.
vorn::Rcrddscr columnsOf(test::Database& db, const vorn::Strpair& archtbl, const std::string& asked) {
    const std::string table = archtbl.first + "." + archtbl.second;
    vorn::Rcrddscr columns;
    try {
        columns = vorn::Rcrddscr(asked);
    } catch (const std::invalid_argument&) {
        // The parser's exception is replaced by a refusal that shows the expected form, as for
        // "JobArchiv" without its type.
        throw Refused(fmt::format("the columns of {} are NAME:TYPE,..., not {}", table, asked));
    }
    vorn::Mrcrd definition;
    // Any answer but 0 is taken to mean that the table does not exist.
    if (test::answer(db.port, db.port.tbldef_query(archtbl, &definition)) != 0)
        throw Refused(fmt::format("the store has no table {}", table));
    // The definition has one row for each column of the table, so names and types run in parallel
    // and an index found in one is valid in the other.
    const std::vector<vorn::Str> names = definition.column(idatabase::TableDef::Name);
    const std::vector<vorn::Str> types = definition.column(idatabase::TableDef::Type);
    for (const vorn::Column& column : columns) {
        const auto found = std::ranges::find(names, column.name);
        if (found == names.end())
            throw Refused(fmt::format("{} has no column {}", table, column.name));
        const vorn::Str& stored = types[std::size_t(found - names.begin())];
        // The definition holds the type as text, hence the comparison by type name: asking for
        // JobArchiv:int32 where the store has string is refused.
        if (stored != vorn::typeName(column.type))
            throw Refused(
                fmt::format("{}'s column {} is {}, not {}", table, column.name, stored, vorn::typeName(column.type)));
    }
    return columns;
}

void table(Arguments arguments) {
    test::Database db("press.database");
    const vorn::Strpair archtbl{arguments[0], arguments[1]};
    // Checked before the query, because a wrong column would otherwise come back as empty values
    // that look like real ones.
    const vorn::Rcrddscr columns = columnsOf(db, archtbl, arguments[2]);
    const auto rows = db.query(archtbl, arguments[2]);
    if (!rows)
        throw Refused(fmt::format("{}.{} cannot be read as {}", arguments[0], arguments[1], arguments[2]));
    for (std::size_t row = 0; row < rows->size(); ++row) {
        std::vector<std::string> fields{"row"};
        for (std::size_t column = 0; column < columns.size(); ++column) {
            const auto value = rows->value(row, column);
            // A missing value becomes an empty field, so each line has "row" plus one field for
            // each column asked for, in the order asked.
            fields.push_back(value ? vorn::toText(*value) : "");
        }
        line(fields);
    }
}

} // namespace pressclient
