// The application objects of one process, and the plug-ins whose classes they are.
#pragma once

#include "platform/vorn/objects/applobjct.hpp"

#include <filesystem>

namespace vorn {

class ConfigServer;

class Host {
public:
    /// Plug-ins are looked for in `moduleFolder`; trace lines go to `traceSink`.
    Host(std::filesystem::path moduleFolder, applobjct::TraceSink traceSink);
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    /// Stops all objects, the latest first, and only then destroys them.
    ~Host();

    /// Loads the plug-in `<name>.so` unless a module of that name is known. Throws std::runtime_error.
    void load(const Str& name);
    void add(const Module& module);

    /// Constructs an object, which its first update and `start` bring to life. Throws if the class is unknown, the
    /// name is taken or the constructor fails.
    applobjct& create(const Str& className, const Str& name, bool traced);
    /// Starts the objects that were created since the last call, in that order.
    void start();

    /// Null if there is none. An empty class name stands for any class.
    applobjct* find(std::string_view className, std::string_view name) const;

    /// Serves `iconfig` for all objects at `address`.
    void serveConfig(const Str& address);

private:
    struct Entry {
        Str className;
        std::unique_ptr<applobjct> object;
    };

    const ApplClass& classNamed(const Str& name) const;

    std::filesystem::path moduleFolder_;
    applobjct::TraceSink traceSink_;
    std::vector<Module> modules_;
    std::vector<Entry> objects_;
    std::size_t started_ = 0;
    std::unique_ptr<ConfigServer> configServer_;
};

} // namespace vorn
