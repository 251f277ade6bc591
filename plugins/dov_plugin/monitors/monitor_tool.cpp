#include "plugins/dov_plugin/monitors/monitor_tool.hpp"

#include "ifaces/vistral_ifc/iposdata.hpp"

#include <algorithm>

namespace monitors {

namespace {

const char* const stateNames[] = {"chnIdle", "chnRun",    "chnWait",    "chnQuery",
                                  "chnSet",  "chnActive", "chnRestore", "chnHalt"};
const char* const listNames[] = {"",        "RunList",    "WaitList",    "QueryList",
                                 "SetList", "ActiveList", "RestoreList", "HaltList"};

const char* nameOf(ChnState state) {
    return stateNames[size_t(state)];
}

} // namespace

vorn::Drect placement(vorn::Lpnt size, vorn::Lpnt monitor) {
    const double fx = monitor.x > 0 ? double(size.x) / monitor.x : 1,
                 fy = monitor.y > 0 ? double(size.y) / monitor.y : 1;
    const double left = (1 - fx) * 0.5, top = (1 - fy) * 0.5;
    return {std::max(left, 0.0), std::max(top, 0.0), std::min(fx + left, 1.0), std::min(fy + top, 1.0)};
}

MonitorTool::MonitorTool(vorn::Str procedure, vorn::Str key)
    : procName(this, std::move(procedure), required),
      scpCopCtrl(this, "scpCopCtrl", required,
                 {.cbRespond = on(&MonitorTool::scpCopCtrl_cbRespond),
                  .cbProcLevel = on(&MonitorTool::scpCopCtrl_cbProcLevel),
                  .cbProcRun = on(&MonitorTool::scpCopCtrl_cbProcRun)}),
      mcpMix(this, "mcpMix", required,
             [this](Channel& channel) {
                 return ipixer::Client::Handlers{
                     .cbRespond = [this, &channel](int16_t code) { mcpMix_cbRespond(channel, code); }};
             }),
      key_(std::move(key)) {}

MonitorTool::Channel* MonitorTool::monitorOf(const vorn::Str& camera) const {
    const auto pair = std::ranges::find_if(*CamMonAss, [&](const auto& entry) { return entry.first == camera; });
    return pair == CamMonAss->end() ? nullptr : mcpMix.find(pair->second);
}

bool MonitorTool::monitorsConfigured() const {
    const vorn::Mstrpair& mixers = mcpMix.pairs().next();
    if (mixers.empty())
        return true;
    for (const auto& [camera, monitor] : CamMonAss.next())
        if (std::ranges::none_of(mixers, [&](const auto& pair) { return pair.first == monitor; })) {
            diagn(".check_cfg() monport failed\n");
            return false;
        }
    return true;
}

bool MonitorTool::anyLevelNone() const {
    for (const Channel& channel : mcpMix)
        if (channel.data.process.begun() && channel.data.process.level() == icopctrl::Level::lvNone)
            return true;
    return false;
}

void MonitorTool::move(Channel& channel, ChnState to, bool traced) {
    if (traced)
        diagn(".->%s -> %s\n", nameOf(channel.data.state), nameOf(to));
    channel.data.state = to;
    channel.data.since = ++moves_;
}

MonitorTool::Channel* MonitorTool::first(ChnState state) const {
    Channel* found = nullptr;
    for (Channel& channel : mcpMix)
        if (channel.data.state == state && (!found || channel.data.since < found->data.since))
            found = &channel;
    return found;
}

MonitorTool::Channel* MonitorTool::byHandle(int32_t handle) const {
    if (handle == 0)
        return nullptr;
    for (Channel& channel : mcpMix)
        if (channel.data.process.handle() == handle)
            return &channel;
    return nullptr;
}

bool MonitorTool::listed(ChnState state) const {
    int length = 0;
    for (const Channel& channel : mcpMix)
        length += channel.data.state == state;
    diagn(".->%s: %d\n", listNames[size_t(state)], length);
    return length > 0;
}

bool MonitorTool::firstChannel() {
    cursorIndex_ = 0;
    cursor_ = mcpMix.size() ? &mcpMix[0] : nullptr;
    return cursor_ != nullptr;
}

bool MonitorTool::nextChannel() {
    ++cursorIndex_;
    cursor_ = cursorIndex_ < mcpMix.size() ? &mcpMix[cursorIndex_] : nullptr;
    return cursor_ != nullptr;
}

void MonitorTool::enter_stCopReg() {
    pending = 0;
    (void)scpCopCtrl.register_();
}

void MonitorTool::enter_stChnProcBegin() {
    diagn(".enter_stChnProcBegin() %s:%s\n", *procName, cursor_->name);
    pending = 0;
    (void)scpCopCtrl.begin(cursor_->data.process, {*procName, cursor_->name});
}

void MonitorTool::enter_stChnProcSave() {
    dovpixerchn& data = cursor_->data;
    data.level = data.process.level();
    diagn(".enter_stChnProcSave(): %d level=%d\n", data.process.handle(), data.level);
    (void)channelLevel(*cursor_);
}

void MonitorTool::enter_stChnActivate() {
    diagn(".enter_stChnActivate()\n");
    procLevelChanged = false;
    for (Channel& channel : mcpMix) {
        const bool wanted = channel.data.newView.size() > 0 && channel.data.process.mayRun();
        diagn(wanted ? ".activate_channel()\n" : ".deactivate_channel()\n");
        switch (channel.data.state) {
        case ChnState::Idle:
        case ChnState::Halt:
            if (wanted)
                move(channel, ChnState::Run, true);
            break;
        case ChnState::Active: move(channel, wanted ? ChnState::Set : ChnState::Restore, true); break;
        case ChnState::Restore:
            if (wanted)
                move(channel, ChnState::Set, true);
            break;
        case ChnState::Run:
            if (!wanted)
                move(channel, ChnState::Idle, true);
            break;
        case ChnState::Wait:
        case ChnState::Query:
            if (!wanted)
                move(channel, ChnState::Halt, true);
            break;
        case ChnState::Set:
            if (!wanted)
                move(channel, ChnState::Restore, true);
            break;
        }
    }
}

void MonitorTool::enter_stChnProcRun() {
    Channel* channel = first(ChnState::Run);
    if (!channel)
        return;
    move(*channel, ChnState::Wait, false);
    pending = channel->data.process.handle();
    (void)scpCopCtrl.run(channel->data.process, false);
}

void MonitorTool::enter_stChnQuery() {
    for (Channel& channel : mcpMix) {
        if (channel.data.state != ChnState::Query)
            continue;
        diagn(".->Channel %s\n", channel.name);
        channel.data.savedView = vorn::Mrcrd(iposdata::rdfViewBuf());
        channel.data.savedPicture = vorn::Mrcrd(iposdata::rdfImgBuf());
        (void)channel.query(&channel.data.savedView, &channel.data.savedPicture);
    }
}

void MonitorTool::enter_stChnSet() {
    for (Channel& channel : mcpMix)
        if (channel.data.state == ChnState::Set)
            (void)channel.set(channel.data.newView, channel.data.newPicture);
}

void MonitorTool::enter_stChnRestore() {
    for (Channel& channel : mcpMix)
        if (channel.data.state == ChnState::Restore)
            (void)channel.set(channel.data.savedView, channel.data.savedPicture);
}

void MonitorTool::enter_stChnProcHalt() {
    Channel* channel = first(ChnState::Halt);
    if (!channel)
        return;
    pending = channel->data.process.handle();
    (void)scpCopCtrl.halt(channel->data.process);
}

void MonitorTool::leaveMonitors() {
    diagn(".leave_stRscReady()\n");
    scpCopCtrl.abort();
    procLevelChanged = false;
    pending = 0;
    mixCode = 0;
    for (Channel& channel : mcpMix) {
        channel.abort();
        channel.data.newView.clear();
        channel.data.newPicture.clear();
        channel.data.state = ChnState::Idle;
    }
}

void MonitorTool::scpCopCtrl_cbRespond(int16_t code) {
    diagn(".scpCopCtrl_cbRespond(): %d\n", code);
    const CopProcess* go = gotoProcess();
    if (pending == 0)
        diagn(".->generic\n");
    else if (go && go->handle() == pending)
        diagn(".->GotoProc\n");
    else if (Channel* channel = byHandle(pending)) {
        diagn(".->Channel %s\n", channel->name);
        if ((channel->data.state == ChnState::Wait && code < 0) || channel->data.state == ChnState::Halt)
            move(*channel, ChnState::Idle, false);
    }
    fsm_event(evCopRsp);
}

void MonitorTool::scpCopCtrl_cbProcRun() {
    const CopProcess* go = gotoProcess();
    if (go && scpCopCtrl.concerns(*go))
        diagn(".->GotoProc\n");
    else if (Channel* channel = byHandle(scpCopCtrl.notice().Handle)) {
        diagn(".->Channel %s ProcRun\n", channel->name);
        // The coordination also tells a waiting procedure that it lost its level and was sent back to Idle: that is
        // no grant but a level change, and the channel is run again at the next activation that wants it.
        const int16_t state = scpCopCtrl.notice().State;
        const bool granted = state == icopctrl::State::Ready || state == icopctrl::State::Suspend;
        if (channel->data.state == ChnState::Wait)
            move(*channel, granted ? ChnState::Query : ChnState::Idle, false);
        if (!granted) {
            (void)levelNotice(*channel);
            procLevelChanged = true;
        }
    }
    fsm_event(evProcRun);
}

bool MonitorTool::levelNotice(Channel& channel) {
    const int16_t level = channel.data.process.level();
    diagn(".->Channel %s ProcLevel %d -> %d\n", channel.name, channel.data.level, level);
    channel.data.level = level;
    return channelLevel(channel);
}

void MonitorTool::scpCopCtrl_cbProcLevel() {
    const CopProcess* go = gotoProcess();
    if (go && scpCopCtrl.concerns(*go)) {
        diagn(".->m_GotoProc_Level %d -> %d\n", gotoLevel, go->level());
        gotoLevel = go->level();
    } else if (Channel* channel = byHandle(scpCopCtrl.notice().Handle); channel && levelNotice(*channel))
        return fsm_event(evSelect);
    procLevelChanged = true;
    fsm_event(evProcLevel);
}

void MonitorTool::mcpMix_cbRespond(Channel& channel, int16_t code) {
    mixCode = code;
    diagn(".mcpMix_cbRespond(): %d\n", code);
    if (code == 0)
        switch (channel.data.state) {
        case ChnState::Set:
            move(channel, ChnState::Active, false);
            channelActive(channel);
            break;
        case ChnState::Restore: move(channel, ChnState::Halt, false); break;
        case ChnState::Query: move(channel, ChnState::Set, false); break;
        default: break;
        }
    fsm_event(evMixPortRsp);
}

void MonitorTool::clear(Channel& channel) {
    channel.data.newView.clear();
    channel.data.newPicture.clear();
}

void MonitorTool::show(Channel& channel, const vorn::image& picture) {
    dovpixerchn& data = channel.data;
    diagn(".build_ViewData_Picture()\n");
    const vorn::Lpnt monitor = channel.getMonsize().value_or(vorn::Lpnt{});
    const vorn::Drect at = placement({picture.width(), picture.height()}, monitor);
    diagn(".calc_DstRect(w=%ld; h=%ld) monx=%ld, mony=%ld => l=%lf; t=%lf; r=%lf; b=%lf\n", long(picture.width()),
          long(picture.height()), long(monitor.x), long(monitor.y), at.x0, at.y0, at.x1, at.y1);
    const vorn::Str srcKey = key_ + channel.name;
    data.newView = vorn::Mrcrd(iposdata::rdfViewBuf());
    data.newView.append()
        .set(iposdata::ViewBuf::ViewName, *ViewName)
        .set(iposdata::ViewBuf::SrcKey, srcKey)
        .set(iposdata::ViewBuf::PrevView, *ViewName)
        .set(iposdata::ViewBuf::NextView, *ViewName)
        .set(iposdata::ViewBuf::SrcRect, vorn::Drect{0, 0, 1, 1})
        .set(iposdata::ViewBuf::DstRect, at);
    data.newPicture = vorn::Mrcrd(iposdata::rdfImgBuf());
    data.newPicture.append().set(iposdata::ImgBuf::SrcKey, srcKey).set(iposdata::ImgBuf::Pict, picture);
}

} // namespace monitors
