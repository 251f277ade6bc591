/*
 * Makes table rows whose reading is put off: each holds a function that ZelApp::setAttributes
 * calls later with the prefixed keys. Errors in a value therefore show up at start-up, not when
 * the table is built.
 */
#include "zel/src/frmw/app/settings.hpp"

#include "platform/vorn/values/text.hpp"
#include "zel/src/tools/zel_exception.hpp"

namespace zel::frmw::setting {

Setting text(const std::string& attribute, const std::string& name) {
    return key<std::string>(attribute, name);
}

Setting portList(const std::string& attribute) {
    return {attribute, {attribute}, [](const tools::ConfigReader& config, const Setting::Keys& keys) {
                const std::string& value = config.getString(keys[0]);
                vorn::Mstrpair pairs;
                // The message starts with file and line, as in "probe.cfg:1: Prb_mcpPeers=nocolon
                // is no list".
                if (!vorn::fromText(value, pairs))
                    throw ZelException(fmt::format("{}: {}={} is no list of name:address pairs", config.where(keys[0]),
                                                   keys[0], value));
                return pairs;
            }};
}

Setting flag(const std::string& attribute) {
    return {attribute, {attribute}, [](const tools::ConfigReader& config, const Setting::Keys& keys) {
                return config.get<uint32_t>(keys[0]) != 0;
            }};
}

Setting constant(const std::string& attribute, const ZelAttributes::Value& value) {
    // The empty key list means that no label is required of the file and no origin is recorded.
    // The lambda keeps its own copy of the value, as it outlives this call.
    return {attribute, {}, [value](const tools::ConfigReader&, const Setting::Keys&) { return value; }};
}

} // namespace zel::frmw::setting
