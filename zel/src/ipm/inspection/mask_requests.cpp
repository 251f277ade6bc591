// The port spIpmMask. The coordinator keeps the newest masks and hands them on unread.

#include "zel/src/ipm/inspection/inspection.hpp"

namespace zel::ipm::inspection {
namespace {

namespace Mask = iipmmask::Mask;

/// In the order of `ids`; unknown ones are skipped.
vorn::Mrcrd findMasks(const vorn::Mrcrd& masks, const vorn::Mstr& ids) {
    vorn::Mrcrd found(iipmmask::rdfMask());
    // An id given twice is found twice: for b, x, b with only a and b stored, the result holds b
    // two times.
    for (const vorn::Str& id : ids)
        if (const auto mask = masks[masks.find(Mask::Id, id)])
            found.append(mask);
    return found;
}

} // namespace

iipmmask::Server::Handlers Inspection::maskHandlers() {
    return {
        .detach = [this] { ZEL_LOG(DEBUG) << name() << ".detach(spIpmMask)"; },
        .abort = [this] { ZEL_LOG(DEBUG) << name() << ".abort(spIpmMask)"; },
        .getFrameRect =
            [this] {
                ZEL_LOG(DEBUG) << name() << ".getFrameRect(spIpmMask)";
                return mFormatRect;
            },
        .getMasklist =
            [this] {
                // The list comes from the tolerance masks alone; an id that occurs only among the
                // membership masks is not in it.
                const vorn::Mstr ids = mMasks.Tol.column(Mask::Id);
                ZEL_LOG(DEBUG) << name() << ".getMasklist(spIpmMask) " << frmw::logText(ids);
                return ids;
            },
        .getSensVersion =
            [this] {
                ZEL_LOG(DEBUG) << name() << ".getSensVersion(stIpmMask)  vers=" << mSensVersion;
                return mSensVersion;
            },
        .update = vorn::method(this, &Inspection::update),
        .query = vorn::method(this, &Inspection::query),
    };
}

void Inspection::update(const vorn::cltpctxt& client, int32_t version, const vorn::Mrcrd& tol,
                        const vorn::Mrcrd& mship) {
    ZEL_LOG(DEBUG) << name() << ".update(spIpmMask) vers=" << version << " tolMasks.size=" << tol.size()
                   << " mshipMasks.size=" << mship.size();
    // Stored before fanOut(), since sendMasks() reads these members rather than taking the masks
    // as arguments.
    mMaskVersion = version;
    mMasks = {tol, mship};
    // Runs after the last strategy has answered, long after update() may have returned, so it
    // holds its own copy of `client`. The masks are read from the member at that time. Clients of
    // the port hear of the new masks before the caller gets its answer.
    const auto respond = [=, this] {
        spIpmMask.cbMasklist();
        spIpmMask.cbUpdate(mMasks);
        client.respond(0);
    };
    fanOut({.state = "stUpdateMask",
            .call = "mask_update()",
            .send = vorn::method(this, &Inspection::sendMasks),
            .respond = respond});
}

// Also serves stInitMask, where version 0 and empty tables do the wiping. Returning true for every
// strategy makes Pending wait for each of them.
bool Inspection::sendMasks(IspSvrRep& rep) {
    rep.mask_update(mMaskVersion, mMasks.Tol, mMasks.Mship);
    return true;
}

// Answered at once from the stored masks, without asking a strategy or leaving stIdle. Each table
// is searched on its own, so the two results can differ in length when an id is in only one of
// them.
void Inspection::query(const vorn::cltpctxt& client, const vorn::Mstr& ids) {
    ZEL_LOG(DEBUG) << name() << ".query() " << frmw::logText(ids);
    iipmmask::Server::query_respond(client, findMasks(mMasks.Tol, ids), findMasks(mMasks.Mship, ids));
}

} // namespace zel::ipm::inspection
