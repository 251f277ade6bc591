#include "platform/vorn/host/config_file.hpp"

#include "platform/vorn/host/toml_values.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace vorn {

namespace {

using namespace tomlfile;

/// Runs `step`, and gives the exception that it may throw a place in the file and a subject.
template <class Step>
decltype(auto) at(const toml::node& node, std::string_view subject, Step step) {
    try {
        return step();
    } catch (const ConfigError&) {
        throw;
    } catch (const std::exception& error) {
        fail(node.source(), fmt::format("{}: {}", subject, error.what()));
    }
}

Setting readSetting(const applobjct& object, const Entry& entry) {
    const toml::node& node = *entry.node;
    const Attribute* attribute = object.attribute(entry.key);
    if (!attribute)
        fail(node.source(), fmt::format("{}: unknown attribute '{}': expected one of {}", object.name(), entry.key,
                                        fmt::join(object.attributeNames(), ", ")));
    const Str subject = object.name() + "." + entry.key;
    const auto* records = std::get_if<Mrcrd>(&attribute->value());
    const Value value = records && node.is_array() ? readRecords(*node.as_array(), records->descriptor(), subject)
                                                   : readValue(node, attribute->type(), subject);
    return {entry.key, at(node, subject, [&] { return attribute->admit(value); })};
}

struct ObjectSection {
    Str className;
    Str name;
    const toml::node* node;
};

void createObject(Host& host, const ObjectSection& section, bool traceAll) {
    const toml::table& table = *section.node->as_table();
    const toml::node* trace = table.get("trace");
    const bool traced = trace ? readAs<bool>(*trace, section.name + ".trace") : traceAll;
    at(table, section.name, [&] {
        applobjct& object = host.create(section.className, section.name, traced);
        std::vector<Setting> settings;
        for (const Entry& entry : inFileOrder(table))
            if (entry.node != trace)
                settings.push_back(readSetting(object, entry));
        object.prepare(settings);
        object.commit();
    });
}

std::vector<ObjectSection> objectSections(const toml::table& root) {
    std::vector<ObjectSection> sections;
    for (const auto& [className, objects] : inFileOrder(root)) {
        if (className == "modules" || className == "iconfig")
            continue;
        if (!objects->is_table() || objects->as_table()->empty())
            fail(objects->source(),
                 fmt::format("'{}': expected modules, iconfig or an object's [class.name]", className));
        for (const auto& [name, object] : inFileOrder(*objects->as_table())) {
            if (!object->is_table())
                fail(object->source(), fmt::format("'{}': expected an object's [{}.name] before it", name, className));
            sections.push_back({className, name, object});
        }
    }
    std::ranges::sort(sections, writtenBefore, &ObjectSection::node);
    return sections;
}

} // namespace

void configure(Host& host, std::string_view text, const Str& fileName, bool traceAll) {
    const toml::table root = parse(text, fileName);
    if (const toml::node* modules = root.get("modules")) {
        const Mstr names = readAs<Mstr>(*modules, "modules");
        for (std::size_t i = 0; i < names.size(); ++i)
            at((*modules->as_array())[i], "module " + names[i], [&] { host.load(names[i]); });
    }
    for (const ObjectSection& section : objectSections(root))
        createObject(host, section, traceAll);
    if (const toml::node* address = root.get("iconfig"))
        host.serveConfig(readAs<Str>(*address, "iconfig"));
    host.start();
}

void configureFromFile(Host& host, const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in || std::filesystem::is_directory(file))
        throw ConfigError(file.string() + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    configure(host, text.view(), file.string());
}

} // namespace vorn
