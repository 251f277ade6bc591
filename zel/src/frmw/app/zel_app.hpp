// The application object of a component program. From a table it reads the configuration file, creates the
// components, hands them their attributes, and provides and attaches their ports.
#pragma once

#include "platform/vorn/app/app.hpp"
#include "zel/src/frmw/app/settings.hpp"
#include "zel/src/frmw/registry.hpp"

namespace zel::frmw {

struct ComponentRow {
    std::string className;
    std::string instanceName;
    std::string label;  ///< what the log calls it: "mAlg"
    std::string prefix; ///< of its keys: "Alg_"
    /// Every key is required, also those of a component that is not enabled.
    std::vector<Setting> settings;
    /// The bool key, without prefix, that decides whether the component is created; empty for always.
    std::string enableKey;
    /// The step that the log names when it hands over the attributes.
    std::string step = "setAttributes";
    /// How many of the settings the file's keys list before the enable key.
    std::size_t enableKeyAt = 0;
};

/// The configuration server "zelcompconfig", at the address "ZelCompConfig_spConfig".
ComponentRow configServerRow();

/// Register the program's component classes with `ComponentRegistry::instance()` before the main loop starts;
/// "ZelCompConfig" is registered here.
class ZelApp : public vorn::vornApp {
public:
    /// `name` leads the log lines: "IpmApp". Components are created and configured in the order of the table.
    /// Their keys are looked for in the same order, except that the rows labelled in `keysFirst` come first, in
    /// that order; the first key missing ends the process with status 1, as does a file that cannot be read.
    ZelApp(std::string name, std::vector<ComponentRow> table, const std::string& cfgname,
           const std::vector<std::string>& keysFirst = {});

    /// Throws ZelException if a component refuses its attributes.
    void OnStartup() override;
    void OnShutdown() override;

protected:
    /// For connections inside the process. The components exist, but have no attributes yet.
    virtual void connectComponents() {}

    /// Null if it has not been created.
    template <class Component>
    Component* component(const std::string& instanceName) const {
        const auto found = mComponents.find(instanceName);
        return found == mComponents.end() ? nullptr : dynamic_cast<Component*>(found->second.get());
    }

private:
    void logStep(std::string_view step) const;
    void readConfig(const std::string& cfgname, const std::vector<std::string>& keysFirst);
    void createComponents();
    void setAttributes();
    void walkRegistry(std::string_view step, void (ZelComp::*action)());

    std::string mName;
    std::vector<ComponentRow> mTable;
    tools::ConfigReader mConfigReader;
    std::map<std::string, std::shared_ptr<ZelComp>> mComponents;
};

} // namespace zel::frmw
