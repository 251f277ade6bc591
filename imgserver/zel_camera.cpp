/*
 * Turns the view lists and refreshes of an image-view client into cameras and their frames. The
 * driver compares each view list with the last one to create or remove cameras, and a refresh
 * hands each image to its camera, which delivers it to an active grab, shows it, or both. Requests
 * go out one at a time: what comes up meanwhile gathers in lists, and each answer triggers the
 * next request. A grab accepts an image only after its own question was answered or could not be
 * asked, or when its camera is removed.
 */
#include "imgserver/zel_camera.hpp"

#include "imgserver/manager.hpp"
#include "imgserver/trace.hpp"
#include "platform/vorn/values/text.hpp"

#include <cstring>

namespace imgserver {
namespace {

bool contains(const vorn::Mstr& list, const std::string& key) {
    return std::ranges::find(list, key) != list.end();
}

void addOnce(vorn::Mstr& list, const std::string& key) {
    if (!contains(list, key))
        list.push_back(key);
}

/// The elements of `a` not in `b`.
vorn::Mstr difference(const vorn::Mstr& a, const vorn::Mstr& b) {
    vorn::Mstr result;
    for (const auto& key : a)
        if (!contains(b, key))
            result.push_back(key);
    return result;
}

std::string listText(const vorn::Mstr& list) {
    return vorn::toText(list);
}

} // namespace

CamobjZel::CamobjZel(CamobjMng& manager, CamdrvZel& driver, const std::string& view)
    : PlainCamera(manager), driver_(driver), view_(view) {
    // Live mode 1 lets processImage() show each image as it arrives, as long as the camera is
    // linked.
    setLivemode(1);
    initZoom();
}

void CamobjZel::updateImage(const vorn::image& image) {
    image_ = image;
    processImage();
}

void CamobjZel::processImage() {
    const vorn::Lrect& rect = getCamrect();
    trace::diagn(1, "processImage this={} cam={} srcw,h={},{} dstw,h={},{}\n", static_cast<const void*>(this), getId(),
                 image_.width(), image_.height(), rect.width(), rect.height());
    if (image_.empty())
        return;
    const uint8_t* pixels = image_.bytes().data();
    if (image_.kind() == vorn::ImageKind::Grey) { // into blue-first pixels, in a buffer that a frame of this size keeps
        // Each grey byte is repeated three times, so the row step of width * 3 below holds for
        // grey images too.
        grey_.resize(image_.bytes().size() * 3);
        for (std::size_t i = 0; i < image_.bytes().size(); ++i)
            std::memset(grey_.data() + i * 3, pixels[i], 3);
        pixels = grey_.data();
    }
    const FrameShape frame{pixels, image_.width(), image_.height(), image_.width() * 3, false, 0, 0};
    bool delivered = false;
    // While the grab still awaits the answer, an image may be shown but not delivered, since it
    // may have been sent before the grab began.
    if (grabActive() && !awaitsServer_) {
        prepareGrabImage(frame);
        grabDelivered();
        delivered = true;
    }
    // A delivered image is shown in whatever live mode the camera is. Only the copy for showing
    // has swap set; the grab gets the frame without it.
    if (isLinked() && (getLivemode() == 1 || delivered)) {
        FrameShape shown = frame;
        shown.swap = true;
        prepareShowImage(shown);
    } else {
        trace::diagn(2, "-- linked={} livemode={}\n", int(isLinked()), getLivemode());
    }
}

int CamobjZel::startGrab() {
    if (grabActive())
        return -1;
    grabStarted();
    // Set before catchUp(), which may clear it at once when the port is closed or the question
    // cannot be sent. In the other order the grab would wait for an answer that never comes.
    awaitsServer_ = true;
    driver_.catchUp(*this);
    return 0;
}

int CamobjZel::cancelGrab() {
    if (grabActive())
        grabCancelled();
    // The question may still be outstanding. Its answer then finds the flag already clear, or
    // passes the camera over if a new grab has queued a question of its own.
    awaitsServer_ = false;
    return 0;
}

CamdrvZel::CamdrvZel(CamobjMng& manager, const std::string& portAddress)
    : manager_(manager),
      scpZelLiveimg_({.cbOpen = [this] { cbOpen(); },
                      .cbClose = [this] { cbClose(); },
                      .cbRespond = [this](int16_t result) { cbRespond(result); },
                      .cbViewlist =
                          [this](const vorn::Mstr& views) {
                              trace::diagn(1, "cbViewlist\n");
                              checkCamAssign(views);
                          },
                      .cbUpdate = [](const iimgview::Update&) { trace::diagn(1, "cbUpdate\n"); },
                      .cbRefresh = [this](const iimgview::Refresh&) { cbRefresh(); }}) {
    // Attached in the body, when the lists, cameras_ and inFlight_, declared after the client,
    // exist for the callbacks to use.
    scpZelLiveimg_.attach(portAddress);
}

CamdrvZel::~CamdrvZel() {
    scpZelLiveimg_.detach();
    remAllCameras();
}

int CamdrvZel::searchCameras(const SvrCfg& config) {
    trace::diagn(2, "searchCameras()\n");
    int count = 0;
    for (const CamCfg* section : config.findCamCfgType("ZEL")) {
        const std::string& name = section->address;
        // Remembered even when the view is not offered yet, so that checkCamAssign() can create
        // the camera once a view list names it.
        if (std::ranges::none_of(search_,
                                 [&](const SearchCam& s) { return s.name == name && s.id == section->cameraId; }))
            search_.push_back({name, section->cameraId});
        // A camera that is already connected counts too, and its view is enabled anew.
        if (connectCamera(name)) {
            addOnce(enable_, name);
            ++count;
        }
    }
    if (count > 0)
        manager_.updateCamlist();
    enableViews();
    return count;
}

bool CamdrvZel::connectCamera(const std::string& name) {
    trace::diagn(1, "connectCamera({}) \n", name);
    if (findCamera(name, false)) {
        trace::diagn(1, "-- CONNECTED\n");
        return true;
    }
    trace::diagn(1, "--not found...\n");
    if (!contains(views_, name))
        return false;
    trace::diagn(1, "...ADDED FROM VIEWLIST\n");
    auto& camera = cameras_.emplace_back(std::make_unique<CamobjZel>(manager_, *this, name));
    camera->setMac(name);
    manager_.insertCamobj(*camera);
    trace::diagn(1, "-- CONNECTED\n");
    return true;
}

// With validOnly a camera whose id is -1 is passed over, which is how cbRefresh() drops its
// images.
CamobjZel* CamdrvZel::findCamera(const std::string& name, bool validOnly) {
    for (const auto& camera : cameras_)
        if (camera->viewName() == name && (!validOnly || camera->getId() != -1))
            return camera.get();
    return nullptr;
}

// With A and B known and a new list of B and C, A is removed and C added, while B keeps its camera
// and any grab on it. An added view gets a camera only if searchCameras() has recorded its name.
void CamdrvZel::checkCamAssign(const vorn::Mstr& views) {
    const vorn::Mstr added = difference(views, views_);
    const vorn::Mstr removed = difference(views_, views);
    trace::diagn(2, "checkCamAssign() add={} rem={}\n", listText(added), listText(removed));
    for (const auto& key : removed)
        removeCamera(key);
    for (const auto& key : added) {
        trace::diagn(1, "addCamera({}) listchg={}\n", key, 1);
        if (findCamera(key, false)) {
            trace::diagn(1, "--cam exists\n");
        } else if (std::ranges::none_of(search_, [&](const SearchCam& s) { return s.name == key; })) {
            trace::diagn(1, "--no search cam\n");
        } else {
            auto& camera = cameras_.emplace_back(std::make_unique<CamobjZel>(manager_, *this, key));
            trace::diagn(1, "-- ADDED\n");
            camera->setMac(key);
            manager_.insertCamobj(*camera);
            manager_.informCamlist();
            addOnce(enable_, key);
        }
    }
    enableViews();
    views_ = views;
}

// Sends both lists in one request. While the port is closed or a request is unanswered they stay
// as they are, and a later call sends what has gathered.
void CamdrvZel::enableViews() {
    if (!scpZelLiveimg_.isopen() || (enable_.empty() && disable_.empty()) || inFlight_ != InFlight::none)
        return;
    trace::diagn(1, "enableViews() ena={} dis={}\n", listText(enable_), listText(disable_));
    scpZelLiveimg_.enable(disable_, enable_);
    inFlight_ = InFlight::enable;
    enable_.clear();
    disable_.clear();
}

// If enableViews() sends, inFlight_ makes queryViews() return at once, and the question goes out
// from cbRespond() instead.
void CamdrvZel::sendRequest() {
    enableViews();
    queryViews();
}

void CamdrvZel::catchUp(CamobjZel& camera) {
    if (!scpZelLiveimg_.isopen()) { // no server to ask, and none of its images on the way
        camera.serverCaughtUp();
        return;
    }
    addOnce(catchUp_, camera.viewName());
    sendRequest();
}

// Only the answer counts, whatever it says: it comes after every image the server sent before the question.
void CamdrvZel::queryViews() {
    if (catchUp_.empty() || inFlight_ != InFlight::none)
        return;
    trace::diagn(1, "queryViews() views={}\n", listText(catchUp_));
    // Moved out before sending, so that a grab begun from here on lands in catchUp_ and is told
    // apart from those that this question covers.
    querying_ = std::exchange(catchUp_, {});
    if (scpZelLiveimg_.query(querying_) >= 0) {
        inFlight_ = InFlight::query;
        return;
    }
    trace::diagn(1, "-- not sent\n");
    // No answer will come to a question that was not sent, so these grabs are released now and
    // take the next image.
    caughtUp(std::exchange(querying_, {}));
}

void CamdrvZel::caughtUp(const vorn::Mstr& views) {
    for (const auto& key : views)
        // A grab begun after the question was sent waits for a question of its own.
        if (CamobjZel* camera = findCamera(key, false); camera && !contains(catchUp_, key))
            camera->serverCaughtUp();
}

void CamdrvZel::cbRespond(int16_t result) {
    trace::diagn(1, "cbRespond={}\n", result);
    // Reset first, because sendRequest() sends nothing while a request is in flight. The answer to
    // an enable releases no grab.
    if (std::exchange(inFlight_, InFlight::none) == InFlight::query)
        caughtUp(std::exchange(querying_, {}));
    sendRequest();
}

void CamdrvZel::cbOpen() {
    trace::diagn(1, "cbOpen\n");
    // A missing list counts as an empty one, so each view known so far is treated as removed.
    checkCamAssign(scpZelLiveimg_.getViewlist().value_or(vorn::Mstr{}));
}

void CamdrvZel::cbClose() {
    trace::diagn(1, "cbClose\n");
    inFlight_ = InFlight::none; // a request outstanding at the close is never answered
    catchUp_.clear();
    querying_.clear();
    remAllCameras();
    // Emptied so that the next list counts all its views as added. search_ is kept, so the
    // configured cameras are created again after a reconnect.
    views_.clear();
}

void CamdrvZel::cbRefresh() {
    const iimgview::Refresh refresh = scpZelLiveimg_.getRefresh();
    trace::diagn(1, "cbRefresh\n");
    for (const auto record : refresh.Views) {
        const std::string key = record[iimgview::ViewImage::Id];
        trace::diagn(1, "cbRefresh view={}\n", key);
        if (CamobjZel* camera = findCamera(key, true))
            camera->updateImage(record[iimgview::ViewImage::Image]);
    }
}

void CamdrvZel::remove(std::list<std::unique_ptr<CamobjZel>>::iterator camera) {
    const vorn::Lrect& rect = (*camera)->getCamrect();
    (*camera)->serverCaughtUp(); // no image of the server follows: the black one ends an active grab
    // The image takes the size of the camera's rectangle, so a camera whose rectangle is empty
    // gets none.
    if (rect.width() > 0 && rect.height() > 0)
        (*camera)->updateImage(vorn::image(vorn::ImageKind::Bgr, rect.width(), rect.height()));
    // The manager gives up the camera before erase() destroys it, as cameras_ owns the object.
    manager_.removeCamobj(**camera);
    cameras_.erase(camera);
}

void CamdrvZel::removeCamera(const std::string& name) {
    trace::diagn(1, "removeCamera({})\n", name);
    const auto found = std::ranges::find_if(cameras_, [&](const auto& c) { return c->viewName() == name; });
    if (found != cameras_.end())
        remove(found);
}

void CamdrvZel::remAllCameras() {
    trace::diagn(2, "remAllCameras()\n");
    // remove() erases the element, so the loop takes the first one until none is left instead of
    // stepping an iterator.
    while (!cameras_.empty())
        remove(cameras_.begin());
}

void CamdrvZel::detachAllCameras() {
    trace::diagn(2, "detachAllCameras()\n");
    for (const auto& camera : cameras_) {
        trace::diagn(2, "detachAllCameras({})\n", camera->getMacOrig());
        disable_.push_back(camera->getMacOrig());
    }
    // Goes out now if the port is open and idle; otherwise the names wait in disable_ for a later
    // send.
    if (!disable_.empty())
        enableViews();
}

} // namespace imgserver
