// The camera controllers: what each reports of its camera when it opens, its trigger counts, and the flash, which is
// on while the camera is shown in a view or grabbing.
#include "plugins/imgdrv_plugin/imgdrv.hpp"

#include "platform/vorn/values/text.hpp"

#include <cstdio>

namespace imgdrv {

// Asks the controller once and stores the answers for the later configuration. A call that fails
// leaves a default: 0 for count and id, an empty text, or a zero point for size and offset.
void imgdrv::mcpWscCtrl_cbOpen(WscChannel& channel) {
    WscData& data = channel.data;
    data.triggerCount = channel.getTriggerCnt().value_or(0);
    data.cameraId = std::int16_t(channel.getCameraId().value_or(0));
    data.macAddress = channel.getMacAddress().value_or("");
    data.size = vorn::toText(channel.getCameraImageSize().value_or(vorn::Lpnt{}));
    data.offset = vorn::toText(channel.getCameraOffset().value_or(vorn::Lpnt{}));
    data.cameraName = channel.getCameraName().value_or("");
    diagn(".mcpWscCtrl_cbOpen(): %s trgcnt=%lu id=%d mac=%s type=%s\n", channel.getName(), data.triggerCount,
          data.cameraId, data.macAddress, data.cameraName);
    const std::vector<vorn::rgb24> lut = channel.getLut().value_or(std::vector<vorn::rgb24>{});

    // The id becomes part of the names, so camera 0 gets "Cam_0.Type", "Cam_0.MacAddr" and so on.
    const Str prefix = "Cam_" + std::to_string(data.cameraId);
    diagn(".imgdrvwscchn_initialize   CameraId = %s\n", std::to_string(data.cameraId));
    data.entryType = prefix + ".Type";
    data.entryMacAddr = prefix + ".MacAddr";
    data.entryOffs = prefix + ".Offs";
    data.entrySize = prefix + ".Size";
    diagn(".imgdrv_svr_cfg   CamType = %s\n", data.cameraName);
    diagn(".imgdrv_svr_cfg   MacAddress = %s\n", data.macAddress);
    diagn(".imgdrv_svr_cfg   CameraImageSize = %s\n", data.size);
    diagn(".imgdrv_svr_cfg   CameraOffset = %s\n", data.offset);
    // Only a table of exactly 256 colours is split into its red, green and blue parts. With
    // another size, or none, the stored table stays as it was.
    if (lut.size() == 256)
        for (std::size_t entry = 0; entry < 256; ++entry) {
            data.lut.table[0][entry] = lut[entry].red;
            data.lut.table[1][entry] = lut[entry].green;
            data.lut.table[2][entry] = lut[entry].blue;
        }
    else
        std::printf("imgdrvwscchn_convert_lut() FAILURE lutsize mismatch wsc=%zu zurovo=%d\n", lut.size(), 256);

    channelOpened = true;
    reportRscChange();
}

// No answer can come from a closed channel. If one was outstanding, it is struck from the list and
// evClose tells the state machine.
void imgdrv::mcpWscCtrl_cbClose(WscChannel& channel) {
    diagn(".mcpWscCtrl_cbClose(): %s\n", channel.getName());
    if (server.isopen())
        camlist();
    if (std::erase(pendingFlash, &channel) > 0)
        fsm_event(evClose);
}

void imgdrv::mcpWscCtrl_cbTriggerCnt(WscChannel& channel, std::uint32_t count) {
    channel.data.triggerCount = count;
    server.cam_trgcnt(std::uint16_t(channel.data.cameraId), count);
    diagn(".mcpWscCtrl_cbTriggerCnt() = %lu\n", count);
}

void imgdrv::mcpWscCtrl_cbRespond(WscChannel& channel, std::int16_t status) {
    diagn(".mcpWscCtrl_cbRespond()  %d\n", status);
    // Set before the event, because enter_stFlashStateDecr() reads it to know whose answer
    // arrived.
    lastAnswered = &channel;
    fsm_event(status == 0 ? evRspOk : evRspFail);
}

// A camera's channel is named after its key; a configuration may give the key as the address instead.
imgdrv::WscChannel* imgdrv::channelOf(const imgcam& camera) const {
    WscChannel* channel = mcpWscCtrl.find(camera.key);
    return channel ? channel : mcpWscCtrl.findAddress(camera.key);
}

void imgdrv::action_FlashState() {
    diagn(".action_FlashState()\n");
    // Cleared before the loop, as the calls below already carry the current use of each camera.
    flashWanted = false;
    for (const auto& [key, camera] : cameras) {
        WscChannel* channel = channelOf(camera);
        if (!channel || !channel->isopen())
            continue;
        const bool inUse = !camera.views.empty() || camera.grabbing;
        // Only a call that was accepted will be answered, so only then is the channel awaited.
        // With no open channel the list gains nothing.
        if (channel->setFlashState(inUse) == 0)
            pendingFlash.push_back(channel);
    }
}

// Strikes off the channel that just answered: with two pending, the first answer leaves one.
void imgdrv::enter_stFlashStateDecr() {
    diagn(".enter_stFlashStateDecr()\n");
    if (!pendingFlash.empty())
        std::erase(pendingFlash, lastAnswered);
}

// Forgets the awaited answers together with the calls themselves, so that the next exchange starts
// with an empty list.
void imgdrv::withdrawFlash() {
    pendingFlash.clear();
    lastAnswered = nullptr;
    mcpWscCtrl.abort();
}

} // namespace imgdrv
