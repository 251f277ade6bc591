#include "imgserver/camera.hpp"

#include "imgserver/filter.hpp"
#include "imgserver/manager.hpp"
#include "imgserver/trace.hpp"
#include "platform/vorn/values/image_ops.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

namespace imgserver {
namespace {

constexpr char digitalZoom[] = "DigitalZoom";

int32_t roundHalfUp(double value) {
    return static_cast<int32_t>(std::floor(value + 0.5));
}

class ParamInt32 final : public Param {
public:
    using Param::Param;
    void init(Camera& camera) override { supported_ = camera.initInt32(name_, minimum_, maximum_, value_) == 0; }
    void commit() override { value_ = newValue_; }
    int setNewVal(int32_t value) override { return store(newValue_ = value); }
    int getValue(int32_t& value) override { return store(value = value_); }
    int getRange(int32_t& minimum, int32_t& maximum) override {
        minimum = minimum_, maximum = maximum_;
        return supported_ ? 0 : -1;
    }
    using Param::getRange, Param::getValue, Param::setNewVal;

private:
    int store(int32_t) const { return supported_ ? 0 : -1; }
    int32_t minimum_ = 0, maximum_ = 0, value_ = 0, newValue_ = 0;
};

class ParamDouble final : public Param {
public:
    using Param::Param;
    void init(Camera& camera) override { supported_ = camera.initDouble(name_, minimum_, maximum_, value_) == 0; }
    void commit() override { value_ = newValue_; }
    int setNewVal(double value) override {
        newValue_ = value;
        return supported_ ? 0 : -1;
    }
    int getValue(double& value) override {
        value = value_;
        return supported_ ? 0 : -1;
    }
    int getRange(double& minimum, double& maximum) override {
        minimum = minimum_, maximum = maximum_;
        return supported_ ? 0 : -1;
    }
    using Param::getRange, Param::getValue, Param::setNewVal;

private:
    double minimum_ = 0, maximum_ = 0, value_ = 0, newValue_ = 0;
};

class ParamEnum final : public Param {
public:
    ParamEnum(std::string name, std::string range) : Param(std::move(name)), range_(std::move(range)) {}
    void init(Camera& camera) override {
        value_ = range_.substr(0, range_.find(','));
        supported_ = camera.initEnum(name_, value_) == 0;
    }
    void commit() override { value_ = newValue_; }
    int setNewVal(const std::string& value) override {
        newValue_ = value;
        return supported_ ? 0 : -1;
    }
    int getValue(std::string& value) override {
        value = value_;
        return supported_ ? 0 : -1;
    }
    int getRange(std::string& range) override {
        range = range_;
        return supported_ ? 0 : -1;
    }
    using Param::getRange, Param::getValue, Param::setNewVal;

private:
    std::string range_, value_, newValue_;
};

class ParamCommand final : public Param {
public:
    using Param::Param;
    void init(Camera&) override { supported_ = true; }
    void commit() override {}
    int setNewVal(const std::string&) override { return -1; }
    int getValue(std::string&) override { return -1; }
    int getRange(std::string&) override { return -1; }
    using Param::getRange, Param::getValue, Param::setNewVal;
};

} // namespace

int Param::wrongType(const char* operation) {
    trace::print("ParamBase[{}]::{}() FAILURE - wrong type", name_, operation);
    return -1;
}

int Param::setNewVal(double) {
    return wrongType("setNewVal double");
}
int Param::getValue(double&) {
    return wrongType("getValue double");
}
int Param::getRange(double&, double&) {
    return wrongType("getRange double");
}
int Param::setNewVal(int32_t) {
    return wrongType("setNewVal int32");
}
int Param::getValue(int32_t&) {
    return wrongType("getValue int32");
}
int Param::getRange(int32_t&, int32_t&) {
    return wrongType("getRange int32");
}
int Param::setNewVal(const std::string&) {
    return wrongType("setNewVal enum");
}
int Param::getValue(std::string&) {
    return wrongType("getValue enum");
}
int Param::getRange(std::string&) {
    return wrongType("getRange enum");
}

Camera::Camera(CamobjMng& manager) : manager_(manager) {}

Camera::~Camera() {
    trace::diagn(2, "CamobjBase::~CamobjBase() this={} cam={}\n", static_cast<const void*>(this), getId());
}

void Camera::setMac(const std::string& address) {
    macOrig_ = address;
    mac_ = address;
    std::ranges::transform(mac_, mac_.begin(), [](unsigned char c) { return char(std::toupper(c)); });
}

void Camera::setCamrect(const vorn::Lrect& rect) {
    camrect_ = rect;
    cliprect_ = {0, 0, rect.width(), rect.height()};
    computeZoomRect();
}

SourceImage Camera::liveImage() const {
    return {liveImage_.data(), cliprect_.width(), cliprect_.height(), int32_t(liveBpl_)};
}

void Camera::linkView(ViewLink& view) {
    trace::diagn(2, "CamobjBase::linkView() this={} cam={} view={}\n", static_cast<const void*>(this), getId(),
                 static_cast<const void*>(&view));
    if (std::ranges::find(views_, &view) == views_.end())
        views_.push_back(&view);
}

void Camera::unlinkView(ViewLink& view) {
    const auto found = std::ranges::find(views_, &view);
    if (found == views_.end())
        return;
    trace::diagn(2, "CamobjBase::unlinkView() this={} cam={} view={}\n", static_cast<const void*>(this), getId(),
                 static_cast<const void*>(&view));
    views_.erase(found);
}

void Camera::refreshViews() {
    for (std::size_t i = 0; i < views_.size(); ++i) // by index: no copy per frame
        views_[i]->refresh();
}

Param* Camera::findParam(const std::string& name) {
    const auto found = std::ranges::find(params_, name, &Param::getName);
    return found == params_.end() ? nullptr : found->get();
}

bool Camera::supportsDouble(const std::string& name) {
    if (name == digitalZoom)
        return true;
    const Param* p = findParam(name);
    return p && p->supported();
}

bool Camera::supportsInt32(const std::string& name) {
    const Param* p = findParam(name);
    return p && p->supported();
}

bool Camera::supportsEnum(const std::string& name) {
    return supportsInt32(name);
}

int Camera::getDouble(const std::string& name, double& value) {
    if (name == digitalZoom) {
        value = zoomValue_;
        return 0;
    }
    Param* p = findParam(name);
    const std::lock_guard lock(values_);
    return p ? p->getValue(value) : -1;
}

int Camera::getDoubleRange(const std::string& name, double& minimum, double& maximum) {
    if (name == digitalZoom) {
        minimum = zoomMin_, maximum = zoomMax_;
        return 0;
    }
    Param* p = findParam(name);
    return p ? p->getRange(minimum, maximum) : -1;
}

int Camera::setDouble(const std::string& name, double value) {
    if (name == digitalZoom)
        return setZoom(value);
    Param* p = findParam(name);
    return p ? doSetDouble(*p, value) : -1;
}

int Camera::getInt32(const std::string& name, int32_t& value) {
    Param* p = findParam(name);
    const std::lock_guard lock(values_);
    return p ? p->getValue(value) : -1;
}

int Camera::getInt32Range(const std::string& name, int32_t& minimum, int32_t& maximum) {
    Param* p = findParam(name);
    return p ? p->getRange(minimum, maximum) : -1;
}

int Camera::setInt32(const std::string& name, int32_t value) {
    Param* p = findParam(name);
    return p ? doSetInt32(*p, value) : -1;
}

int Camera::getEnum(const std::string& name, std::string& value) {
    Param* p = findParam(name);
    const std::lock_guard lock(values_);
    return p ? p->getValue(value) : -1;
}

int Camera::getEnumRange(const std::string& name, std::string& range) {
    Param* p = findParam(name);
    return p ? p->getRange(range) : -1;
}

int Camera::setEnum(const std::string& name, const std::string& value) {
    Param* p = findParam(name);
    return p ? doSetEnum(*p, value) : -1;
}

void Camera::commitParam(Param& parameter) {
    const std::lock_guard lock(values_);
    parameter.commit();
}

int Camera::execCommand(const std::string& name) {
    Param* p = findParam(name);
    return p ? doExecCommand(*p) : -1;
}

void Camera::createParams(const std::string& model, bool withParams) {
    trace::print("CamobjBase::createParams() with_params={}", int(withParams));
    const auto add = [&](bool always, std::unique_ptr<Param> p) {
        if (always || withParams)
            params_.push_back(std::move(p));
    };
    add(false, std::make_unique<ParamDouble>("BalanceRatioAbs"));
    add(false, std::make_unique<ParamInt32>("BlackLevelRaw"));
    add(true, std::make_unique<ParamDouble>("GainAbs"));
    add(false, std::make_unique<ParamEnum>("BlackLevelSelector",
                                           model.find("HV-F22GV") != std::string::npos ? "All,Red,Blue" : "All"));
    add(false, std::make_unique<ParamEnum>("BalanceRatioSelector", "Red,Blue"));
    add(false, std::make_unique<ParamEnum>("BalanceWhiteAuto", "Off,Once,Continuous"));
    add(false, std::make_unique<ParamEnum>("UserSetSelector", "UserSet1,Default"));
    add(false, std::make_unique<ParamCommand>("UserSetSave"));
    add(false, std::make_unique<ParamCommand>("UserSetLoad"));
}

void Camera::initParams() {
    trace::diagn(2, "CamobjBase::initParams()\n");
    for (const auto& p : params_)
        p->init(*this);
}

void Camera::destroyParams() {
    trace::diagn(2, "CamobjBase::destroyParams()\n");
    for (const auto& p : params_)
        trace::diagn(2, "CamobjBase::destroyParams({}) \n", p->getName());
    params_.clear();
}

void Camera::initZoom() {
    zoomMin_ = 1.0, zoomMax_ = 4.0, zoomValue_ = 1.0;
    zoomRect_ = {0, 0, 1280, 1024};
}

int Camera::setZoom(double value) {
    trace::diagn(2, "CamobjBase::setZoom={}\n", static_cast<int64_t>(value));
    zoomValue_ = value;
    computeZoomRect();
    manager_.post(Message::paramDone, getId());
    return 0;
}

void Camera::computeZoomRect() {
    const int32_t n = std::max(1, roundHalfUp(std::clamp(zoomValue_, zoomMin_, zoomMax_)));
    const int32_t width = camrect_.width(), height = camrect_.height();
    if (width <= 0 || height <= 0)
        return; // kept until the camera has a rectangle
    const int32_t zw = width / n, zh = height / n;
    const int32_t left = (width - zw) / 2, top = (height - zh) / 2;
    zoomRect_ = {left, top, left + zw, top + zh};
}

bool Camera::zoomOn() const {
    if (zoomValue_ == 1.0)
        return false;
    return !(std::abs(zoomValue_ - 1.0) < std::max(std::abs(zoomValue_), 1.0) * 2.220446e-16);
}

int Camera::commitParams(const SvrCfg& config) {
    const CamCfg* section = config.findCamCfgMac(mac_);
    if (!section) {
        trace::diagn(3, "CamobjBase::commitParams FAILED - cfgdata not found for mac={}", mac_);
        return 0;
    }
    const int64_t right = int64_t(section->offsetX) + section->width,
                  bottom = int64_t(section->offsetY) + section->height;
    if (section->width <= 0 || section->height <= 0 || right > INT32_MAX || bottom > INT32_MAX) {
        trace::diagn(3, "CamobjBase::commitParams FAILED - invalid rect for mac={}", mac_);
        return 0;
    }
    const vorn::Lrect rect{section->offsetX, section->offsetY, int32_t(right), int32_t(bottom)};
    labelX_ = config.icu().idX;
    labelY_ = config.icu().idY;
    mirror_ = section->mirror;
    rotation_ = section->rotation;
    lut_ = section->lut;
    interPacketDelay_ = section->interPacketDelay;
    if (section->cameraId != getId()) {
        id_ = section->cameraId;
        header_.key = uint32_t(int32_t(section->cameraId));
    }
    if (rect == camrect_ && running_)
        return 0;

    stopLoop();
    destroyBuffers();
    setCamrect(rect);
    const std::size_t width = std::size_t(rect.width()), height = std::size_t(rect.height());
    liveBpl_ = uint32_t(width * 3);
    header_.width = uint32_t(width);
    header_.height = uint32_t(height);
    header_.bpl = liveBpl_;
    std::fill(std::begin(header_.reserved), std::end(header_.reserved), 0u);
    const auto fail = [&](const char* line) {
        trace::print("{}", line);
        id_ = -1;
        running_ = false;
        return -1;
    };
    try {
        const std::size_t size = width * height * 3;
        if (size > UINT32_MAX)
            throw std::bad_alloc();
        imageSize_ = uint32_t(size);
        for (auto* image : {&grabImage_, &liveImage_, &zoomImage_, &convertedImage_}) {
            image->clear();
            image->shrink_to_fit();
            image->resize(size);
        }
    } catch (const std::bad_alloc&) {
        return fail("CamobjBase::commitParams FAILURE - buf == NULL");
    }
    if (doCommitParams() == -1)
        return fail("CamobjBase::commitParams FAILURE - doCommitParams()");
    if (createBuffers() == -1)
        return fail("CamobjBase::commitParams FAILURE - createBuffers()");
    if (startLoop() == -1)
        return fail("CamobjBase::commitParams FAILURE - startLoop()");
    running_ = true;
    return 0;
}

void Camera::closeApp() {
    stopLoop();
    id_ = -1;
    running_ = false;
}

bool Camera::getGrabState(uint16_t& state) {
    if (!grabStateChanged_)
        return false;
    state = grabState_;
    grabStateChanged_ = false;
    return true;
}

void Camera::grabStarted() {
    grabActive_ = true;
    trace::diagn(2, "START GRAB\n");
    grabState_ = uint16_t(zurovo::GrabState::started);
    grabStateChanged_ = true;
    manager_.informGrabstate();
}

void Camera::grabDelivered() {
    grabActive_ = false;
    grabState_ = uint16_t(zurovo::GrabState::done);
    grabStateChanged_ = true;
    manager_.informGrabstate();
}

void Camera::grabCancelled() {
    grabActive_ = false;
    trace::diagn(2, "CANCEL GRAB\n");
    grabState_ = uint16_t(zurovo::GrabState::cancelled);
    grabStateChanged_ = true;
    manager_.informGrabstate();
}

void Camera::setHealth(zurovo::Health state) {
    const auto index = static_cast<std::size_t>(state);
    if (index > 2)
        return;
    ++health_.count[index];
    health_.time[index] = static_cast<int32_t>(std::time(nullptr));
    const bool wasFailed = health_.state == uint16_t(zurovo::Health::failed);
    health_.state = uint16_t(state);
    if (wasFailed != (state == zurovo::Health::failed))
        manager_.informHealthstate();
}

void Camera::setTrgCnt(uint32_t count) {
    const bool changed = count != trgcnt_;
    trgcnt_ = count;
    if (changed)
        doTrgCntChg();
}

void Camera::copyImgLine(const uint8_t* source, uint8_t* destination, int32_t pixels, bool forward, bool swap) const {
    const uint8_t* t0 = lut_.table[forward ? 0 : 2];
    const uint8_t* t1 = lut_.table[1];
    const uint8_t* t2 = lut_.table[forward ? 2 : 0];
    uint8_t* out = forward ? destination : destination + std::size_t(pixels - 1) * 3;
    const std::ptrdiff_t step = forward ? 3 : -3;
    for (int32_t i = 0; i < pixels; ++i, source += 3, out += step) {
        const uint8_t b0 = swap ? source[2] : source[0];
        const uint8_t b2 = swap ? source[0] : source[2];
        out[0] = t0[b0];
        out[1] = t1[source[1]];
        out[2] = t2[b2];
    }
}

void Camera::convertImage(const FrameShape& frame, uint8_t* destination, int32_t dw, int32_t dh) const {
    trace::diagn(2, "convertImage sw,h={},{} dw,h={},{} mirr={} rot={}\n", frame.width, frame.height, dw, dh,
                 frame.mirror, frame.rotation);
    bool forwardX = frame.rotation != 180, forwardY = frame.rotation != 180;
    if (frame.mirror == 1)
        forwardX = !forwardX;
    if (frame.mirror == 2)
        forwardY = !forwardY;
    const vorn::FittedAreas areas = vorn::area_fit({0, 0, frame.width, frame.height}, {0, 0, frame.width, frame.height},
                                                   {0, 0, dw, dh}, {0, 0, dw, dh});
    if (frame.height < dh || frame.width < dw)
        std::memset(destination, 0, std::size_t(dw) * dh * 3);
    const vorn::Lrect& r1 = areas.from;
    const vorn::Lrect& r2 = areas.to;
    const int32_t w = r1.width();
    for (int32_t i = 0; i < r1.height(); ++i) {
        const uint8_t* in = frame.pixels + std::size_t(r1.y0 + i) * frame.bpl + std::size_t(r1.x0) * 3;
        const int32_t row = forwardY ? r2.y0 + i : r2.y1 - 1 - i;
        uint8_t* out = destination + (std::size_t(row) * dw + r2.x0) * 3;
        copyImgLine(in, out, w, forwardX, frame.swap);
    }
}

void Camera::magnify(const uint8_t* source, uint8_t* destination) const {
    const int64_t width = cliprect_.width(), height = cliprect_.height();
    const vorn::Lrect z = vorn::clip(zoomRect_, cliprect_);
    const int64_t columnStep = (int64_t(z.width()) << 16) / width;
    const int64_t rowStep = (int64_t(z.height()) << 16) / height;
    for (int64_t i = 0; i < height; ++i) {
        const int64_t sy = ((int64_t(z.y0) << 16) + i * rowStep) >> 16;
        const uint8_t* row = source + std::size_t(sy) * width * 3;
        uint8_t* out = destination + std::size_t(i) * width * 3;
        int64_t sx = int64_t(z.x0) << 16;
        for (int64_t j = 0; j < width; ++j, sx += columnStep, out += 3)
            std::memcpy(out, row + (sx >> 16) * 3, 3);
    }
}

void Camera::prepareShowImage(const FrameShape& frame) {
    const int32_t width = cliprect_.width(), height = cliprect_.height();
    if (liveImage_.empty())
        return;
    if (!zoomOn()) {
        convertImage(frame, convertedImage_.data(), width, height);
    } else {
        convertImage(frame, zoomImage_.data(), width, height);
        magnify(zoomImage_.data(), convertedImage_.data());
    }
    Filter& filter = manager_.getFilter();
    // A failed filter leaves the live image as it was: neither turned again nor shown again.
    if (filter.calc(convertedImage_.data(), liveImage_.data(), width, height) != 0)
        return;
    filter.rotateImg(liveImage_.data(), width, height);
    if (zoomValue_ > 1.0) {
        char label[24]; // formatted in place: nothing is allocated per frame
        const auto end = fmt::format_to_n(label, sizeof label, " X{:2} ", roundHalfUp(zoomValue_)).out;
        imageidDraw(liveImage_.data(), std::string_view(label, std::size_t(end - label)), labelX_, labelY_, width,
                    height, int32_t(liveBpl_), 24, 0xFFFFFF, 0xFF0000);
    }
    refreshViews();
}

void Camera::prepareGrabImage(const FrameShape& frame) {
    const int32_t width = cliprect_.width(), height = cliprect_.height();
    if (grabImage_.empty())
        return;
    if (!zoomOn()) {
        convertImage(frame, grabImage_.data(), width, height);
        return;
    }
    convertImage(frame, convertedImage_.data(), width, height);
    magnify(convertedImage_.data(), grabImage_.data());
}

} // namespace imgserver
