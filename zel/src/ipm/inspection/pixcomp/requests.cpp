// The operations of the strategy port. Whatever a request changes is called back before the request is answered.

#include "zel/src/ipm/inspection/pixcomp/pixel_compare_inspect.hpp"

#include "zel/src/tools/clock.hpp"

namespace zel::ipm::inspection::pixcomp {

using impl::PixCompImpl;
using vorn::cltpctxt;
using vorn::Mrcrd;

// Answers the strategy port's getters at once from members on the main thread, and turns its
// commands and most queries into calls on the engine's thread. serve queues such a call and starts
// the request; when the engine is done, respond_evt runs the publishing part and then answers the
// client. The publishing parts store the engine's answer in the members before they call back, so
// a getter used from a callback gives the new value. Masks are stored as the client sent them, and
// a converted copy goes to the engine.
iipmstrategy::Server::Handlers PixelCompareInspect::makeHandlers() {
    using Self = PixelCompareInspect;
    using vorn::method;
    // Runs while the members are still being initialised, before mImpl exists, so a handler may
    // capture `this` here but must not use the members until it is called.
    return {
        .detach = [this] { ZEL_LOG(DEBUG) << name() << ".detach(spStrategy)"; },
        .abort = [this] { ZEL_LOG(DEBUG) << name() << ".abort(spStrategy)"; },
        .getFrameRect =
            [this] {
                ZEL_LOG(DEBUG) << name() << ".getFrameRect(spStrategy)";
                return mFrameRect;
            },
        .getReferenceInfo = [this] { return getReferenceInfo(); },
        .getInspectEnable =
            [this] {
                ZEL_LOG(DEBUG) << name() << ".getInspectEnable(spStrategy) mInspectEnable=" << std::boolalpha
                               << mInspectEnable;
                return mInspectEnable;
            },
        .getLearnEnable =
            [this] {
                ZEL_LOG(DEBUG) << name() << ".getLearnEnable(spStrategy) mLearnEnable=" << std::boolalpha
                               << mLearnEnable;
                return mLearnEnable;
            },
        .getMasklist = [this] { return getMasklist(); },
        .getSensVersion =
            [this] {
                ZEL_LOG(DEBUG) << name() << ".getSensVersion(spStrategy) " << mSensVersion;
                return mSensVersion;
            },
        .getState =
            [this] {
                ZEL_LOG(DEBUG) << name() << ".getState(spStrategy)" << int(mState);
                return int16_t(mState);
            },
        .inspect_enable = method(this, &Self::inspect_enable),
        .learn_enable = method(this, &Self::learn_enable),
        .refimage_query = method(this, &Self::refimage_query),
        .sensimage_query = method(this, &Self::sensimage_query),
        .reference_query = method(this, &Self::reference_query),
        .reference_extend = method(this, &Self::reference_extend),
        .reference_clear = method(this, &Self::reference_clear),
        .reference_clearext = method(this, &Self::reference_clearext),
        .mask_update = method(this, &Self::mask_update),
        .mask_query = method(this, &Self::mask_query),
    };
}

Mrcrd PixelCompareInspect::getReferenceInfo() const {
    ZEL_LOG(DEBUG) << name() << ".getReferenceInfo(spStrategy) mReferenceInfo.size()=1";
    ZEL_LOG(DEBUG1) << name() << ".getReferenceInfo(spStrategy) mReferenceInfo[0] State=" << int(mReferenceInfo.State)
                    << " DefaultSet=" << mReferenceInfo.DefaultSet << " NominalSet=" << mReferenceInfo.NominalSet
                    << " StartPos=" << mStartPos;
    return toRcrd(mReferenceInfo, mStartPos);
}

vorn::Mstr PixelCompareInspect::getMasklist() const {
    const vorn::Mstr ids = mMaskTol.column(iipmstrategy::Mask::Id);
    ZEL_LOG(DEBUG) << name() << ".getMasklist() " << frmw::logText(ids);
    return ids;
}

/// Runs `operation(engine)` on the engine's thread, then `publish(its result)` on this one, then answers the client.
template <class Operation, class Publish>
void PixelCompareInspect::serve(const char* state, const cltpctxt& client, Operation operation, Publish publish) {
    // call() queues past the limit, so the future is valid. It is shared because std::function
    // needs a copyable closure and respond_evt copies the request.
    const auto answer = mImpl.call(std::move(operation), &mRespondEvt).share();
    // get() runs in respond_evt, after the engine's trigger, and so does not wait. If the
    // operation threw, get() throws before publish is entered, and nothing is published.
    startRequest({state, client, [answer, publish] { publish(answer.get()); }});
}

template <class Operation>
void PixelCompareInspect::changeReference(const char* state, const cltpctxt& client, Operation operation) {
    // mNextFormat is read when the answer is published, not when the command is queued: if the
    // next format is 7 at first, and 7 and 8 are announced meanwhile, a changed reference gets the
    // start position 9.
    serve(state, client, std::move(operation), [this](const impl::RefChangeOut& out) {
        publishState(out.State);
        publishReferenceInfo(out.RefInfo, mNextFormat);
    });
}

void PixelCompareInspect::learn_enable(const cltpctxt& client, bool on) {
    ZEL_LOG(DEBUG) << name() << ".learn_enable(spStrategy)";
    const auto operation = [on](PixCompImpl& engine) { return engine.learn_enable(on); };
    serve("stLearnEnable", client, operation, [this](const impl::EnableOut& out) {
        // exchange returns the old value, so switching on what is already on gives no callback,
        // though the client is still answered.
        if (std::exchange(mLearnEnable, out.Enable) != out.Enable)
            spStrategy.cbLearnEnable();
        publishState(out.State);
        publishReferenceInfo(out.RefInfo, mNextFormat);
    });
}

void PixelCompareInspect::inspect_enable(const cltpctxt& client, bool on) {
    ZEL_LOG(DEBUG) << name() << ".inspect_enable(spStrategy)";
    const auto operation = [on](PixCompImpl& engine) { return engine.inspect_enable(on); };
    serve("stInspectEnable", client, operation, [this](const impl::EnableOut& out) {
        // out.Enable counts, not `on`: if the engine stays off although on was asked for,
        // cbInspectEnable is not called.
        if (std::exchange(mInspectEnable, out.Enable) != out.Enable)
            spStrategy.cbInspectEnable();
        publishState(out.State);
        publishReferenceInfo(out.RefInfo, mNextFormat);
    });
}

void PixelCompareInspect::reference_clear(const cltpctxt& client) {
    ZEL_LOG(DEBUG) << name() << ".reference_clear(spStrategy)";
    // A member function serves as the operation too, since std::packaged_task invokes it with the
    // engine as its object.
    changeReference("stReferenceClear", client, &PixCompImpl::reference_clear);
}

void PixelCompareInspect::reference_clearext(const cltpctxt& client) {
    ZEL_LOG(DEBUG) << name() << ".reference_clearext(spStrategy)";
    changeReference("stReferenceClearext", client, &PixCompImpl::reference_clearext);
}

void PixelCompareInspect::reference_extend(const cltpctxt& client, int32_t number) {
    ZEL_LOG(DEBUG) << name() << ".reference_extend(spStrategy)";
    changeReference("stReferenceExtend", client,
                    [number](PixCompImpl& engine) { return engine.reference_extend(number); });
}

void PixelCompareInspect::reconfigure() {
    changeReference("stReconfigure", {},
                    [config = configuration()](PixCompImpl& engine) { return engine.configure(config); });
    // Set without waiting for the answer, while the new configuration takes its turn on the
    // engine's thread.
    mImpl.setLimit(*mDeferredBuffers);
}

void PixelCompareInspect::reference_query(const cltpctxt& client) {
    ZEL_LOG(DEBUG) << name() << ".reference_query(spStrategy)";
    // The client is captured by value, because the lambda runs after this handler has returned. It
    // sets the result before respond_evt answers.
    serve("stReferenceQuery", client, &PixCompImpl::reference_query,
          [client](const impl::ReferenceResStruct& reference) {
              iipmstrategy::Server::reference_query_setres(client, getRcrd(reference));
          });
}

void PixelCompareInspect::refimage_query(const cltpctxt& client, const vorn::Drect& section, const vorn::Lpnt& size) {
    ZEL_LOG(DEBUG) << name() << ".refimage_query(spStrategy)";
    const vorn::Lrect pixels = cameraFrame().product2camera(section);
    ZEL_LOG(INFO) << "\tx1111111111111111111111111\t" << tools::get_clock();
    const auto operation = [pixels, size](PixCompImpl& engine) { return engine.refimage_query(pixels, size); };
    serve("stRefimageQuery", client, operation, [client](const auto& picture) {
        iipmstrategy::Server::refimage_query_setres(client, getRcrd(picture, iipmstrategy::rdfRefimageRes()));
    });
}

void PixelCompareInspect::sensimage_query(const cltpctxt& client, const vorn::Drect& section, const vorn::Lpnt& size) {
    ZEL_LOG(DEBUG) << name() << ".sensimage_query(spStrategy)";
    const vorn::Lrect pixels = cameraFrame().product2camera(section);
    ZEL_LOG(INFO) << "\tx2222222222222222222222222\t" << tools::get_clock();
    const auto operation = [pixels, size](PixCompImpl& engine) { return engine.sensimage_query(pixels, size); };
    serve("stSensimageQuery", client, operation, [client](const auto& picture) {
        iipmstrategy::Server::sensimage_query_setres(client, getRcrd(picture, iipmstrategy::rdfSensimageRes()));
    });
}

void PixelCompareInspect::mask_update(const cltpctxt& client, int32_t version, const Mrcrd& tol, const Mrcrd& mship) {
    ZEL_LOG(DEBUG) << name() << ".mask_update(stStrategy) vers=" << version << " tolMasks.size=" << tol.size()
                   << " mshipMasks.size=" << mship.size();
    // Stored at once, since sendMasks reads the members; getMasklist and getSensVersion thus give
    // the new values before the engine has answered.
    mSensVersion = version;
    mMaskTol = tol;
    mMaskMship = mship;
    sendMasks(client);
}

void PixelCompareInspect::sendMasks(const cltpctxt& client) {
    // Converted anew on each sending, so that applyPendingChanges can send the same masks under
    // the same version after the axes have changed.
    auto operation = [version = mSensVersion, mship = cameraFrame().product2camera(mMaskMship),
                      tol = cameraFrame().product2camera(mMaskTol)](PixCompImpl& engine) {
        return engine.mask_update(version, tol, mship);
    };
    serve("stMaskUpdate", client, std::move(operation), [this](const impl::ReferenceInfoStruct& info) {
        // Unlike publishReferenceInfo, this moves the start position and calls back even if the
        // engine's information is the same as before.
        mReferenceInfo = info;
        mStartPos = mNextFormat;
        spStrategy.cbReferenceInfo();
        spStrategy.cbMasklist();
        spStrategy.cbSensVersion();
        spStrategy.cbMaskUpdate({mMaskTol, mMaskMship});
    });
}

void PixelCompareInspect::mask_query(const cltpctxt& client, const vorn::Mstr& ids) {
    ZEL_LOG(DEBUG) << name() << ".mask_query(spStrategy) " << frmw::logText(ids);
    // Answered from the members without the engine, so no request is started and stIdle is not
    // left.
    spStrategy.mask_query_respond(client, findMasks(mMaskTol, ids), findMasks(mMaskMship, ids));
}

/// While a skipped format has lowered the state, an answer of the engine that gives the state from before does not
/// raise it: the engine does not know that the format never reached it, and an answer may have been computed before
/// the format came. Another state is the command's own doing, and is published as it is.
void PixelCompareInspect::publishState(impl::StrategyState state) {
    using enum impl::StrategyState;
    // Say a skipped format has lowered Learning to Unlearned. An answer of Learning is turned into
    // Unlearned, which mState already holds, so there is no callback; an answer of Inactive clears
    // mLoweredFrom and is published. A remembered state other than Learning becomes Learned in the
    // same way.
    if (mLoweredFrom && state == *mLoweredFrom)
        state = state == Learning ? Unlearned : Learned;
    else
        mLoweredFrom.reset();
    if (std::exchange(mState, state) != state)
        spStrategy.cbState();
}

/// The start position alone is no news.
void PixelCompareInspect::publishReferenceInfo(const impl::ReferenceInfoStruct& info, uint32_t startPos) {
    // Equal information keeps the old start position: published with 9 and given again when the
    // next format is 12, it still starts at 9.
    if (std::exchange(mReferenceInfo, info) == info)
        return;
    mStartPos = startPos;
    spStrategy.cbReferenceInfo();
}

} // namespace zel::ipm::inspection::pixcomp
