/*
 * Sends configuration requests and runs the loop until each is answered, so that tests read as
 * plain calls. transact chains begin, set, prepare and commit, and set goes through setRecord.
 */
#include "zel/src/frmw/testing/config_client.hpp"

#include "zel/src/frmw/testing/rig.hpp"

namespace zel::testing {

ConfigClient::ConfigClient(const std::string& address) {
    // Set before attaching, so that heard misses nothing from the connection.
    setHandlers({.cbRespond = [this](int16_t status) { heard.push_back("answer " + std::to_string(status)); },
                 .cbState = [this](int16_t state) { heard.push_back("state " + std::to_string(state)); }});
    attach(address);
    if (!test::runUntil([this] { return isopen(); }))
        throw std::runtime_error("no configuration server at " + address);
}

int ConfigClient::set(const std::vector<Target>& targets, const vorn::Value& value) {
    vorn::Mrcrd record(vorn::Rcrddscr{vorn::Column("Value", vorn::typeOf(value))}, 1);
    record.setValue(0, "Value", value);
    return setRecord(targets, record);
}

int ConfigClient::setRecord(const std::vector<Target>& targets, const vorn::Mrcrd& value) {
    vorn::Mrcrd selection(iconfig::rdfAttrSel());
    // One row per target, in the given order, all sharing the one value.
    for (const Target& target : targets)
        selection.append()
            .set(iconfig::AttrSel::Objct, {target.className, target.objectName})
            .set(iconfig::AttrSel::Attr, target.attribute);
    return answer(*this, update(selection, value));
}

int ConfigClient::transact(const std::vector<Target>& targets, const vorn::Value& value) {
    // A refused begin opened nothing, so there is nothing to cancel.
    if (const int status = answer(*this, begin()); status != 0)
        return status;
    int status = set(targets, value);
    if (status == 0)
        status = answer(*this, prepare());
    if (status == 0)
        return answer(*this, commit());
    // The first failure is what counts, so the answer to cancel is ignored.
    answer(*this, cancel());
    return status;
}

} // namespace zel::testing
