// What a plug-in offers to the host. Its one export, `<name>_getmodule`, returns its `Module`:
//
//     extern "C" const vorn::Module* lamp_plugin_getmodule() {
//         static const vorn::Module module{"lamp_plugin", {vorn::applclass<lamptest>("lamptest")}};
//         return &module;
//     }
#pragma once

#include <memory>
#include <string_view>
#include <vector>

namespace vorn {

class applobjct;

/// A class that a configuration may instantiate.
struct ApplClass {
    std::string_view name;
    /// Throws if the object cannot be made.
    std::unique_ptr<applobjct> (*construct)();
};

template <class T>
constexpr ApplClass applclass(std::string_view name) {
    return {name, []() -> std::unique_ptr<applobjct> { return std::make_unique<T>(); }};
}

struct Module {
    std::string_view name;
    std::vector<ApplClass> classes;
};

} // namespace vorn
