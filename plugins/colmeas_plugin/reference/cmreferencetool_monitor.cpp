/*
 * Shows the stored picture of the selected colour reference on a monitor and puts back afterwards
 * what the monitor showed before. Each display channel carries a state, and channelLists holds the
 * channels of every state but idle, so the entry methods can work on whole lists. The picture is
 * fetched first and laid out per channel; enter_stChnActivate then decides which channels to take
 * or give back. A taken channel passes through run, wait, query, set and active, a returned one
 * through restore and halt to idle. The responses of the displays and of scpCopCtrl move it on.
 */
#include "plugins/colmeas_plugin/reference/cmreferencetool.hpp"
#include "plugins/colmeas_plugin/reference/reference_geometry.hpp"
#include "plugins/colmeas_plugin/tables.hpp"

#include <algorithm>

namespace colmeas {

namespace {

namespace View = iposdata::ViewBuf;
namespace Image = iposdata::ImgBuf;
namespace Camera = iposdata::VlCamera;

// Indexed by MonitorChannel::State, so the order has to follow the enumerators.
constexpr const char* stateNames[] = {"chnIdle", "chnRun",    "chnWait",    "chnQuery",
                                      "chnSet",  "chnActive", "chnRestore", "chnHalt"};

} // namespace

// Keeps the rule that a channel is in the list of its own state and in no other, and that an idle
// channel is in none.
void cmreferencetool::moveChannel(Display& channel, MonitorChannel::State to) {
    MonitorChannel& monitor = channel.data;
    diagn(".->%s -> %s\n", stateNames[monitor.state], stateNames[to]);
    // Must come before the state changes, because the old state selects the list to erase from.
    std::erase(channelLists[monitor.state], &channel);
    monitor.state = to;
    if (to != MonitorChannel::chnIdle)
        channelLists[to].push_back(&channel);
}

std::size_t cmreferencetool::listSize(MonitorChannel::State list, const char* name) const {
    const std::size_t size = channelLists[list].size();
    diagn(".->%s: %d\n", name, int(size));
    return size;
}

// The picture to show

void cmreferencetool::enter_stQueryImg() {
    // Reset first, so that a skipped or failed query leaves no picture of an earlier reference
    // behind.
    showPicture = {};
    currentItem = browser.client.GetLastSelected().value_or(Str{});
    diagn(".enter_stQueryImg()  m_PosId(selected) -> %s\n", currentItem);
    if (!refs.find(currentItem)) {
        diagn(".Objekt (%s) nicht gefunden!\n", currentItem);
        return fsm_event(evSkip);
    }
    showRows = Mrcrd(tables::rdfCMResPict());
    // The selection text is a header line, the column and the value, as in "[]", "RefId", "12".
    // showRows is a member because the rows are read later, in action_stQueryImg.
    sent(scpDatabase.query(0, refPosTable(), "[]\nRefId\n" + currentItem + "\n", &showRows), dataStatus, evDataRsp);
}

void cmreferencetool::action_stQueryImg() {
    if (!showRows.empty())
        showPicture = showRows.get(0, tables::CMResPict::ShowPict);
    showRows.clear();
    // An unusable picture is replaced by a 100 x 100 one, since enter_stChnSetImage passes over a
    // picture with a zero side and the channel would then not be taken.
    if (showPicture.width() == 0 || showPicture.height() == 0) {
        diagn(".action_stQueryImg() BROKEN PATTERN !!!!!!!!!!!!!!\n");
        showPicture = vorn::image(vorn::ImageKind::Bgr, 100, 100);
    }
}

// Prepares the rows without sending anything. A channel whose newView stays empty counts as not
// wanted in enter_stChnActivate, so clearing both rows first is what releases channels of an
// earlier picture.
void cmreferencetool::enter_stChnSetImage() {
    const ColourReference* ref = refs.find(currentItem);
    for (Display& channel : mcpDisplay) {
        MonitorChannel& monitor = channel.data;
        monitor.newView.clear();
        monitor.newImage.clear();
        if (!browser.client.hasSelection() || showPicture.width() == 0 || showPicture.height() == 0 || !ref)
            continue;
        // The camera of the reference's position, whose monitor shows the picture.
        if (camData.empty())
            continue;
        const Str camera = camData.get(0, Camera::SrcKey);
        if (channelOf(mcpDisplay, *CamMonAss, camera) != &channel)
            continue;
        // If the display reports no size, 1 x 1 is used for the layout.
        const vorn::Lpnt monitorSize = channel.getMonsize().value_or(vorn::Lpnt{1, 1});
        const vorn::Drect destination = centredOnMonitor({showPicture.width(), showPicture.height()}, monitorSize);
        diagn(".calc_DstRect(w=%ld; h=%ld) monx=%ld, mony=%ld => l=%lf; t=%lf; r=%lf; b=%lf\n",
              long(showPicture.width()), long(showPicture.height()), long(monitorSize.x), long(monitorSize.y),
              destination.x0, destination.y0, destination.x1, destination.y1);
        // The same key goes into the view row and the image row and so ties the picture to its
        // view; the channel name keeps it distinct per display.
        const Str source = "ColorReference" + channel.name;
        monitor.newView.append()
            .set(View::ViewName, *ViewName)
            .set(View::SrcKey, source)
            .set(View::PrevView, *ViewName)
            .set(View::NextView, *ViewName)
            .set(View::SrcRect, vorn::Drect{0, 0, 1, 1})
            .set(View::DstRect, destination);
        monitor.newImage.append().set(Image::SrcKey, source).set(Image::Pict, showPicture);
    }
}

// Taking and giving back the channels

void cmreferencetool::enter_stChnActivate() {
    using enum MonitorChannel::State;
    levelChanged = false;
    for (Display& channel : mcpDisplay) {
        MonitorChannel& monitor = channel.data;
        // A view alone is not enough: the channel's process must also be at lvRun.
        const bool wanted = !monitor.newView.empty() && monitor.process.level() == icopctrl::Level::lvRun;
        const MonitorChannel::State now = monitor.state;
        if (wanted) {
            // A channel already showing a picture, or about to restore, goes straight to chnSet.
            // It is not queried again, so savedView keeps the content from before the first
            // picture.
            if (now == chnActive || now == chnRestore)
                moveChannel(channel, chnSet);
            else if (now == chnHalt || now == chnIdle)
                moveChannel(channel, chnRun);
        } else {
            // Undoes only as much as was done: nothing for chnRun, the process for chnWait and
            // chnQuery, and the display content as well for chnSet and chnActive.
            if (now == chnRun)
                moveChannel(channel, chnIdle);
            else if (now == chnWait || now == chnQuery)
                moveChannel(channel, chnHalt);
            else if (now == chnSet || now == chnActive)
                moveChannel(channel, chnRestore);
        }
    }
}

void cmreferencetool::enter_stChnProcRun() {
    // The chnRun list must not be empty here.
    Display& channel = *channelLists[MonitorChannel::chnRun].front();
    // Moved before the request, because both scpCopCtrl_cbRespond and scpCopCtrl_cbProcRun look
    // for the channel in chnWait.
    moveChannel(channel, MonitorChannel::chnWait);
    currentProcess = &channel.data.process;
    monitorProcess = true;
    sent(scpCopCtrl.run(channel.data.process, false), copStatus, evCopRsp);
}

void cmreferencetool::enter_stChnQuery() {
    // Walks a copy, since moveChannel edits this list and would disturb the loop if a channel
    // moved meanwhile.
    for (Display* channel : std::deque(channelLists[MonitorChannel::chnQuery])) {
        diagn(".->Channel %s\n", channel->name);
        channel->data.savedView = Mrcrd(iposdata::rdfViewBuf());
        channel->data.savedImage = Mrcrd(iposdata::rdfImgBuf());
        // A refused call is handled as a response with status -1, so evPixRsp is raised for it
        // too.
        if (channel->query(&channel->data.savedView, &channel->data.savedImage) < 0)
            mcpDisplay_cbRespond(*channel, -1);
    }
}

void cmreferencetool::enter_stChnSet() {
    for (Display* channel : std::deque(channelLists[MonitorChannel::chnSet]))
        if (channel->set(channel->data.newView, channel->data.newImage) < 0)
            mcpDisplay_cbRespond(*channel, -1);
}

void cmreferencetool::enter_stChnRestore() {
    // From here on scpCopCtrl_cbProcLevel handles level notices of the monitor processes in full
    // again.
    deleteStarted = false;
    for (Display* channel : std::deque(channelLists[MonitorChannel::chnRestore]))
        if (channel->set(channel->data.savedView, channel->data.savedImage) < 0)
            mcpDisplay_cbRespond(*channel, -1);
}

void cmreferencetool::enter_stChnProcHalt() {
    // The channel stays in chnHalt until scpCopCtrl_cbRespond moves it to idle. The list must not
    // be empty.
    Display& channel = *channelLists[MonitorChannel::chnHalt].front();
    currentProcess = &channel.data.process;
    monitorProcess = false;
    sent(scpCopCtrl.halt(channel.data.process), copStatus, evCopRsp);
}

void cmreferencetool::mcpDisplay_cbRespond(Display& channel, std::int16_t status) {
    using enum MonitorChannel::State;
    diagn(".mcpDisplay_cbRespond() %d\n", status);
    pixStatus = status;
    // Only status 0 moves the channel one step; with another status it keeps its state and its
    // list, and the event is raised all the same.
    if (status == 0) {
        if (channel.data.state == chnQuery)
            moveChannel(channel, chnSet);
        else if (channel.data.state == chnSet)
            moveChannel(channel, chnActive);
        else if (channel.data.state == chnRestore)
            moveChannel(channel, chnHalt);
    }
    fsm_event(evPixRsp);
}

// Sets the states directly instead of calling moveChannel, so the lists have to be emptied in the
// same go to keep states and lists in agreement.
void cmreferencetool::releaseChannels() {
    mcpDisplay.abort();
    for (Display& channel : mcpDisplay) {
        channel.data.newView.clear();
        channel.data.newImage.clear();
        channel.data.state = MonitorChannel::chnIdle;
    }
    for (auto& list : channelLists)
        list.clear();
}

} // namespace colmeas
