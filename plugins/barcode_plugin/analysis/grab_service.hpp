// What the find service and the analysis share: one verification at a time, of the picture of the camera that its
// key names; the grab on that camera's channel, its answer and its cancellation; and the picture's scale from the
// camera's zoom motor and field of view. A service derives from it, names its own events through the three hooks
// and uses the guards and actions below in its state table.
#pragma once

#include "ifaces/vistral_ifc/iimgcpt.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "plugins/barcode_plugin/verify/verify_data.hpp"

namespace barcode {

class GrabService : public vorn::applobjct {
protected:
    using Grabbers = MultiPort<iimgcpt::Client>;
    using Zooms = MultiPort<imotor::Client>;

    /// `name` begins the traces, as "bcanalyse".
    explicit GrabService(const char* name);

    /// The service's answer that a verification failed.
    virtual void sendFault(const vorn::cltpctxt& client) = 0;
    /// Raises the service's event for the camera's answer to a grab or a cancel.
    virtual void grabAnswered() = 0;
    /// The picture of the verification under way has come.
    virtual void delivered(const vorn::image& picture) = 0;
    /// Drops the pictures of the verification that ends.
    virtual void dropPictures() = 0;

    /// False, answered -1, while a verification is held or without a record.
    bool accept(const vorn::cltpctxt& client, const vorn::Str& camera, const vorn::Buffer<verify_data>& block);
    /// False, answered 0, when no grab is held: nothing to cancel.
    bool acceptCancel(const vorn::cltpctxt& client);
    /// True when the client's verification is dropped: nothing more is written into its record.
    bool forget(const vorn::cltpctxt& client);
    /// The record of the verification under way; null once it has lost its client.
    verify_data* request() { return verifyCtx ? record.get() : nullptr; }
    bool held() const { return verifyCtx.has_value(); }
    bool cancelling() const { return cancelling_; }
    void sendReady(const std::function<void(const vorn::cltpctxt&)>& ready);

    bool has_channel();
    bool grab_failed() const;
    bool verify_gone() const;
    void answer_ok();
    void answer_failed();
    void enter_stGrab();
    void enter_stCancel();
    /// Ends a cancelled or failed verification: its client hears a fault, the one that cancelled the camera's answer.
    void finish();
    /// The verification is over: the grab and the camera are free.
    void release();
    void leaveOperational();

    /// The zoom motor's position, 1 without a motor.
    void readZoom();
    /// Pixels per mm into the record, from the camera's row of `ViewSize`.
    void imageScale(verify_data& v);

    /// An update that takes away every zoom motor channel is a resource fault, until one is configured again.
    void attr_preupd() override;

    Attr<vorn::Mrcrd> ViewSize;
    Grabbers BCGrab;
    Zooms ZmotPort;
    vorn::Resource zoomsKept{this, true};

    vorn::Str camera;
    double zoom = 1.0;

private:
    const char* name_;
    std::optional<vorn::cltpctxt> verifyCtx, cancelCtx;
    vorn::Buffer<verify_data> record;
    Grabbers::Channel* grabCh = nullptr;
    int16_t grabAnswer = 0;
    bool busy = false, cancelling_ = false;
};

} // namespace barcode
