// Sends a web video camera to a defect, one move at a time and inside the coordinated process.
#include "plugins/zel_plugin/browsers/zeldefectbrws.hpp"

namespace {

// The key column by which viewData finds the row for FullMode.
constexpr vorn::Field<vorn::Str> ModeName{"ModeName"};

constexpr int16_t cameraReady = 0;
constexpr int16_t cameraUnreachable = 2;

} // namespace

// The columns after ModeName are the view buffer's own, so that viewData can append a row of this
// table to the views as it stands.
vorn::Rcrddscr zeldefectbrws::ModeCfgDef() {
    using namespace iposprst::ViewBuf;
    return {ModeName, ViewName, PrevView, NextView, SrcKey, SrcRect, DstRect};
}

// The done and fault handlers hold the channel by reference to tell endMove who reports, so the
// channel must outlive them. Opening and closing need no channel, since channelsChanged checks
// everything anew.
iposprst::Client::Handlers zeldefectbrws::presetHandlers(Presets::Channel& channel) {
    return {.cbOpen = on(&T::channelsChanged),
            .cbClose = on(&T::channelsChanged),
            .cbRespond =
                [this](int16_t status) {
                    // Must be set before the event is raised, so that whoever handles evPosPrst
                    // sees the status of this answer and not of the one before.
                    prstRefused = status < 0;
                    fsm_event(evPosPrst);
                },
            .cbDone = [this, &channel] { endMove(channel.name, evPosPrstRdy); },
            .cbFault = [this, &channel] { endMove(channel.name, evPosPrstFault); }};
}

zeldefectbrws::Presets::Channel* zeldefectbrws::channelOf(const Str& camera) const {
    const auto pair = std::ranges::find(*CamPrstAss, camera, &vorn::Strpair::first);
    // Null both for a camera without a pair and for a pair whose channel `mcpPosPrst` does not
    // have.
    return pair == CamPrstAss->end() ? nullptr : mcpPosPrst.find(pair->second);
}

bool zeldefectbrws::reachable(const Str& camera) const {
    const Presets::Channel* channel = channelOf(camera);
    return channel && channel->isopen();
}

void zeldefectbrws::channelsChanged() {
    DefectimgDspIf.enable(reachable(*FavorCam));
    GotoActIf.enable(reachable(*FavorCam));
    CamSelectIf.state();

    // A channel that has gone neither answers nor reports the end of its move.
    if (const auto* channel = move ? mcpPosPrst.find(move->channel) : nullptr; move && !(channel && channel->isopen()))
        endMove(move->channel, fsm_in(stGoto) ? evFail : evPosPrstFault);
}

void zeldefectbrws::CamSelectIf_onQryState(const Mstr& cameras, Mrcrd& rows) const {
    fillItemStates(cameras, rows, [&](const Str& camera) {
        const bool ready = reachable(camera);
        diagn(ready ? ".CamSelectIf_onQryState(): %s isopen\n" : ".CamSelectIf_onQryState(): error %s\n", camera);
        return ready ? cameraReady : cameraUnreachable;
    });
}

void zeldefectbrws::CamSelectIf_onQryValue(const Mstr& cameras, const Str& /*table*/, Mrcrd& rows) const {
    for (const Str& camera : cameras)
        rows.append().set(vorn::ItemName, camera).set("Camera", camera);
}

void zeldefectbrws::GotoActIf_onActivate() {
    // A pictured defect without width or height gives no target, so the key does nothing.
    const vorn::Drect& rect = strongest.pictured().rect;
    if (rect.width() == 0 || rect.height() == 0)
        return;
    diagn(".GotoActIf_onActivate(): %s  m_camposactiv = %d\n", FavorCam, move.has_value());
    startMove(*FavorCam);
}

void zeldefectbrws::CamSelectIf_onSelect(const Str& camera) {
    diagn(".CamSelectIf_onSelect(): %s  m_camposactiv = %d\n", camera, move.has_value());
    startMove(camera);
}

/// Runs in `stIdle` only, since the panel's requests are held in the other states.
void zeldefectbrws::startMove(const Str& camera) {
    // A request during a move is ignored, not queued. The check of reachable() also ensures that
    // channelOf() below is not null.
    if (move || !reachable(camera))
        return;
    move = Move{camera, channelOf(camera)->name};
    fsm_event(evGoto);
}

/// Outside `stIdle` the event is dropped, and the end is acted on when that state is next entered.
void zeldefectbrws::endMove(const Str& channel, Event event) {
    // A report from another channel, or one that comes before the position was handed over, does
    // not belong to this move.
    if (!move || !move->sent || move->channel != channel)
        return;
    move->ended = true;
    fsm_event(event);
}

void zeldefectbrws::enter_stGoto() {
    using namespace iposprst::VlCamera;
    diagn(".zeldefectbrws_enter_stGoto()%s\n", selection.m_selitem.empty() ? " self->m_selitem ist empty" : "");
    // A selected defect takes precedence; with nothing selected the camera goes to the strongest
    // defect on display.
    const vorn::Drect section = selection.m_selitem.empty() ? strongest.pictured().imgRect : selectedSection();
    Mrcrd CamDataSlim({SrcKey, CamRect});
    CamDataSlim.append().set(SrcKey, move->camName).set(CamRect, store_to_tool(section));

    diagn(".zeldefectbrws_enter_stGoto(): Position anfahren\n");
    Presets::Channel* channel = mcpPosPrst.find(move->channel);
    // Zero means that the channel took the request. Otherwise evFail has to move the state machine
    // on, because endMove ignores reports for a move that was not sent.
    move->sent = channel && channel->set(CamDataSlim, flashData(), viewData(), {}) == 0;
    if (!move->sent)
        fsm_event(evFail);
}

void zeldefectbrws::enter_stCopHalt() {
    // Forgotten before the halt is requested, so that a late report from the channel finds no move
    // and raises no event.
    dropMove();
    scpCopCtrl.halt(gotoProcess);
}

/// From the product's coordinates to the camera's; all zero if its directions are not configured.
vorn::Drect zeldefectbrws::store_to_tool(const vorn::Drect& section) const {
    const std::optional<int> dx = KX.of(move->camName, "zeldefectbrws_store_to_tool");
    const std::optional<int> dy = KY.of(move->camName, "zeldefectbrws_store_to_tool");
    if (!dx || !dy)
        return {};
    // The direction factors apply to the centre before the offset is added. With directions -1 and
    // 1 and an offset of 500, a centre of (200, 300) becomes (300, 300).
    const vorn::Dpnt centre{section.center().x * *dx + *SheetOffsX, section.center().y * *dy};
    // Growing the rectangle from its centre keeps its edges in order even if a direction is
    // negative: a width of 40 around x = 300 spans 280 to 320.
    return inflate(vorn::Drect{centre.x, centre.y, centre.x, centre.y}, section.size() * 0.5);
}

vorn::Mrcrd zeldefectbrws::flashData() const {
    using namespace iposprst::VlFlash;
    Mrcrd flash(*FlashName == "None" ? vorn::Rcrddscr{} : iposprst::rdfVlFlash());
    flash.append().set(SrcKey, move->camName).set(Name, *FlashName).set(Intensity, 1);
    return flash;
}

vorn::Mrcrd zeldefectbrws::viewData() const {
    using namespace iposprst::ViewBuf;
    Mrcrd views(iposprst::rdfViewBuf());
    const auto mode = (*ModeCfg)[ModeCfg->find(ModeName, *FullMode)];
    // If ModeCfg has no row for FullMode, an empty one is appended, so the camera gets one view
    // row either way. SrcKey is set last and replaces a configured one.
    const Mrcrd::Row view = (mode ? views.append(mode) : views.append()).set(SrcKey, move->camName);
    diagn(".zeldefectbrws_init_view() Cam = %s view=%s p=%s n=%s\n", move->camName, view[ViewName], view[PrevView],
          view[NextView]);
    return views;
}
