/*
 * Keeps a measurement object and its requests linked in both directions: a request points to its
 * object, and the object lists its requests together with their merged usage types. Linking and
 * unlinking from either class end in measreq_link and measreq_unlink, which change both ends
 * together, and the destructors undo the link so that neither side is left with a dangling
 * pointer. Whether the object counts and prints is worked out from the linked requests at each
 * call.
 */
#include "plugins/pmmeas_plugin/automatic/pmameasobj.hpp"

#include <algorithm>

namespace pmmeas {

namespace {
bool lists(const vorn::Mstr& list, const vorn::Str& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}
} // namespace

pmameasreq::~pmameasreq() {
    measobj_unlink();
}

int pmameasreq::measobj_link(pmameasobj& object) {
    if (object_)
        return -1;
    return object.measreq_link(*this);
}

void pmameasreq::measobj_unlink() {
    if (object_)
        object_->measreq_unlink(*this);
}

bool pmameasreq::measval_read(RegSample& reg, ImpSample& imp) const {
    reg = {};
    imp = {};
    if (counted && object_) {
        reg = object_->reg;
        imp = object_->imp;
    }
    return reg.taken > 0 || imp.taken > 0;
}

pmameasobj::~pmameasobj() {
    for (pmameasreq* request : requests_)
        request->object_ = nullptr;
}

int pmameasobj::measreq_link(pmameasreq& request) {
    if (request.object_)
        return -1;
    usage.insert(usage.end(), request.usage.begin(), request.usage.end());
    requests_.push_back(&request);
    request.object_ = this;
    return 0;
}

void pmameasobj::measreq_unlink(pmameasreq& request) {
    if (request.object_ != this)
        return;
    std::erase_if(usage, [&](const vorn::Str& entry) { return lists(request.usage, entry); });
    std::erase(requests_, &request);
    request.object_ = nullptr;
}

bool pmameasobj::isvacant(const vorn::Str& registerRole, const vorn::Str& impressionRole, vorn::Str& out) const {
    // Both flags are gathered over all counted requests before `out` is written, so the impression
    // role wins whatever the order of the requests.
    bool vacant = false, impression = false, reg = false;
    for (const pmameasreq* request : requests_) {
        if (!request->counted)
            continue;
        vacant = true;
        impression = impression || lists(request->usage, impressionRole);
        reg = reg || lists(request->usage, registerRole);
    }
    if (impression)
        out = impressionRole;
    else if (reg)
        out = registerRole;
    return vacant;
}

bool pmameasobj::isprint() const {
    bool anyUsage = false;
    for (const pmameasreq* request : requests_) {
        // A request without usage types has no say: if the only request is such a one, with print
        // false, the result is still true.
        if (request->usage.empty())
            continue;
        anyUsage = true;
        if (request->print)
            return true;
    }
    return !anyUsage;
}

} // namespace pmmeas
