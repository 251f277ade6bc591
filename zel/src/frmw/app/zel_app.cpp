/*
 * Turns a table of component rows into a running set of components. The constructor gathers the
 * keys that the rows name and reads the configuration file; OnStartup() then creates the
 * components, connects them, gives them their attributes and opens their ports, and OnShutdown()
 * closes the ports again. The rows and the configuration reader are the state that these steps
 * share, so each relies on the ones before it.
 */
#include "zel/src/frmw/app/zel_app.hpp"

#include "zel/src/frmw/attribute_origins.hpp"
#include "zel/src/frmw/comp_config.hpp"
#include "zel/src/tools/profiler.hpp"
#include "zel/src/tools/thread_info.hpp"
#include "zel/src/tools/zel_exception.hpp"

#include <set>

namespace zel::frmw {
namespace {

// "Prb_" and "Width" give "Prb_Width". Reading the file and setting attributes both use this, so
// they agree on the names.
Setting::Keys keysOf(const ComponentRow& row, const Setting& setting) {
    Setting::Keys keys;
    for (const std::string& key : setting.keys)
        keys.push_back(row.prefix + key);
    return keys;
}

} // namespace

ComponentRow configServerRow() {
    return {"ZelCompConfig", "zelcompconfig", "mCfg", "ZelCompConfig_", {setting::text("spConfig")}};
}

ZelApp::ZelApp(std::string name, std::vector<ComponentRow> table, const std::string& cfgname,
               const std::vector<std::string>& keysFirst)
    : mName(std::move(name)), mTable(std::move(table)) {
    logStep(mName);
    registerZelComponents(ComponentRegistry::instance());
    // Records the calling thread as the main one, so the application must be constructed there.
    tools::ThreadInfo::setMainThread(std::this_thread::get_id());
    readConfig(cfgname, keysFirst);
}

void ZelApp::OnStartup() {
    logStep("OnStartup");
    createComponents();
    logStep("connectComponents");
    connectComponents();
    setAttributes();
    // Each walk finishes before the next begins, so all ports are provided before any component
    // attaches to another's. Attributes come earlier, as they carry the ports' addresses.
    walkRegistry("provide", &ZelComp::providePorts);
    walkRegistry("attach", &ZelComp::attachPorts);
    ZEL_LOG(STARTUP) << mName << "::OnStartup() done";
    // Whoever started the program may be waiting for that line.
    tools::zelLogMan.flush();
}

void ZelApp::OnShutdown() {
    logStep("OnShutdown");
    // All components detach before any finishes its ports, the reverse of start-up.
    walkRegistry("detach", &ZelComp::detachPorts);
    walkRegistry("finish", &ZelComp::finishPorts);
    tools::Profiler::printList();
}

void ZelApp::logStep(std::string_view step) const {
    ZEL_LOG(STARTUP) << mName << "::" << step << "()";
}

void ZelApp::readConfig(const std::string& cfgname, const std::vector<std::string>& keysFirst) {
    logStep("readConfig");
    // The order in which keys are required: first the rows named in keysFirst, in that order, then
    // the rest as in the table. Labels that the table lacks are skipped. The pointers stay valid
    // because mTable is not changed here.
    std::vector<const ComponentRow*> rows;
    for (const std::string& label : keysFirst)
        if (const auto row = std::ranges::find(mTable, label, &ComponentRow::label); row != mTable.end())
            rows.push_back(&*row);
    for (const ComponentRow& row : mTable)
        if (std::ranges::count(keysFirst, row.label) == 0)
            rows.push_back(&row);

    std::set<std::string> known;
    const auto require = [&](const std::string& key) {
        // insert() reports whether the key is new, so two rows that share one, such as Ext_Enable
        // in the probe, add the label once.
        if (known.insert(key).second)
            mConfigReader.addLabel(key);
    };
    for (const ComponentRow* row : rows) {
        // Runs one round past the last setting, so that the enable key can also come at the end. A
        // position beyond the settings is cut to their number: with 3 settings, 5 becomes 3, and a
        // row with no settings still gets its enable key in the single round 0.
        for (std::size_t at = 0; at <= row->settings.size(); ++at) {
            if (at == std::min(row->enableKeyAt, row->settings.size()) && !row->enableKey.empty())
                require(row->prefix + row->enableKey);
            if (at < row->settings.size())
                std::ranges::for_each(keysOf(*row, row->settings[at]), require);
        }
    }
    // Ends the process here with status 1, not through an exception, which would give 2.
    if (mConfigReader.read(cfgname) < 0)
        tools::exitProcess(1);
    mConfigReader.warnUnknownLabels();
}

void ZelApp::createComponents() {
    logStep("createComponents");
    for (const ComponentRow& row : mTable) {
        // Tested before the class is looked up, so a disabled row with an unknown class causes no
        // error.
        if (!row.enableKey.empty() && !mConfigReader.get<bool>(row.prefix + row.enableKey))
            continue;
        // A class that cannot be created is logged and the loop goes on; setAttributes() later
        // passes over the row, as it finds no component.
        if (auto created = ComponentRegistry::instance().objct_create(row.className, row.instanceName))
            mComponents[row.instanceName] = std::move(created);
        else
            ZEL_LOG(ERROR) << mName << "::createComponents() " << row.label << " is left out: no class "
                           << row.className;
    }
}

void ZelApp::setAttributes() {
    logStep("setAttributes");
    for (const ComponentRow& row : mTable) {
        auto* target = component<ZelComp>(row.instanceName);
        if (!target)
            continue;
        ZelAttributes attributes;
        std::map<std::string, std::string, std::less<>> origins;
        for (const Setting& setting : row.settings) {
            const Setting::Keys keys = keysOf(row, setting);
            // A value that cannot be read throws here and so ends the start-up.
            attributes.add(setting.attribute, setting.read(mConfigReader, keys));
            // For a setting with several keys, such as a point, the first key's line stands for
            // the whole attribute. Constants have no key and so no origin.
            if (!keys.empty())
                origins.emplace(setting.attribute, mConfigReader.where(keys[0]));
        }
        // The lambda limits the life of the origins to this one call, so that a later change from
        // elsewhere is not blamed on a line of the file.
        const int result = [&] {
            const AttributeOrigins from(std::move(origins));
            return target->changeAttributes(attributes);
        }();
        const std::string subject = mName + "::" + row.step + "() " + row.label;
        ZEL_LOG(STARTUP) << subject << " returned " << result;
        // The result has been logged already, so the log shows which row failed before the
        // exception ends the program.
        if (result < 0)
            throw ZelException(subject + " failed.");
    }
}

// Visits what the registry holds, not the rows of the table, so components that were left out need
// no test here.
void ZelApp::walkRegistry(std::string_view step, void (ZelComp::*action)()) {
    logStep(step);
    for (const auto& object : ComponentRegistry::instance().objects())
        std::invoke(action, *object);
}

} // namespace zel::frmw
