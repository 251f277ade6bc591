#include "imgserver/composition.hpp"

#include "imgserver/trace.hpp"
#include "platform/vorn/loop/loop.hpp"

namespace imgserver {

Icu::Icu(SvrCfg& config, CameraAccess& cameras, Filter& filter, Screen& screen, Notify notify)
    : config_(config), cameras_(cameras), filter_(filter), screen_(screen), notify_(std::move(notify)) {}

Icu::~Icu() {
    *alive_ = false;
    close();
}

int Icu::moncfg() {
    trace::diagn(3, "icu_moncfg()\n");
    vorn::loop().post([this, alive = alive_] {
        if (*alive)
            cbMoncfg();
    });
    return 0;
}

void Icu::cbMoncfg() {
    trace::diagn(3, "icu_cbMoncfg()\n");
    bool changed = false;
    for (std::size_t index = 0; index < config_.getPhysMonNr(); ++index) {
        const int32_t id = config_.getPhysMon(index);
        if (id == -1)
            continue;
        const std::optional<MonitorRecord> record = config_.findMonCfg(id);
        if (!record)
            continue;
        const uint16_t key = uint16_t(id);
        if (const auto old = windows_.find(key); old != windows_.end()) {
            if (old->second->record() == *record)
                continue;
            trace::diagn(1, "icu_destroy_gc():  gc={}\n", id);
            destroyWindow(key);
            changed = true;
        }
        trace::diagn(1, "icu_create_gc():  gc={}\n", id);
        const int32_t virtualId = config_.findVirtualMon(id);
        if (virtualId == -1) {
            windows_[key] = std::make_unique<MonitorWindow>(key, *this); // a section without a virtual monitor
            changed = true;
            continue;
        }
        auto& monitor = monitors_[uint16_t(virtualId)];
        if (!monitor) {
            monitor = std::make_unique<Monitor>(uint16_t(virtualId), *this, cameras_);
            monitor->set(uint16_t(config_.icu().pipIncr), uint16_t(config_.icu().pipRepeat));
        }
        auto window = std::make_unique<MonitorWindow>(key, *this);
        monitor->addWindow(window.get());
        if (window->set(screen_, *record) != 0) {
            monitor->removeWindow(window.get());
            if (!monitor->hasWindows())
                monitors_.erase(uint16_t(virtualId));
            break;
        }
        windows_[key] = std::move(window);
        changed = true;
    }
    for (auto& [id, monitor] : monitors_) {
        trace::diagn(4, "icu_moncfg():  gc={}\n", id);
        monitor->calcCliprect();
    }
    if (changed)
        notify_(zurovo::AppPulse::monlist);
}

void Icu::destroyWindow(uint16_t id) {
    const auto found = windows_.find(id);
    if (found == windows_.end())
        return;
    Monitor* monitor = found->second->monitor();
    if (monitor)
        monitor->removeWindow(found->second.get());
    windows_.erase(found);
    if (!monitor)
        return;
    if (!monitor->hasWindows())
        monitors_.erase(monitor->id());
    else
        monitor->cmdSet();
}

void Icu::close() {
    trace::diagn(1, "icu_close()\n");
    monitors_.clear();
    windows_.clear();
}

void Icu::viewClose() {
    for (auto& [id, monitor] : monitors_)
        monitor->viewClose();
}

std::vector<uint16_t> Icu::monlist() const {
    std::vector<uint16_t> ids;
    for (const auto& [id, monitor] : monitors_)
        ids.push_back(id);
    trace::diagn(2, "icu_getMonlistSize():  size={}\n", ids.size());
    return ids;
}

Monitor* Icu::findMonitor(uint16_t id) {
    const auto found = monitors_.find(id);
    return found == monitors_.end() ? nullptr : found->second.get();
}

int Icu::monSize(uint16_t id, uint16_t& width, uint16_t& height) {
    const Monitor* monitor = findMonitor(id);
    if (!monitor)
        return -1;
    width = uint16_t(monitor->clip().width());
    height = uint16_t(monitor->clip().height());
    trace::diagn(2, "icu_getMonSize()  width={}  height={}\n", width, height);
    return 0;
}

Picture* Icu::pictobjCreate(const zurovo::zurovo_imghdr& header) {
    auto& picture = pictures_[header.key];
    if (!picture)
        picture = std::make_unique<Picture>();
    picture->key = header.key;
    picture->width = int32_t(header.width);
    picture->height = int32_t(header.height);
    picture->bpl = int32_t(header.width * 3);
    picture->pixels.resize(std::size_t(header.height) * header.width * 3);
    trace::diagn(3, "pictobj_set():  key={}  {} x {}  bpl={}\n", header.key, header.width, header.height, picture->bpl);
    return picture.get();
}

Picture* Icu::findPicture(uint32_t key) {
    const auto found = pictures_.find(key);
    return found == pictures_.end() ? nullptr : found->second.get();
}

void Icu::pictobjCheck() {
    std::erase_if(pictures_, [](const auto& entry) { return entry.second->views.empty(); });
    trace::diagn(4, "icu_pictobj_check():  pict-size={}\n", pictures_.size());
}

void Icu::pictobjRefresh() {
    for (auto& [key, picture] : pictures_) {
        const std::vector<View*> views(picture->views.begin(), picture->views.end());
        for (View* view : views)
            view->refresh();
    }
}

std::vector<zurovo::zurovo_imghdr> Icu::pictureHeaders() const {
    std::vector<zurovo::zurovo_imghdr> headers;
    for (const auto& [key, picture] : pictures_)
        headers.push_back({key, uint32_t(picture->width), uint32_t(picture->height), uint32_t(picture->bpl), {}});
    return headers;
}

int Icu::read(uint16_t id, int32_t xShrink, int32_t yShrink) {
    trace::diagn(2, "icu_read():  mon={}\n", id);
    trace::diagn(4, "icu_read():  xshrink={}  yshrink={}\n", xShrink, yShrink);
    Monitor* monitor = findMonitor(id);
    if (reading_ || !monitor || xShrink < 1 || yShrink < 1)
        return -1;
    readState_ = zurovo::ReadState::reading;
    reading_ = true;
    lastRead_ = id;
    if (monitor->read(readBuffer_, xShrink, yShrink) != 0) {
        reading_ = false;
        readState_ = zurovo::ReadState::failed;
        return -1;
    }
    return 0;
}

void Icu::readReady(bool ok) {
    reading_ = false;
    readState_ = ok ? zurovo::ReadState::done : zurovo::ReadState::failed;
    notify_(zurovo::AppPulse::readstate);
}

int Icu::imageHdr(zurovo::zurovo_imghdr& header) {
    header = {};
    const Monitor* monitor = findMonitor(lastRead_);
    if (reading_ || !monitor)
        return -1;
    const auto [width, height, bpl] = monitor->readSize();
    if (width == 0 || height == 0)
        return -1;
    header.width = uint32_t(width);
    header.height = uint32_t(height);
    header.bpl = uint32_t(bpl);
    return 0;
}

void Icu::gcRealized() {
    for (auto& [id, monitor] : monitors_)
        monitor->checkStart();
}

} // namespace imgserver
