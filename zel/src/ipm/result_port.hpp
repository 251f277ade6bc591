// The port spIpmResult, which the inspection coordinator and the classification serve alike.
#pragma once

#include "ifaces/zel_ifc/iipmresult.hpp"
#include "zel/src/tools/log.hpp"

namespace zel::ipm {

/// The handlers read their arguments at each call, so these must outlive the port.
inline iipmresult::Server::Handlers resultHandlers(const std::string& name, const vorn::Drect& formatRect,
                                                   const vorn::Mrcrd& strategies, const int32_t& sensVersion) {
    return {
        .detach = [&] { ZEL_LOG(DEBUG) << name << ".detach(spIpmResult)"; },
        .abort = [&] { ZEL_LOG(DEBUG) << name << ".abort(spIpmResult)"; },
        .getFormatRect =
            [&] {
                ZEL_LOG(DEBUG) << name << ".getFormatRect(spIpmResult)";
                return formatRect;
            },
        .getStrategy =
            [&] {
                ZEL_LOG(DEBUG) << name << ".getStrategy(spIpmResult) size=" << strategies.size();
                return strategies;
            },
        .getSensVersion =
            [&] {
                ZEL_LOG(DEBUG) << name << ".getSensVersion(spIpmResult) vers=" << sensVersion;
                return sensVersion;
            },
    };
}

} // namespace zel::ipm
