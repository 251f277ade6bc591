/*
 * Keeps the list of cameras that the two drivers insert and remove, and carries the work of other
 * threads over to the main thread. Any thread queues a message with `post`, the wakeup runs
 * `drain` on the main thread, and `messageProc` looks the camera up by id and acts. Faults and
 * missing cameras are met by closing the whole network driver in `removeDriver` and arming a
 * timer, whose `timerProc` opens and searches again. The list holds plain pointers: the drivers
 * own the cameras and must take each one out before destroying it.
 */
#include "imgserver/manager.hpp"

#include "imgserver/mil_camera.hpp"
#include "imgserver/trace.hpp"
#include "imgserver/zel_camera.hpp"

#include <ctime>

namespace imgserver {
namespace {

/// The camera's calls for a numeric feature of type `Value`.
template <class Value>
struct NumberCalls {
    bool (Camera::*supports)(const std::string&);
    int (Camera::*get)(const std::string&, Value&);
    int (Camera::*range)(const std::string&, Value&, Value&);
};

/// A numeric feature's value and range; `support` is 0, and the answer 0, where the camera lacks the feature.
template <class Value>
int numberFeature(Camera* camera, const std::string& name, NumberCalls<Value> calls, Value& value, Value& minimum,
                  Value& maximum, uint32_t& support) {
    // Cleared first, so a missing camera or feature answers with zeros. When a supported feature
    // cannot be read the answer is -1, but `support` stays 1.
    value = minimum = maximum = 0;
    support = 0;
    if (!camera)
        return -1;
    support = (camera->*calls.supports)(name) ? 1 : 0;
    if (!support)
        return 0;
    if ((camera->*calls.get)(name, value) != 0 || (camera->*calls.range)(name, minimum, maximum) != 0)
        return -1;
    return 0;
}

// With three buffers, two finished frames can wait for the main thread while a third is being
// grabbed.
constexpr int32_t buffersPerCamera = 3;
// The driver looks at the first four devices of each search and opens none beyond them.
constexpr int32_t devicesSearched = 4;
constexpr int searchTries = 20;

} // namespace

// The timer, the wakeup and the message queue are ready before the drivers exist, since cameras
// may post as soon as they are made. The search runs inside the constructor, so `reports` must
// bear calls before it returns.
CamobjMng::CamobjMng(Filter& filter, Reports& reports, SvrCfg& config, const ManagerSettings& settings)
    : filter_(filter),
      reports_(reports),
      config_(config),
      withParams_(settings.withParams),
      timer_([this] { timerProc(); }),
      wakeup_([this] { drain(); }) {
    zel_ = std::make_unique<CamdrvZel>(*this, settings.zelPort);
    trace::print("ZEL-Portdef=scpZelLiveimg:{}", settings.zelPort);
    mil_ = std::make_unique<CamdrvMil>(*this, settings.system, settings.transport, buffersPerCamera, devicesSearched,
                                       settings.withParams);
    startupSearch();
}

CamobjMng::~CamobjMng() {
    // No timer or message may start work on a driver that is going away. The drivers are destroyed
    // here, while the camera list and the queue still exist, because their cameras call
    // `removeCamobj` and may still post.
    timer_.disarm();
    wakeup_.kill();
    mil_.reset();
    zel_.reset();
}

void CamobjMng::startupSearch() {
    bool oneSeen = false;
    for (int n = 1; n <= searchTries; ++n) {
        trace::print("\n===================== Trying to find Cameras({}) ==================\n", n);
        if (mil_->init() != 0) {
            trace::print("\nCamobjMng::CamobjMng - MIL-Diver init failed\n");
            continue;
        }
        if (cameras_.empty()) {
            trace::print("\n================ NO CAMERAS FOUND -> TRYING AGAIN =============\n");
            mil_->term();
            continue;
        }
        // A single camera is accepted only the second time. If try 1 finds one, the driver is
        // closed and try 2 searches afresh; one camera is then enough, and two would have been
        // taken at once.
        if (cameras_.size() == 1 && !oneSeen) {
            oneSeen = true;
            trace::print("\n================ ONE CAMERA FOUND -> TRY TO FIND SECOND CAMEREA =============\n");
            mil_->term();
            continue;
        }
        trace::print("\n===================== Cameras found ==================\n");
        return;
    }
    if (cameras_.empty()) {
        trace::print("\n================ NO CAMERAS FOUND -> STARTING ANYWAY =============\n");
        return;
    }
    trace::print("\n===================== Cameras found ==================\n");
}

void CamobjMng::post(Message message, int16_t camera) {
    {
        const std::lock_guard lock(mutex_);
        messages_.emplace_back(message, camera);
    }
    // Triggered after the lock is released, so the main thread does not wake just to wait for it.
    wakeup_.trigger();
}

void CamobjMng::drain() {
    std::pair<Message, int16_t> message;
    {
        // The lock covers only the removal from the queue. Processing may join a grab thread that
        // is itself inside `post`, which would deadlock if the mutex were still held.
        const std::lock_guard lock(mutex_);
        if (messages_.empty())
            return;
        message = messages_.front();
        messages_.pop_front();
    }
    messageProc(message.first, message.second);
}

void CamobjMng::messageProc(Message message, int16_t id) {
    Camera* camera = find(id);
    switch (message) {
    // A message may arrive after its camera has gone; the lookup then gives null and the image or
    // parameter result is dropped.
    case Message::processImage:
        if (camera)
            camera->processImage();
        break;
    case Message::paramDone:
    case Message::paramFailed:
        if (camera)
            reports_.informParamresult(id, message == Message::paramDone);
        break;
    case Message::commit: processCommit(); break;
    case Message::unused: break;
    case Message::removed:
    case Message::notFunctioning:
        // One failed camera brings down the whole network driver, so its healthy cameras are
        // closed and searched again too.
        if (camera)
            camera->setHealth(zurovo::Health::failed);
        removeDriver();
        break;
    }
}

void CamobjMng::insertCamobj(Camera& camera) {
    cameras_.push_back({camera.getMac(), &camera});
}

void CamobjMng::removeCamobj(Camera& camera) {
    // Searched by pointer, as ids change with the configuration. An unknown camera is ignored
    // without a report.
    const auto found = std::ranges::find(cameras_, &camera, &Entry::camera);
    if (found == cameras_.end())
        return;
    cameras_.erase(found);
    reports_.informCamlist();
}

void CamobjMng::updateCamlist() {
    trace::diagn(2, "updateCamlist()\n");
    bool changed = false;
    // `commitParams` may give a camera another id. Clients hear of a new list only if an id
    // changed, for example from -1 to 0.
    for (const Entry& entry : cameras_) {
        const int16_t before = entry.camera->getId();
        entry.camera->commitParams(config_);
        trace::diagn(3, "============ vorher={} nachher={}\n", before, entry.camera->getId());
        changed = changed || before != entry.camera->getId();
    }
    if (changed)
        reports_.informCamlist();
}

std::vector<int16_t> CamobjMng::getCamlist() const {
    std::vector<int16_t> ids;
    for (const Entry& entry : cameras_)
        ids.push_back(entry.camera->getId());
    return ids;
}

std::vector<int16_t> CamobjMng::getValidCamlist() const {
    std::vector<int16_t> ids;
    // An id of -1 marks a camera without a configured place, which `getCamlist` still lists.
    for (const Entry& entry : cameras_)
        if (entry.camera->getId() != -1)
            ids.push_back(entry.camera->getId());
    return ids;
}

std::pair<int16_t, uint16_t> CamobjMng::getGrabState() {
    for (const Entry& entry : cameras_) {
        uint16_t state = 0;
        if (entry.camera->getGrabState(state))
            return {entry.camera->getId(), state};
    }
    return {-1, 0};
}

Camera* CamobjMng::find(int32_t id) const {
    for (const Entry& entry : cameras_)
        if (entry.camera->getId() == int16_t(id))
            return entry.camera;
    return nullptr;
}

int CamobjMng::commitConfig() {
    // One commit at a time: the flag stays set until `processCommit` has run on the main thread,
    // and a second call before then gets -1.
    if (commitInProgress_) {
        trace::print("CamobjMng::commitConfig() failure - commit already in process");
        return -1;
    }
    commitInProgress_ = true;
    post(Message::commit, 0);
    return 0;
}

void CamobjMng::processCommit() {
    trace::diagn(2, "processCommit()\n");
    const int nominal = config_.getCamCnt();
    zel_->searchCameras(config_);
    // With too few cameras the network driver is restarted, unless a restart is already waiting on
    // the timer or a removal is under way. With 2 configured and 1 present, that one is closed as
    // well and both are searched after the retry period.
    if (int(cameras_.size()) < nominal) {
        trace::diagn(2, "nomcams={} actcams={}()\n", nominal, cameras_.size());
        if (mil_ && !timer_.armed() && !removalInProgress_)
            removeDriver();
    } else {
        updateCamlist();
    }
    // The client is told that the configuration is ready even when cameras are still missing; they
    // join later through the timer.
    reports_.informCfgready();
    commitInProgress_ = false;
}

void CamobjMng::removeDriver() {
    if (!mil_)
        return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    trace::print("\nREMOVE DRIVER START({}/{:02}/{:02} {:02}:{:02}:{:02})", local.tm_year + 1900, local.tm_mon + 1,
                 local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    // Closing reports every removed camera to the request server; the flag keeps a commit
    // processed during that time from starting a second removal.
    removalInProgress_ = true;
    mil_->term();
    removalInProgress_ = false;
    trace::print("REMOVE DRIVER DONE - TIMER ARM\n");
    timer_.arm(retryPeriod);
}

void CamobjMng::timerProc() {
    trace::print("TIMER PROC - INIT START");
    if (!mil_)
        return;
    if (mil_->init() != 0) {
        trace::print("CamobjMng::CamobjMng init failed");
        return;
    }
    if (cameras_.empty()) {
        // The driver must be closed before the next try, because `init` ignores a driver that is
        // still open. One camera is enough to end the retries.
        mil_->term();
        timer_.arm(retryPeriod);
    }
}

int CamobjMng::searchCameras() {
    if (!mil_)
        return 0;
    // The driver returns the number of newly opened cameras, so 0 also comes up when all were
    // already open.
    if (mil_->searchCameras() == 0)
        timer_.arm(retryPeriod);
    return 0;
}

int CamobjMng::closeApp() {
    trace::diagn(2, "CamobjMng::closeApp()\n");
    for (const Entry& entry : cameras_)
        entry.camera->closeApp();
    if (zel_)
        zel_->detachAllCameras();
    return 0;
}

int CamobjMng::getInt32(int32_t id, const std::string& name, int32_t& value, int32_t& minimum, int32_t& maximum,
                        uint32_t& support) {
    return numberFeature(find(id), name, {&Camera::supportsInt32, &Camera::getInt32, &Camera::getInt32Range}, value,
                         minimum, maximum, support);
}

int CamobjMng::getDouble(int32_t id, const std::string& name, double& value, double& minimum, double& maximum,
                         uint32_t& support) {
    return numberFeature(find(id), name, {&Camera::supportsDouble, &Camera::getDouble, &Camera::getDoubleRange}, value,
                         minimum, maximum, support);
}

int CamobjMng::getEnum(int32_t id, const std::string& name, std::string& value, std::string& range, uint32_t& support) {
    support = 0;
    Camera* camera = find(id);
    if (!camera)
        return -1;
    support = camera->supportsEnum(name) ? 1 : 0;
    if (!support)
        return 0;
    // Read into locals, so that a range that fails after a good value leaves both of the caller's
    // texts alone.
    std::string v, r;
    if (camera->getEnum(name, v) != 0 || camera->getEnumRange(name, r) != 0)
        return -1;
    value = std::move(v);
    range = std::move(r);
    return 0;
}

std::optional<SourceImage> CamobjMng::liveImage(int32_t id) const {
    const Camera* camera = find(id);
    if (!camera)
        return std::nullopt;
    return camera->liveImage();
}

std::optional<vorn::Lrect> CamobjMng::clipRect(int32_t id) const {
    const Camera* camera = find(id);
    if (!camera)
        return std::nullopt;
    return camera->getCliprect();
}

int CamobjMng::link(int32_t id, ViewLink& view) {
    trace::diagn(2, "CamobjMng::linkView() cam={} view={}\n", id, static_cast<const void*>(&view));
    Camera* camera = find(id);
    if (!camera) {
        trace::diagn(2, "CamobjMng::linkView() CAM NOT FOUND\n");
        return -1;
    }
    camera->linkView(view);
    return 0;
}

void CamobjMng::unlink(int32_t id, ViewLink& view) {
    trace::diagn(2, "CamobjMng::UNLINK_VIEW() cam={} view={}\n", id, static_cast<const void*>(&view));
    if (Camera* camera = find(id))
        camera->unlinkView(view);
}

void CamobjMng::unlinkAll(ViewLink& view) {
    // For a view whose camera is not known: every camera is asked to drop it.
    for (const Entry& entry : cameras_)
        entry.camera->unlinkView(view);
}

} // namespace imgserver
