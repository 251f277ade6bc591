#include "platform/vorn/host/host.hpp"

#include "platform/os/program.hpp"
#include "platform/vorn/host/config_server.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace vorn {

Host::Host(std::filesystem::path moduleFolder, applobjct::TraceSink traceSink)
    : moduleFolder_(std::move(moduleFolder)), traceSink_(std::move(traceSink)) {}

Host::~Host() {
    configServer_.reset();
    for (auto entry = objects_.rbegin(); entry != objects_.rend(); ++entry)
        entry->object->stop();
    while (!objects_.empty())
        objects_.pop_back();
}

void Host::load(const Str& name) {
    if (std::ranges::count(modules_, name, &Module::name) > 0)
        return;
    const std::filesystem::path file = std::filesystem::absolute(moduleFolder_ / (name + ".so"));
    const Str entry = name + "_getmodule";
    const auto getmodule = os::SharedLibrary(file).function<const Module*()>(entry.c_str());
    if (!getmodule)
        throw std::runtime_error(fmt::format("{} is no plug-in: expected it to export {}", file.string(), entry));
    add(*getmodule());
}

void Host::add(const Module& module) {
    modules_.push_back(module);
}

const ApplClass& Host::classNamed(const Str& name) const {
    std::vector<std::string_view> known;
    for (const Module& module : modules_) {
        for (const ApplClass& candidate : module.classes) {
            if (candidate.name == name)
                return candidate;
            known.push_back(candidate.name);
        }
    }
    throw std::runtime_error(
        fmt::format("unknown class '{}': expected a class of the loaded modules ({})", name, fmt::join(known, ", ")));
}

applobjct& Host::create(const Str& className, const Str& name, bool traced) {
    const ApplClass& applClass = classNamed(className);
    if (find(className, name))
        throw std::runtime_error(fmt::format("there is a {} named '{}' already", className, name));
    std::unique_ptr<applobjct> object = applClass.construct();
    object->introduce(name, className, traced ? traceSink_ : nullptr);
    return *objects_.emplace_back(Entry{className, std::move(object)}).object;
}

void Host::start() {
    while (started_ < objects_.size())
        objects_[started_++].object->start();
}

applobjct* Host::find(std::string_view className, std::string_view name) const {
    for (const Entry& entry : objects_)
        if ((className.empty() || entry.className == className) && entry.object->name() == name)
            return entry.object.get();
    return nullptr;
}

void Host::serveConfig(const Str& address) {
    configServer_.reset();
    configServer_ = std::make_unique<ConfigServer>(*this, address);
}

} // namespace vorn
