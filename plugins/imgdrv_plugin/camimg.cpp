// The cameras as `icamimg` serves them: clients that follow cameras, live modes, and single grabs whose image the
// server's grabstate pulse brings.
#include "plugins/imgdrv_plugin/imgdrv.hpp"
#include "plugins/imgdrv_plugin/rows.hpp"

#include "platform/vorn/values/text.hpp"

#include <cstdio>

namespace imgdrv {

namespace {

void print(const std::string& line) {
    std::fputs(line.c_str(), stdout);
}

} // namespace

void imgdrv::spCamImg_attachackn(const cltpctxt& client) {
    diagn(".spCamImg_attachreq()\n");
    if (camimgclt* created = camClients.create(client))
        created->context = client;
}

void imgdrv::spCamImg_detach(const cltpctxt& client) {
    diagn(".spCamImg_detach()\n");
    abort_grab(client);
    camClients.destroy(client);
}

void imgdrv::spCamImg_abort(const cltpctxt& client) {
    diagn(".spCamImg_abort()\n");
    abort_grab(client);
    if (camimgclt* found = camClients.find(client)) {
        found->record = {};
        found->cameras.clear();
    }
}

vorn::Mstr imgdrv::spCamImg_getCamlist() const {
    diagn(".spCamImg_getCamlist()=%s\n", vorn::toText(camKeys));
    return camKeys;
}

void imgdrv::spCamImg_register(const cltpctxt& client, const vorn::Buffer<icamimg::Status>& record) {
    diagn(".spCamImg_register()\n");
    camimgclt* found = camClients.find(client);
    client.respond(found ? adoptRecord(found->record, record) : -1);
}

void imgdrv::spCamImg_unregister(const cltpctxt& client) {
    diagn(".spCamImg_unregister()\n");
    if (camimgclt* found = camClients.find(client)) {
        found->record = {};
        found->cameras.clear();
    }
    client.respond(0);
}

void imgdrv::spCamImg_attach(const cltpctxt& client, const vorn::Mstr& off, const vorn::Mstr& on) {
    diagn(".spCamImg_attach()\n");
    camimgclt* found = camClients.find(client);
    if (!found)
        return client.respond(-1);
    for (const Str& key : off) {
        imgcam* camera = cameras.find(key);
        if (!camera)
            return client.respond(-1);
        found->cameras.unlink(camera->clients);
    }
    for (const Str& key : on) {
        imgcam* camera = cameras.find(key);
        if (!camera)
            return client.respond(-1);
        found->cameras.link(camera->clients);
    }
    if (icamimg::Status* status = found->record.get())
        for (const imgcam* camera : found->cameras.members()) {
            status->SrcKey = camera->key;
            status->Busy = camera->grabbing;
        }
    client.respond(0);
}

void imgdrv::spCamImg_livemode_select(const cltpctxt& client, const Str& key, std::int16_t mode) {
    diagn(".spCamImg_livemode_select()\n");
    const imgcam* camera = cameras.find(key);
    client.respond(camera && server.cam_livemode_select(std::uint16_t(camera->id), std::uint16_t(mode)) == 0 ? 0 : -1);
}

void imgdrv::spCamImg_livemode_query(const cltpctxt& client, const Str& key, const vorn::Out<std::int16_t>& mode) {
    diagn(".icamimg_livemode_query()\n");
    const imgcam* camera = cameras.find(key);
    std::int16_t current = 0;
    if (!camera || server.cam_livemode_query(std::uint16_t(camera->id), current) < 0)
        return client.respond(-1);
    *mode = current;
    client.respond(0);
}

void imgdrv::spCamImg_grab(const cltpctxt& client, const Str& key, const vorn::Buffer<vorn::image>& target) {
    diagn(".spCamImg_grab(%s)\n", key);
    imgcam* camera = cameras.find(key);
    if (!camera) {
        print(fmt::format("spCamImg_grab Failure cant find src={}\n", key));
        return client.respond(-1);
    }
    if (camera->grabbing) {
        print("spCamImg_grab Failure already grabbing\n");
        return client.respond(-1);
    }
    if (server.cam_grab(std::uint16_t(camera->id)) < 0) {
        print(fmt::format("spCamImg_grab Failure call with id={} failed\n", camera->id));
        return client.respond(-1);
    }
    camera->grabbing = true;
    camera->grabRequester = client;
    camera->target = target;
    tellFollowers(*camera);
    flashStateDue();
    client.respond(0);
}

void imgdrv::spCamImg_grab_cancel(const cltpctxt& client, const Str& key) {
    diagn(".spCamImg_grab_cancel()\n");
    imgcam* camera = cameras.find(key);
    if (!camera) {
        print(fmt::format("imgdrv.spCamImg_grab_cancel FAILURE - no cam ->{}<-\n", key));
        return client.respond(-1);
    }
    if (camera->grabRequester && !(camera->grabRequester == client)) {
        print("imgdrv.spCamImg_grab_cancel FAILURE - runctxt newctxt differ\n");
        return client.respond(-1);
    }
    if (!camera->grabbing)
        return client.respond(0);
    if (server.cam_grab_cancel(std::uint16_t(camera->id)) < 0)
        return client.respond(-1);
    camera->grabbing = false;
    camera->failed = true;
    tellFollowers(*camera);
    camera->grabRequester = {};
    flashStateDue();
    client.respond(0);
}

void imgdrv::abort_grab(const cltpctxt& client) {
    diagn(".imgdrv_abort_grab()\n");
    imgcam* camera = cameras.findIf([&](const imgcam& each) { return each.grabbing && each.grabRequester == client; });
    if (!camera)
        return;
    if (server.cam_grab_cancel(std::uint16_t(camera->id)) < 0) {
        diagn(".imgdrv_abort_grab cancel failed()\n");
        return;
    }
    diagn(".imgdrv_abort_grab cancel done()\n");
    camera->grabbing = false;
    camera->failed = true;
    tellFollowers(*camera);
    camera->grabRequester = {};
    flashStateDue();
}

void imgdrv::grabstate() {
    diagn(".imgdrv_grabstate\n");
    for (;;) {
        std::int16_t id = -1;
        std::uint16_t state = 0;
        const int asked = server.cam_getGrabState(id, state);
        if (id == -1)
            return;
        if (asked < 0)
            continue;
        diagn(".imgdrv_grabstate  cam %d  state %u\n", id, state);
        imgcam* camera = cameras.findIf([&](const imgcam& each) { return each.id == id; });
        if (!camera || !camera->grabRequester)
            continue;
        switch (zurovo::GrabState(state)) {
        case zurovo::GrabState::started:
            diagn(".imgdrv_grabstate  zurovoWorking ciGrabbing \n");
            camera->grabbing = true;
            camera->failed = false;
            continue;
        case zurovo::GrabState::done:
            camera->failed = !fetchGrab(*camera);
            camera->grabbing = false;
            break;
        case zurovo::GrabState::cancelled:
            diagn(".imgdrv_grabstate  zurovoFault ciFault \n");
            camera->grabbing = false;
            camera->failed = true;
            break;
        default:
            if (camera->grabbing)
                continue;
        }
        endGrab(*camera);
    }
}

bool imgdrv::fetchGrab(imgcam& camera) {
    zurovo::zurovo_imghdr header{};
    if (server.cam_getImageHdr(std::uint16_t(camera.id), header) < 0)
        return false;
    vorn::image grabbed;
    std::vector<std::uint8_t> staging;
    const bool read = grabbed.redef(vorn::ImageKind::Bgr, std::int32_t(header.width), std::int32_t(header.height)) &&
                      (staging.resize(std::size_t(header.height) * header.bpl),
                       server.cam_getImageData(std::uint16_t(camera.id), staging) == 0) &&
                      copyRows(staging, header.bpl, grabbed);
    vorn::image* target = camera.target.get();
    if (!read || !target) {
        diagn(".imgdrv_grabstate  zurovoDone ciFault \n");
        return false;
    }
    *target = std::move(grabbed);
    diagn(".imgdrv_grabstate  zurovoDone ciDone\n");
    diagn(".imgdrv_grabstate(): width %lu  height %lu\n", header.width, header.height);
    return true;
}

// The grab's requester alone hears of its end; the flash follows the camera's use.
void imgdrv::endGrab(imgcam& camera) {
    if (camimgclt* client = camClients.find(camera.grabRequester)) {
        do_cbBusy(*client, camera);
        do_cbGrabEnd(*client, camera);
    }
    camera.grabRequester = {};
    camera.target = {};
    flashStateDue();
}

void imgdrv::do_cbBusy(camimgclt& client, const imgcam& camera) {
    icamimg::Status* status = client.record.get();
    if (!status)
        return;
    status->SrcKey = camera.key;
    status->Busy = camera.grabbing;
    spCamImg.cbBusy(client.context);
}

void imgdrv::do_cbGrabEnd(camimgclt& client, const imgcam& camera) {
    icamimg::Status* status = client.record.get();
    if (!status)
        return;
    status->SrcKey = camera.key;
    status->Failed = camera.failed;
    spCamImg.cbGrabEnd(client.context);
}

void imgdrv::tellFollowers(const imgcam& camera) {
    for (camimgclt* client : camera.clients.members())
        do_cbBusy(*client, camera);
}

void imgdrv::flashStateDue() {
    flashWanted = true;
    fsm_event(evFlashState);
}

} // namespace imgdrv
