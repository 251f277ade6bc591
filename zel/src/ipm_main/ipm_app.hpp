// The components of one camera channel, and the keys of the configuration file that feed them.
#pragma once

#include "zel/src/frmw/app/zel_app.hpp"

namespace zel::ipm {

class IpmApp : public frmw::ZelApp {
public:
    IpmApp(const std::string& cfgname, const std::string& anchorImgDir);

private:
    void connectComponents() override;
};

} // namespace zel::ipm
