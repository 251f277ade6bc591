// Creates components by class name, and keeps them by class and instance name. Main thread only.
#pragma once

#include "zel/src/frmw/component.hpp"

namespace zel::frmw {

/// An unknown class or instance is reported on standard output and gives null.
class ComponentRegistry {
public:
    using Creator = std::function<std::shared_ptr<ZelComp>(const std::string& instanceName)>;

    /// The registry of the process. It is never destroyed, and neither is what it still holds at the end.
    static ComponentRegistry& instance();

    /// Replaces a class of the same name, and drops that one's instances.
    void add(const std::string& className, Creator creator);
    template <std::derived_from<ZelComp> Component>
    void add(const std::string& className) {
        add(className, [](const std::string& name) { return std::make_shared<Component>(name); });
    }
    /// Removes the class with its instances.
    void remove(const std::string& className);

    /// Creates the instance, or returns the one that has this name already.
    std::shared_ptr<ZelComp> objct_create(const std::string& className, const std::string& instanceName);
    std::shared_ptr<ZelComp> objct_find(const std::string& className, const std::string& instanceName);
    void objct_destroy(const std::string& className, const std::string& instanceName);

    /// All instances, ordered by class name and then by their own.
    std::vector<std::shared_ptr<ZelComp>> objects() const;

private:
    struct CreatorObjects {
        Creator creator;
        std::map<std::string, std::shared_ptr<ZelComp>> objects;
    };

    CreatorObjects* findClass(const std::string& className);

    std::map<std::string, CreatorObjects> mClasses;
};

} // namespace zel::frmw
