#include "platform/opdesk/panel_file.hpp"

#include <fmt/format.h>
#include <toml++/toml.h>

namespace opdesk {

namespace {

constexpr std::pair<Kind, std::string_view> kinds[] = {
    {Kind::activator, "activator"}, {Kind::strdisplay, "strdisplay"},   {Kind::fillin, "fillin"},
    {Kind::display, "display"},     {Kind::listbrowser, "listbrowser"}, {Kind::sheet, "sheet"},
    {Kind::seqviewer, "seqviewer"},
};

constexpr std::string_view interfaces[] = {"iactivator",   "istrdisplay", "istrfillin", "idisplay",
                                           "ilistbrowser", "isheet",      "iseqviewer"};

int lineOf(const toml::node& node) {
    return static_cast<int>(node.source().begin.line);
}

/// Reads one file; every error names the line of the node at fault.
class Reader {
public:
    explicit Reader(std::filesystem::path path) : path_(std::move(path)) {}

    PanelFile read() {
        toml::table root;
        try {
            root = toml::parse_file(path_.string());
        } catch (const toml::parse_error& error) {
            throw PanelFileError(path_, static_cast<int>(error.source().begin.line), Str(error.description()));
        }
        PanelFile file;
        file.path = path_;
        allowOnly(root, {"window", "page", "texts"});
        if (const toml::node* window = root.get("window"))
            readWindow(tableOf(*window, "window"), file);
        if (const toml::node* pages = root.get("page"))
            for (const toml::node& page : arrayOf(*pages, "page"))
                file.pages.push_back(readPage(tableOf(page, "page")));
        if (file.pages.empty())
            fail(1, "the file has no [[page]]");
        if (const toml::node* texts = root.get("texts"))
            readTexts(tableOf(*texts, "texts"), file);
        return file;
    }

private:
    [[noreturn]] void fail(int line, const Str& what) const { throw PanelFileError(path_, line, what); }
    [[noreturn]] void fail(const toml::node& node, const Str& what) const { fail(lineOf(node), what); }

    const toml::table& tableOf(const toml::node& node, std::string_view name) const {
        if (!node.is_table())
            fail(node, fmt::format("{} is no table", name));
        return *node.as_table();
    }

    const toml::array& arrayOf(const toml::node& node, std::string_view name) const {
        if (!node.is_array())
            fail(node, fmt::format("{} is no list", name));
        return *node.as_array();
    }

    Str textOf(const toml::node& node, std::string_view name) const {
        if (!node.is_string())
            fail(node, fmt::format("{} is no text", name));
        return Str(**node.as_string());
    }

    int numberOf(const toml::node& node, std::string_view name, std::int64_t min, std::int64_t max) const {
        if (!node.is_integer() || **node.as_integer() < min || **node.as_integer() > max)
            fail(node, fmt::format("{} is no whole number from {} to {}", name, min, max));
        return static_cast<int>(**node.as_integer());
    }

    void allowOnly(const toml::table& table, std::initializer_list<std::string_view> keys) const {
        for (const auto& [key, value] : table)
            if (std::find(keys.begin(), keys.end(), key.str()) == keys.end())
                fail(value, fmt::format("unknown key \"{}\"", key.str()));
    }

    std::vector<int> numbersOf(const toml::node& node, std::string_view name, std::size_t count) const {
        const toml::array& list = arrayOf(node, name);
        if (list.size() != count)
            fail(node, fmt::format("{} needs {} numbers", name, count));
        std::vector<int> numbers;
        for (const toml::node& number : list)
            numbers.push_back(numberOf(number, name, 0, 100'000));
        return numbers;
    }

    void readWindow(const toml::table& window, PanelFile& file) const {
        allowOnly(window, {"size", "wait"});
        if (const toml::node* size = window.get("size")) {
            const std::vector<int> numbers = numbersOf(*size, "size", 2);
            file.width = std::max(numbers[0], 1);
            file.height = std::max(numbers[1], 1);
        }
        if (const toml::node* wait = window.get("wait"))
            file.wait = numberOf(*wait, "wait", 0, 600'000);
    }

    PageSpec readPage(const toml::table& table) const {
        allowOnly(table, {"text", "element"});
        PageSpec page{.line = lineOf(table)};
        if (const toml::node* text = table.get("text"))
            page.text = textOf(*text, "text");
        if (const toml::node* elements = table.get("element"))
            for (const toml::node& element : arrayOf(*elements, "element"))
                page.elements.push_back(readElement(tableOf(element, "element")));
        return page;
    }

    ElementSpec readElement(const toml::table& table) const {
        ElementSpec element{.line = lineOf(table)};
        const toml::node* kind = table.get("kind");
        if (!kind)
            fail(table, "the element has no kind");
        const Str kindName = textOf(*kind, "kind");
        const auto known = std::find_if(std::begin(kinds), std::end(kinds),
                                        [&](const auto& entry) { return entry.second == kindName; });
        if (known == std::end(kinds))
            fail(*kind, fmt::format("unknown element kind \"{}\"", kindName));
        element.kind = known->first;

        std::vector<std::string_view> keys{"kind", "address", "place", "text"};
        switch (element.kind) {
        case Kind::strdisplay:
        case Kind::fillin: keys.push_back("unit"); break;
        case Kind::display: keys.push_back("pointer"); break;
        case Kind::listbrowser: keys.insert(keys.end(), {"table", "columns"}); break;
        case Kind::seqviewer: keys.insert(keys.end(), {"columns", "pagesize"}); break;
        default: break;
        }
        for (const auto& [key, value] : table)
            if (std::find(keys.begin(), keys.end(), key.str()) == keys.end())
                fail(value, fmt::format("a {} has no key \"{}\"", kindName, key.str()));

        const toml::node* address = table.get("address");
        if (!address || textOf(*address, "address").empty())
            fail(table, "the element has no address");
        element.address = textOf(*address, "address");
        const toml::node* place = table.get("place");
        if (!place)
            fail(table, "the element has no place");
        const std::vector<int> numbers = numbersOf(*place, "place", 4);
        element.place = {numbers[0], numbers[1], numbers[2], numbers[3]};
        if (const toml::node* text = table.get("text"))
            element.text = textOf(*text, "text");
        if (const toml::node* unit = table.get("unit"))
            element.unit = textOf(*unit, "unit");
        if (const toml::node* pointer = table.get("pointer")) {
            element.pointer = textOf(*pointer, "pointer");
            element.pointerLine = lineOf(*pointer);
        }
        if (const toml::node* name = table.get("table"))
            element.table = textOf(*name, "table");
        if (const toml::node* size = table.get("pagesize"))
            element.pageSize = numberOf(*size, "pagesize", 1, 10'000);
        if (const toml::node* columns = table.get("columns"))
            for (const toml::node& column : arrayOf(*columns, "columns"))
                element.columns.push_back(readColumn(tableOf(column, "column")));
        return element;
    }

    Column readColumn(const toml::table& table) const {
        allowOnly(table, {"name", "type", "text"});
        const toml::node* name = table.get("name");
        const toml::node* type = table.get("type");
        if (!name || !type)
            fail(table, "a column has a name and a type");
        Column column{.name = textOf(*name, "name")};
        const std::optional<vorn::FieldType> known = vorn::fieldTypeNamed(textOf(*type, "type"));
        if (!known)
            fail(*type, fmt::format("unknown column type \"{}\"", textOf(*type, "type")));
        column.type = *known;
        if (const toml::node* text = table.get("text"))
            column.text = textOf(*text, "text");
        return column;
    }

    void readTexts(const toml::table& texts, PanelFile& file) const {
        for (const auto& [language, table] : texts) {
            auto& entries = file.texts[Str(language.str())];
            for (const auto& [key, text] : tableOf(table, "a language's texts"))
                entries[Str(key.str())] = textOf(text, "a text");
        }
    }

    std::filesystem::path path_;
};

} // namespace

std::string_view nameOf(Kind kind) {
    return kinds[static_cast<int>(kind)].second;
}

std::string_view interfaceOf(Kind kind) {
    return interfaces[static_cast<int>(kind)];
}

PanelFileError::PanelFileError(const std::filesystem::path& path, int line, const Str& what)
    : std::runtime_error(fmt::format("{}:{}: {}", path.string(), line, what)), path_(path), line_(line) {}

PanelFile readPanelFile(const std::filesystem::path& path) {
    if (!std::filesystem::is_regular_file(path))
        throw PanelFileError(path, 0, "no such file");
    return Reader(path).read();
}

} // namespace opdesk
