/*
 * Runs each network camera with a grab thread and a time-out thread, and finds, opens and closes
 * these cameras for the manager. The grab thread serves at most one queued parameter request,
 * grabs a frame into `ready_` and posts `processImage`; the main thread then shows or delivers the
 * frame and gives its buffer back, which restarts a grab thread that had run out of buffers. The
 * flags, grab marks, buffer count and deadline are shared under `mutex_`, which is not held during
 * calls that wait on the camera. Buffers must be created before `runThread`, and `haltThread` must
 * come before they are destroyed.
 */
#include "imgserver/mil_camera.hpp"

#include "imgserver/manager.hpp"
#include "imgserver/trace.hpp"

#include <cstdlib>
#include <ctime>
#include <utility>

namespace imgserver {
namespace {

using namespace std::chrono_literals;

/// How long a grab waits for its frame: 2.4 s and up to 0.1 s more, so that cameras time out apart.
constexpr auto grabPatience = 2400ms;

/// "2026/12/28 20:05:03 " in plain numbers.
std::string timestring() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return fmt::format("{}/{}/{} {}:{}:{} ", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                       local.tm_min, local.tm_sec);
}

/// One mark per shown image, and a line end whenever the second changes.
void debugShows(int16_t camera) {
    // Shared by all cameras, so their marks mix on one line. It starts at 0, hence the very first
    // mark already ends its line.
    static std::time_t lastSecond = 0;
    const std::time_t now = std::time(nullptr);
    std::string marks = camera == 0 ? "." : ":";
    if (now != lastSecond)
        marks += '\n';
    lastSecond = now;
    trace::write(marks);
}

/// Runs one call of the camera layer: false, after the error hook's lines, when it fails.
bool attempt(const std::function<void()>& call) {
    // Only errors of the camera layer are turned into false; other exceptions pass through to the
    // caller.
    try {
        call();
        return true;
    } catch (const grabber::Error& error) {
        printCameraError(error, int32_t(error.code()));
        return false;
    }
}

} // namespace

void printCameraError(const grabber::Error& error, int32_t code) {
    // Cameras waiting for a trigger may time out again and again, so time-outs are printed only
    // from trace level 2 on. Other errors always give a line, with the code added at level 2.
    if (!trace::enabled(2) && code == CamobjMil::errorTimeout)
        return;
    if (trace::enabled(2))
        trace::write(fmt::format("\n###ErrorHookCurrent\nError in Function={} funcid=0 type={}type-id={}\n",
                                 error.function(), error.what(), code));
    else
        trace::write(fmt::format("\n### Error in Function={} type={}\n", error.function(), error.what()));
}

// The order matters: `inquireInfo` fills the model name that `createParams` needs and loads the
// stored user set before `initParams` runs. Removal is watched last, when the object is complete
// enough for a report.
CamobjMil::CamobjMil(CamobjMng& manager, std::unique_ptr<grabber::Camera> camera, std::string deviceId, int32_t device,
                     int32_t buffers, bool withParams)
    : Camera(manager), camera_(std::move(camera)), deviceId_(std::move(deviceId)), device_(device), buffers_(buffers) {
    setLivemode(1);
    triggersAtCheck_ = getTrgCnt();
    inquireInfo();
    initZoom();
    createParams(model_, withParams);
    initParams();
    camera_->watchRemoval([this] {
        if (cameraHook())
            this->manager().post(Message::removed, getId());
    });
}

// Threads end before the buffers they fill and the parameters they may point to through `pending_`
// are destroyed.
CamobjMil::~CamobjMil() {
    camera_->watchRemoval({}); // waits for a removal report that runs, and hears of no other
    haltThread();
    destroyBuffers();
    destroyParams();
}

std::string CamobjMil::text(const std::string& feature) {
    try {
        // A feature that is missing or cannot be read gives an empty text, which lets callers fall
        // back to another source.
        return camera_->hasFeature(feature) ? camera_->getText(feature) : std::string();
    } catch (const grabber::Error&) {
        return {};
    }
}

void CamobjMil::inquireInfo() {
    vendor_ = text("DeviceVendorName");
    model_ = text("DeviceModelName");
    version_ = text("DeviceVersion");
    serial_ = text("DeviceSerialNumber");
    if (serial_.empty())
        serial_ = text("DeviceID"); // the name of older cameras for the same
    info_ = text("DeviceManufacturerInfo");
    userName_ = text("DeviceUserID");
    // This model keeps its current settings: returning here also skips the wait and the switching
    // off of the test image.
    if (model_ == "HV-F22GV") {
        trace::print("--- NOT loading UserSet1 for HV-F22GV ---");
        return;
    }
    trace::print("--- Loading UserSet1 ---");
    // Both calls are made before either result is looked at, so a failed selection does not keep
    // the load from being tried.
    const bool selected = attempt([&] { camera_->setText("UserSetSelector", "UserSet1"); });
    const bool loaded = attempt([&] { camera_->execute("UserSetLoad"); });
    if (!selected || !loaded)
        trace::print("CamobjMil::inquireInfo() Failure loading userset");
    // Holds up the calling thread for 2 s per camera, even when loading failed. Two cameras found
    // in one search therefore add at least 4 s.
    std::this_thread::sleep_for(2000ms);
    try {
        // Not every camera has a test image; an error here is ignored and not printed.
        camera_->setText("TestImageSelector", "Off");
    } catch (const grabber::Error&) {
    }
}

int CamobjMil::initDigitizer(const grabber::CameraInfo& info) {
    // Must run before the camera is given to the manager, which takes the MAC address as the key
    // of its entry.
    setMac(info.physicalId);
    setIp(info.address);
    if (serial_.empty())
        serial_ = info.serial; // as the camera announced itself
    return 0;
}

void CamobjMil::printInfo() {
    std::string block = "\n----------------------------------------------\n";
    block += fmt::format("VENDOR={}\nMODEL={}\nVERSION={}\nSERIAL={}\nINFO={}\nNAME={}\n", vendor_, model_, version_,
                         serial_, info_, userName_);
    if (trace::enabled(2)) {
        try {
            block += fmt::format("PacketSize={}\n", camera_->getInteger("GevSCPSPacketSize"));
        } catch (const grabber::Error&) {
            block += "PacketSize=0\n";
        }
    }
    block += fmt::format("MAC-ADDRESS={}\nIP-ADDRESS = {}\n", getMacOrig(), getIp());
    if (trace::enabled(2)) {
        try {
            // If one of these reads fails, the remaining size lines are left out and the rest of
            // the block is still printed.
            const auto w = camera_->integerRange("Width"), h = camera_->integerRange("Height");
            block += fmt::format("    WidthxHeight= {}x{} pixel\n", camera_->getInteger("Width"),
                                 camera_->getInteger("Height"));
            block += fmt::format("min WidthxHeight= {}x{} pixel\n", w.minimum, h.minimum);
            block += fmt::format("max WidthxHeight= {}x{} pixel\n", w.maximum, h.maximum);
        } catch (const grabber::Error&) {
        }
    }
    block += "----------------------------------------------\n";
    trace::write(block);
}

void CamobjMil::noteSilence(bool silent) {
    // Prints on a change only: ten time-outs in a row give one line, and the next good frame gives
    // one more.
    if (std::exchange(silent_, silent) == silent)
        return;
    const auto name = fmt::format("{}camera {} ({} at {})", timestring(), getId(), deviceId_, getIp());
    if (silent)
        trace::print("{}: no frame for {:.1f} s", name, std::chrono::duration<double>(grabPatience).count());
    else
        trace::print("{}: frames again", name);
}

int CamobjMil::doCommitParams() {
    bool failed = false;
    // `attempt` stands on the left so that it runs even after an earlier failure; the other way
    // round, `||` would skip every write after the first failed one.
    const auto write = [&](const std::function<void()>& call) { failed = !attempt(call) || failed; };
    write([&] { camera_->setText("PixelFormat", "RGB8"); });
    const vorn::Lrect& rect = getCamrect();
    // The size goes before the offsets, because cameras commonly limit an offset to the room that
    // the current width or height leaves. At full width, for instance, OffsetX can only be 0.
    write([&] { camera_->setInteger("Width", rect.width()); });
    write([&] { camera_->setInteger("Height", rect.height()); });
    write([&] { camera_->setInteger("OffsetX", rect.x0); });
    write([&] { camera_->setInteger("OffsetY", rect.y0); });
    const int32_t delay = interPacketDelay();
    // A negative delay means that none is configured. The delay is written only to a KP-FD140
    // whose version text contains FPGA:v01.06; other cameras just get a trace line.
    if (delay >= 0) {
        const bool kp = model_.find("KP-FD140") != std::string::npos;
        if (kp && version_.find("FPGA:v01.06") != std::string::npos) {
            trace::print("--- Setting InterPacketDelay to {} ---", delay);
            write([&] { camera_->setInteger("GevSCPD", delay); });
        } else if (kp) {
            trace::print("--- NOT setting InterPacketDelay for version {}", version_);
        } else {
            trace::print("--- NOT setting InterPacketDelay for {}", model_);
        }
    }
    // A failure is traced but not returned: the camera stays in use with whichever settings it
    // accepted.
    if (failed)
        trace::print("CamobjMil::initCamera() failure");
    return 0;
}

int CamobjMil::createBuffers() {
    try {
        camera_->allocateBuffers(uint32_t(buffers_));
    } catch (const grabber::Error& error) {
        printCameraError(error, int32_t(error.code()));
        trace::print("CamobjMil::cambuf_t::init failed to alloc buffer");
        trace::print("CamobjMil::createBuffers init failed");
        return -1;
    }
    // All buffers count as free now, which is what allows `grabOne` to start.
    const std::lock_guard lock(mutex_);
    free_ = buffers_;
    return 0;
}

void CamobjMil::destroyBuffers() {
    const std::lock_guard lock(mutex_);
    ready_.clear(); // the camera is stopped: its buffers are made anew before the next start
    // With no free buffer `grabOne` returns at once, so nothing is grabbed until `createBuffers`
    // has run again.
    free_ = 0;
}

int CamobjMil::initDouble(const std::string& name, double& minimum, double& maximum, double& value) {
    trace::diagn(2, "CamobjMil::initDouble({})", name);
    try {
        if (!camera_->hasFeature(name))
            return -1;
        // Both reads finish before the outputs are assigned, so a failure leaves the caller's
        // three values unchanged.
        const double current = camera_->getFloat(name);
        const auto range = camera_->floatRange(name);
        minimum = range.minimum, maximum = range.maximum, value = current;
    } catch (const grabber::Error&) {
        return -1;
    }
    trace::diagn(2, " min={:8.2f} max={:8.2f} val={:8.2f}\n", minimum, maximum, value);
    return 0;
}

int CamobjMil::initInt32(const std::string& name, int32_t& minimum, int32_t& maximum, int32_t& value) {
    trace::diagn(2, "CamobjMil::initInt32({})", name);
    try {
        if (!camera_->hasFeature(name))
            return -1;
        const int64_t current = camera_->getInteger(name);
        const auto range = camera_->integerRange(name);
        minimum = int32_t(range.minimum), maximum = int32_t(range.maximum), value = int32_t(current);
    } catch (const grabber::Error&) {
        return -1;
    }
    trace::diagn(2, " min={} max={} val={}\n", minimum, maximum, value);
    return 0;
}

int CamobjMil::initEnum(const std::string& name, std::string& value) {
    trace::diagn(2, "CamobjMil::initEnum({}) ", name);
    try {
        if (!camera_->hasFeature(name))
            return -1;
        // Unlike the numeric variants this writes: the caller's value is set in the camera and
        // nothing is read back.
        camera_->setText(name, value);
    } catch (const grabber::Error&) {
        return -1;
    }
    trace::diagn(2, " val={}\n", value);
    return 0;
}

int CamobjMil::queue(Param& parameter, uint32_t request, const std::function<void()>& keep) {
    if (!parameter.supported())
        return -1;
    // Only one request can be outstanding, and `pending_` marks it until the grab thread has
    // finished. `keep` runs after that test and under the lock, so a refused request cannot
    // overwrite the values of the one in progress.
    const std::lock_guard lock(mutex_);
    if (pending_)
        return -1;
    keep();
    pending_ = &parameter;
    pendingName_ = parameter.getName();
    // Sets the flag without waking the thread; the request is picked up together with the next
    // grab signal.
    requestFlags_ |= request;
    return 0;
}

int CamobjMil::doSetDouble(Param& parameter, double value) {
    // The new value is only noted here. It is committed to the parameter once the camera has
    // accepted it, in `serveRequests`.
    return queue(parameter, writeDouble, [&] {
        pendingDouble_ = value;
        parameter.setNewVal(value);
    });
}

int CamobjMil::doSetInt32(Param& parameter, int32_t value) {
    return queue(parameter, writeInt32, [&] {
        pendingInt32_ = value;
        parameter.setNewVal(value);
    });
}

int CamobjMil::doSetEnum(Param& parameter, const std::string& value) {
    return queue(parameter, writeText, [&] {
        pendingText_ = value;
        parameter.setNewVal(value);
    });
}

int CamobjMil::doExecCommand(Param& parameter) {
    if (parameter.supported())
        trace::diagn(2, "CamobjMil::doExecCommand({})\n", parameter.getName());
    // A command carries no value, so there is nothing to keep besides its name.
    return queue(parameter, executeCommand, [] {});
}

void CamobjMil::signal() {
    // Callers hold `mutex_`. Several signals before the thread wakes merge into one, and no
    // request is lost, because the flags gather in `requestFlags_`.
    signalled_ = true;
    wake_.notify_all();
}

int CamobjMil::runThread() {
    trace::diagn(2, "******************* runThread({}) ***********\n", getId());
    {
        const std::lock_guard lock(mutex_);
        pending_ = nullptr;
        if (threadState_ != 0) {
            trace::print("CamobjMil::runThread failed - thread still active");
            return 0;
        }
    }
    try {
        // The camera is started before the threads, so a failure here leaves no thread to end and
        // the state still at 0.
        camera_->start();
    } catch (const grabber::Error& error) {
        printCameraError(error, int32_t(error.code()));
        trace::print("CamobjMil::runThread failed - g_thread_create");
        return -1;
    }
    {
        const std::lock_guard lock(mutex_);
        // Together with the signal this makes the first pass of the new thread grab at once. The
        // state is 0 without a thread, 1 when started and 2 once its loop runs.
        requestFlags_ = grabNext;
        threadState_ = 1;
        stopping_ = false;
        grabStop_ = std::stop_source();
        signal();
    }
    thread_ = std::jthread([this] { threadMainloop(); });
    timeoutThread_ = std::jthread([this](std::stop_token stop) { timeoutLoop(stop); });
    return 0;
}

void CamobjMil::haltThread() {
    int32_t state = 0;
    {
        const std::lock_guard lock(mutex_);
        state = threadState_;
    }
    if (state == 0) {
        trace::diagn(2, "******************* haltThread({}) ignored ***********\n", getId());
        return;
    }
    trace::diagn(2, "******************* haltThread({}) state={} ***********\n", getId(), state);
    // Drops an outstanding grab order first, so its mark does not survive into the next run.
    cancelGrab();
    {
        const std::lock_guard lock(mutex_);
        // `stopping_` keeps a grab from starting between this block and the join. Overwriting the
        // flags discards a queued parameter request; a grab that is just ending can only add to
        // them, so the stop bit stays.
        stopping_ = true;
        grabStop_.request_stop(); // ends a running grab
        requestFlags_ = stop;
        signal();
    }
    // Joined without the lock, which the thread needs in order to finish. This takes as long as
    // the thread's current work, including the 30 s wait after UserSetSave.
    thread_.join();
    {
        const std::lock_guard lock(mutex_); // so that the request cannot pass the thread between test and wait
        timeoutThread_.request_stop();
        deadlineChanged_.notify_all();
    }
    // Ends after the grab thread, so a grab still running keeps its time limit; only then is the
    // camera stopped.
    timeoutThread_.join();
    camera_->stop();
    const std::lock_guard lock(mutex_);
    threadState_ = 0;
}

// Ends grabs that wait too long by requesting a stop on their token. It sleeps while no deadline
// is set and is notified whenever `grabOne` sets or clears one.
void CamobjMil::timeoutLoop(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        if (!grabDeadline_) {
            deadlineChanged_.wait(lock);
            continue;
        }
        const auto deadline = *grabDeadline_;
        // The deadline is compared with the copy because the lock is released while waiting. If
        // the grab ended and another began meanwhile, the old time must not stop the new grab.
        if (deadlineChanged_.wait_until(lock, deadline) == std::cv_status::timeout && grabDeadline_ == deadline &&
            std::chrono::steady_clock::now() >= deadline) {
            grabDeadline_.reset();
            grabStop_.request_stop();
        }
    }
}

void CamobjMil::threadMainloop() {
    std::srand(42);
    {
        const std::lock_guard lock(mutex_);
        threadState_ = 2;
    }
    for (;;) {
        uint32_t flags = 0;
        {
            std::unique_lock lock(mutex_);
            // The flag is tested as well as the condition, so a signal given before the thread
            // reached this line is not missed.
            wake_.wait(lock, [&] { return signalled_; });
            signalled_ = false;
            flags = requestFlags_;
            // Taken and cleared in one step under the lock; a request made from now on waits for
            // the next pass.
            requestFlags_ = none;
        }
        if (flags & stop)
            return;
        // Parameters are written before the grab and on the same thread, so a write never overlaps
        // a grab of this camera.
        serveRequests(flags);
        if (flags & grabNext)
            grabOne();
    }
}

void CamobjMil::serveRequests(uint32_t flags) {
    if (!(flags & (writeDouble | writeInt32 | writeText | executeCommand)))
        return;
    std::string name, text;
    double number = 0;
    int32_t integer = 0;
    bool failed = false, reopen = false;
    {
        // The request is copied so that the slow camera call runs without the lock, which the main
        // thread needs for showing images.
        const std::lock_guard lock(mutex_);
        name = pendingName_;
        text = pendingText_;
        number = pendingDouble_;
        integer = pendingInt32_;
        // While this is set, `cameraHook` swallows removal reports and `doTrgCntChg` does not
        // report a dead camera.
        if (flags & executeCommand)
            commandActive_ = true;
    }
    try {
        // One branch is enough, because `queue` accepts no second request before this one is
        // finished.
        if (flags & writeDouble)
            camera_->setFloat(name, number);
        else if (flags & writeInt32)
            camera_->setInteger(name, integer);
        else if (flags & writeText)
            camera_->setText(name, text);
        else
            camera_->execute(name);
    } catch (const grabber::Error& error) {
        printCameraError(error, int32_t(error.code()));
        failed = true;
    }
    // After a save the camera is left alone for 30 s, whether or not the command succeeded, and is
    // then closed and searched anew through the removed message.
    if ((flags & executeCommand) && name == "UserSetSave") {
        trace::print("SLEEPING AFTER SAVE FOR 30 SECONDS");
        std::this_thread::sleep_for(30000ms);
        trace::print("SLEEPING DONE");
        reopen = true;
    }
    if (failed) {
        trace::print("CamobjMil::ThreadMainloop failure MdigControlFeature({})", name);
        manager().post(Message::paramFailed, getId());
    } else {
        {
            // Only a successful write turns the noted value into the current one. The test is
            // needed because `runThread` may clear `pending_`.
            const std::lock_guard lock(mutex_);
            if (pending_)
                commitParam(*pending_);
        }
        manager().post(Message::paramDone, getId());
    }
    {
        const std::lock_guard lock(mutex_);
        pending_ = nullptr;
        commandActive_ = false;
    }
    // Posted after the result. Messages are handled in order, so the client hears of the parameter
    // while the camera can still be found by its id.
    if (reopen)
        manager().post(Message::removed, getId());
}

void CamobjMil::grabOne() {
    std::stop_token token;
    Grabbed grabbed;
    {
        const std::lock_guard lock(mutex_);
        // Without a free buffer the thread goes back to waiting; `processImage` wakes it when one
        // returns.
        if (free_ == 0 || grabbing_ || stopping_)
            return;
        grabbing_ = true;
        // The order moves from the request to this grab, where `cancelGrab` can still find it. An
        // order placed from now on applies to the following frame.
        grabbingMarked_ = grabRequest_;
        grabRequest_ = false;
        // A stop source cannot be reset. Without a new one after a time-out, every later grab
        // would end at once.
        if (grabStop_.stop_requested())
            grabStop_ = std::stop_source();
        token = grabStop_.get_token();
        // Adds 0 to 99 ms, so the limit lies between 2400 and 2499 ms.
        grabDeadline_ = std::chrono::steady_clock::now() + grabPatience + std::chrono::milliseconds(std::rand() % 100);
        deadlineChanged_.notify_all();
    }
    try {
        grabbed.frame = camera_->grab(token);
        // No frame means that the stop token ended the wait, which counts as a time-out. A frame
        // with an error is still kept, so that its buffer can be given back.
        if (!grabbed.frame) {
            grabbed.error = errorTimeout;
            if (trace::enabled(2)) // silent below, as the hook is for a time-out
                printCameraError(grabber::Error(grabber::ErrorCode::Stream, "MdigGrab", "Grab timeout"), errorTimeout);
        } else if (!grabbed.frame->complete)
            grabbed.error = int32_t(grabber::ErrorCode::IncompleteFrame);
        else if (grabbed.frame->format == grabber::PixelFormat::Other)
            grabbed.error = int32_t(grabber::ErrorCode::Stream);
    } catch (const grabber::Error& error) {
        grabbed.error = int32_t(error.code());
        printCameraError(error, grabbed.error);
    }
    trace::diagn(3, "({}) {}\n", getId(), grabCounter_++);
    {
        const std::lock_guard lock(mutex_);
        grabbing_ = false;
        grabbed.grabMark = std::exchange(grabbingMarked_, false); // unless a cancel took it meanwhile
        grabDeadline_.reset();
        deadlineChanged_.notify_all();
        // Failed grabs are queued too, since the main thread derives health and statistics from
        // them. Each takes one from `free_` even without a frame, and `processImage` adds it
        // again.
        ready_.push_back(std::move(grabbed));
        --free_;
        // With three buffers the count goes 3, 2, 1 and the thread signals itself each time. At 0
        // it pauses until the main thread has processed an entry.
        if (free_ > 0) {
            requestFlags_ |= grabNext;
            signal();
        }
    }
    manager().post(Message::processImage, getId());
}

FrameShape CamobjMil::shapeOf(const grabber::Frame& frame, bool swap) const {
    uint16_t mirror = 0, rotation = 0;
    getMrt(mirror, rotation);
    // a blue-first frame swaps where a red-first one does not
    const bool bgr = frame.format == grabber::PixelFormat::Bgr8;
    // The pixels are borrowed, so the shape may be used only until the frame is requeued. The
    // channels swap when `swap` and the blue-first order differ: a swap wanted from a Bgr8 frame
    // gives false, from a red-first one true.
    return {frame.pixels, frame.width, frame.height, int32_t(frame.pitch), swap != bgr, mirror, rotation};
}

void CamobjMil::processImage() {
    Grabbed* grabbed = nullptr;
    {
        const std::lock_guard lock(mutex_);
        if (ready_.empty())
            return;
        // The pointer stays valid without the lock, as the grab thread only appends and a deque
        // keeps its elements in place then. The entry is removed at the end of this method.
        grabbed = &ready_.front();
    }
    const int32_t error = grabbed->error;
    // Other errors neither start nor end a silence, since they do not show whether frames arrive
    // in time.
    if (error == 0 || error == errorTimeout)
        noteSilence(error == errorTimeout);
    // A time-out is only a warning, as a missing trigger can cause it; any other error marks the
    // camera as failed.
    if (error == 0) {
        ++good_;
        setHealth(zurovo::Health::good);
    } else if (error == errorTimeout) {
        ++bad_;
        setHealth(zurovo::Health::warning);
    } else {
        ++bad_;
        setHealth(zurovo::Health::failed);
        trace::print("{}++++++++++++++++ GRAB ERROR({})={} ++++++++++++++++", timestring(), getId(), error);
    }
    bool delivered = false;
    if (grabbed->grabMark && error == 0) {
        // Cleared on delivery, otherwise the check at the end would order the same grab again.
        grabbed->grabMark = false;
        prepareGrabImage(shapeOf(*grabbed->frame, true));
        trace::diagn(2, "GRAB DONE\n");
        grabDelivered();
        delivered = true;
    }
    // Without live mode only the delivered grab is shown, so the view keeps that still image.
    if (isLinked() && error == 0 && (getLivemode() == 1 || delivered)) {
        prepareShowImage(shapeOf(*grabbed->frame, false));
        if (trace::showMarks())
            debugShows(getId());
    }
    const std::lock_guard lock(mutex_);
    if (ready_.empty())
        return; // the buffers were made anew meanwhile
    Grabbed done = std::move(ready_.front());
    ready_.pop_front();
    // The buffer goes back only now, after the image has been prepared from its pixels. A time-out
    // has no frame to return.
    if (done.frame)
        camera_->requeue(*done.frame);
    if (done.grabMark)
        grabRequest_ = true; // a marked grab that failed is delivered by the next good one
    ++free_;
    // Exactly 1 means that no buffer was free before and the grab thread has paused. At 2 or more
    // it signals itself after each grab, so no wakeup is needed.
    if (free_ == 1) {
        trace::diagn(3, "-I-\n");
        requestFlags_ |= grabNext;
        signal();
    }
}

int CamobjMil::startGrab() {
    if (grabActive())
        return -1;
    {
        const std::lock_guard lock(mutex_);
        // Marks the next grab to start, not one already running, so the delivered image is begun
        // after the order.
        grabRequest_ = true;
    }
    grabStarted();
    return 0;
}

int CamobjMil::cancelGrab() {
    if (!grabActive())
        return 0;
    {
        const std::lock_guard lock(mutex_);
        // The mark can be in three places: still waiting, on the running grab, or on a finished
        // frame not yet processed. All are cleared under one lock, so it cannot slip from one to
        // the next.
        grabRequest_ = false;
        grabbingMarked_ = false;
        for (Grabbed& grabbed : ready_)
            grabbed.grabMark = false;
    }
    grabCancelled();
    return 0;
}

void CamobjMil::doTrgCntChg() {
    // Calls 1 to 10 only count; the 11th makes the check and starts over.
    if (++watchdog_ <= 10)
        return;
    watchdog_ = 0;
    const uint32_t triggers = getTrgCnt() - triggersAtCheck_;
    trace::diagn(2, "doTrgCntChg({}) good={} bad={} triggers={}\n", getId(), good_, bad_, triggers);
    bool active = false;
    {
        const std::lock_guard lock(mutex_);
        active = commandActive_;
    }
    // One good frame in the interval is enough to pass, and so is an interval without any finished
    // grab. With good=0 and bad=4 the camera is reported, unless a command is running.
    if (good_ == 0 && bad_ > 0 && !active) {
        trace::print("============= camera not functioning[{}]({}) good={} bad={} triggers={} ================ ",
                     getId(), getMacOrig(), good_, bad_, triggers);
        manager().post(Message::notFunctioning, getId());
    }
    good_ = bad_ = 0;
    triggersAtCheck_ = getTrgCnt();
}

bool CamobjMil::cameraHook() {
    {
        // The caller posts the removed message only if this returns true.
        const std::lock_guard lock(mutex_);
        if (commandActive_)
            return false; // a user set is being saved or loaded: the camera may drop off for a while
    }
    trace::print("============= camera removed[{}]({})================ eventid=0", getId(), getMacOrig());
    return true;
}

CamdrvMil::CamdrvMil(CamobjMng& manager, grabber::System& system, std::optional<grabber::Transport> transport,
                     int32_t buffers, int32_t devices, bool withParams)
    : manager_(manager),
      system_(system),
      transport_(transport),
      buffers_(buffers),
      devices_(devices),
      withParams_(withParams) {}

CamdrvMil::~CamdrvMil() {
    term();
}

int CamdrvMil::init() {
    // To search again through `init`, the driver must first be closed with `term`; `searchCameras`
    // looks for further cameras while it is open.
    if (open_) {
        trace::print("CamdrvMil::init ignored - already done");
        return 0;
    }
    open_ = true;
    // Success does not mean that a camera was found: callers look at the manager's list for that.
    searchCameras();
    return 0;
}

bool CamdrvMil::hasCamera(const std::string& deviceId) const {
    return std::ranges::any_of(cameras_, [&](const auto& c) { return c->deviceId() == deviceId; });
}

int CamdrvMil::searchCameras() {
    trace::diagn(1, "CamdrvMil::searchCameras()\n");
    if (!open_) {
        trace::print("CamdrvMil::searchCameras() failure - not initialized");
        return 0;
    }
    std::vector<grabber::CameraInfo> found;
    if (transport_) {
        try {
            // If the search fails, the list stays empty and no camera is opened, but those already
            // open are kept.
            found = system_.findCameras(*transport_);
        } catch (const grabber::Error& error) {
            printCameraError(error, int32_t(error.code()));
        }
    }
    int count = 0;
    for (int32_t device = 0; device < devices_; ++device) {
        // Cameras are recognised by device id, not by position, so one that moved in the list is
        // not opened twice.
        if (std::size_t(device) < found.size() && hasCamera(found[device].id)) {
            trace::diagn(1, "CamdrvMil::searchCameras() camid {} ignored\n", device);
            continue;
        }
        trace::diagn(0, "\nSearching for camera {} .....\n", device);
        std::unique_ptr<grabber::Camera> opened;
        if (std::size_t(device) < found.size()) {
            try {
                opened = system_.open(*transport_, found[device].id);
            } catch (const grabber::Error& error) {
                printCameraError(error, int32_t(error.code()));
            }
        }
        // Reached for slots beyond the devices found and for devices that failed to open; the
        // search goes on with the next slot.
        if (!opened) {
            if (trace::enabled(2))
                trace::print("CamdrvMil::init failure MdigAlloc");
            continue;
        }
        auto camera =
            std::make_unique<CamobjMil>(manager_, std::move(opened), found[device].id, device, buffers_, withParams_);
        camera->initDigitizer(found[device]);
        trace::write(fmt::format("\n.... camera {} found:", device));
        camera->printInfo();
        // The manager stores a plain pointer. It stays valid when ownership moves into `cameras_`,
        // because the object itself does not move.
        manager_.insertCamobj(*camera);
        cameras_.push_back(std::move(camera));
        ++count;
    }
    // Called once after all slots, so clients get at most one new list for the whole search.
    // Cameras opened earlier have their configuration committed again too.
    manager_.updateCamlist();
    return count;
}

void CamdrvMil::remove(std::unique_ptr<CamobjMil>& camera) {
    // Taken out of the manager first, so no message or request can reach the camera while it is
    // being destroyed. The empty pointer stays in the list, and the caller must erase it.
    manager_.removeCamobj(*camera);
    camera.reset();
}

void CamdrvMil::removeCamera(int32_t id) {
    trace::diagn(1, "removeCamera({})\n", id);
    const auto found = std::ranges::find_if(cameras_, [&](const auto& c) { return c->getId() == id; });
    if (found == cameras_.end())
        return;
    remove(*found);
    cameras_.erase(found);
}

void CamdrvMil::remAllCameras() {
    for (auto& camera : cameras_)
        remove(camera);
    cameras_.clear();
}

void CamdrvMil::term() {
    trace::diagn(2, "CamdrvMil::term 0()\n");
    // Blocks until the threads of every camera have ended. Calling this on a closed driver is
    // harmless, so the destructor can do it unconditionally.
    remAllCameras();
    trace::diagn(2, "CamdrvMil::term 1()\n");
    if (open_) { // the system and the application of the camera library are the grabber layer's
        trace::diagn(2, "CamdrvMil::term 2()\n");
        trace::diagn(2, "CamdrvMil::term 3()\n");
    }
    trace::diagn(2, "CamdrvMil::term 4()\n");
    // Allows the next `init` to open and search again.
    open_ = false;
}

} // namespace imgserver
