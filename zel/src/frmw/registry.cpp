/*
 * Keeps a creator and the named instances for each component class, in nested ordered maps.
 * Creating, finding and destroying an instance first look the class up through findClass, which
 * reports an unknown one. The registry shares ownership with its callers, so a removed component
 * lives on while someone else holds it.
 */
#include "zel/src/frmw/registry.hpp"

#include <iostream>

namespace zel::frmw {

ComponentRegistry& ComponentRegistry::instance() {
    static auto* const registry = new ComponentRegistry;
    return *registry;
}

void ComponentRegistry::add(const std::string& className, Creator creator) {
    // Without this, operator[] would find the old entry and leave its instances under the new
    // creator.
    remove(className);
    mClasses[className].creator = std::move(creator);
}

// Entries leave the maps before they are destroyed, because a component's destructor may come back here.
void ComponentRegistry::remove(const std::string& className) {
    mClasses.extract(className);
}

void ComponentRegistry::objct_destroy(const std::string& className, const std::string& instanceName) {
    if (CreatorObjects* entry = findClass(className))
        entry->objects.extract(instanceName);
}

std::shared_ptr<ZelComp> ComponentRegistry::objct_create(const std::string& className,
                                                         const std::string& instanceName) {
    CreatorObjects* entry = findClass(className);
    if (!entry)
        return nullptr;
    // The creator runs before the map changes, so an exception from it leaves no entry. A null
    // that it returns is stored, keeps the name taken and is skipped by objects().
    if (!entry->objects.contains(instanceName))
        entry->objects.emplace(instanceName, entry->creator(instanceName));
    return entry->objects.at(instanceName);
}

std::shared_ptr<ZelComp> ComponentRegistry::objct_find(const std::string& className, const std::string& instanceName) {
    CreatorObjects* entry = findClass(className);
    if (!entry)
        return nullptr;
    if (const auto object = entry->objects.find(instanceName); object != entry->objects.end())
        return object->second;
    std::cout << "No such object " << instanceName << " of class " << className << std::endl;
    return nullptr;
}

std::vector<std::shared_ptr<ZelComp>> ComponentRegistry::objects() const {
    std::vector<std::shared_ptr<ZelComp>> all;
    for (const auto& [className, entry] : mClasses)
        for (const auto& [instanceName, object] : entry.objects)
            if (object)
                all.push_back(object);
    return all;
}

ComponentRegistry::CreatorObjects* ComponentRegistry::findClass(const std::string& className) {
    // Map nodes do not move, so the pointer holds until this class is removed.
    if (const auto entry = mClasses.find(className); entry != mClasses.end())
        return &entry->second;
    std::cout << "No such class " << className << std::endl;
    return nullptr;
}

} // namespace zel::frmw
