#include "platform/vorn/ports/cltpctxt.hpp"

#include "platform/vorn/ports/session.hpp"

#include <stdexcept>

namespace vorn {

bool cltpctxt::isattached() const {
    return mSession && mSession->attached();
}

bool cltpctxt::ispending() const {
    return mSession && mSession->running(mRequest);
}

void cltpctxt::respond(int status) const {
    // The client may hear the answer at once and make the server drop this very handle.
    if (const auto session = mSession)
        session->respond(mRequest, status);
}

std::uint64_t cltpctxt::id() const {
    return mSession ? mSession->mId : 0;
}

std::any& cltpctxt::slot() const {
    if (!mSession)
        throw std::logic_error("an empty client context has no data");
    return mSession->mData;
}

} // namespace vorn
