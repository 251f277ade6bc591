#include "imgserver/config.hpp"

#include "imgserver/trace.hpp"
#include "platform/vorn/values/text.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace imgserver {
namespace {

struct Entry {
    std::string_view component, parameter;
};

Entry split(std::string_view entry) {
    const std::size_t point = entry.find('.');
    if (point == std::string_view::npos)
        return {entry, {}};
    return {entry.substr(0, point), entry.substr(point + 1)};
}

/// The number after the first "_"; nothing, after the failure line, when there is none.
std::optional<int32_t> extractId(std::string_view text) {
    const std::size_t underscore = text.find('_');
    if (underscore == std::string_view::npos || underscore + 1 == text.size()) {
        trace::print("SvrCfg::extractId FAILURE parsing ->{}<-", text);
        return std::nullopt;
    }
    int64_t id = 0;
    for (std::size_t i = underscore + 1; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        id = std::min<int64_t>(id * 10 + (text[i] - '0'), INT32_MAX);
    return static_cast<int32_t>(id);
}

std::optional<vorn::Lpnt> readLpnt(std::string_view text) {
    return vorn::fromText<vorn::Lpnt>(text);
}

std::string upper(std::string_view text) {
    std::string result(text);
    std::ranges::transform(result, result.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return result;
}

} // namespace

int64_t readInteger(std::string_view text) {
    const std::string copy(text);
    return std::strtoll(copy.c_str(), nullptr, 0);
}

zurovo::zurovo_lut CamCfg::identityLut() {
    zurovo::zurovo_lut lut;
    for (auto& table : lut.table)
        for (int v = 0; v < 256; ++v)
            table[v] = uint8_t(v);
    return lut;
}

int SvrCfg::setConfigLine(std::string_view entry, std::string_view value) {
    trace::diagn(4, "svrcfg_setConfigLine {} = {}\n", entry, value);
    if (parseCfgLine(entry, value) == 0)
        return 0;
    trace::print("svrcfg_setConfigLine() FAILURE for entry={} value={}", entry, value);
    return -1;
}

int SvrCfg::parseCfgLine(std::string_view entry, std::string_view value) {
    const auto [component, parameter] = split(entry);
    const bool complete = !component.empty() && !parameter.empty();
    if (entry.starts_with("Cam_"))
        return complete ? setCamParam(component, parameter, value) : -1;
    if (entry.starts_with("Pmon_"))
        return complete ? setPmonParam(component, parameter, value) : -1;
    if (entry.starts_with("Icu"))
        return complete ? setIcuParam(parameter, value) : -1;
    if (entry.starts_with("Imgfilt"))
        return complete ? setFilterParam(parameter, value) : -1;
    if (entry.starts_with("Debug"))
        return complete ? setDebugParam(parameter, value) : -1;
    trace::print("SvrCfg::parseCfgLine() failure for entry={}", entry);
    return -1;
}

CamCfg& SvrCfg::camSection(std::string_view name, int16_t id) {
    const auto found = std::ranges::find(cameras_, name, &CamCfg::name);
    if (found != cameras_.end())
        return *found;
    CamCfg& section = cameras_.emplace_back();
    section.name = name;
    section.cameraId = id;
    return section;
}

int SvrCfg::setCamParam(std::string_view component, std::string_view parameter, std::string_view value) {
    const auto id = extractId(component);
    if (!id)
        return -1;
    CamCfg& section = camSection(component, static_cast<int16_t>(*id));
    trace::diagn(1, "CamCfg({})::setParam par={} val={}\n", section.cameraId, parameter, value);
    if (parameter == "Offs" || parameter == "Size") {
        const auto point = readLpnt(value);
        if (!point)
            return -1;
        (parameter == "Offs" ? section.offsetX : section.width) = point->x;
        (parameter == "Offs" ? section.offsetY : section.height) = point->y;
    } else if (parameter == "Type") {
        section.type = value;
    } else if (parameter == "MacAddr") {
        section.address = value;
        section.addressKey = upper(value);
        trace::diagn(0, "CamCfg({}) MAC-ADDRESS={}\n", section.cameraId, section.addressKey);
    } else if (parameter == "ImageId") {
        section.imageId = value == "0" ? 0 : 1;
    } else if (parameter == "InterPacketDelay") {
        section.interPacketDelay = static_cast<int32_t>(readInteger(value));
    } else if (parameter == "Mirror") {
        section.mirror = static_cast<uint16_t>(readInteger(value));
    } else if (parameter == "Rotate") {
        section.rotation = static_cast<uint16_t>(readInteger(value));
    } else {
        return -1;
    }
    return 0;
}

int SvrCfg::setPmonParam(std::string_view component, std::string_view parameter, std::string_view value) {
    const auto id = extractId(component);
    if (!id)
        return -1;
    auto found = std::ranges::find(monitors_, component, &PmonCfg::name);
    if (found == monitors_.end()) {
        PmonCfg& section = monitors_.emplace_back();
        section.name = component;
        section.record.id = *id;
        found = monitors_.end() - 1;
    }
    PmonCfg& section = *found;
    MonitorRecord& record = section.record;
    trace::diagn(1, "PmonCfg({})::setParam par={} val={}\n", record.id, parameter, value);
    if (parameter == "Pos" || parameter == "Dim") {
        const auto point = readLpnt(value);
        if (!point)
            return -1;
        (parameter == "Pos" ? record.x : record.width) = point->x;
        (parameter == "Pos" ? record.y : record.height) = point->y;
    } else if (parameter == "Screen") {
        record.screen = static_cast<int32_t>(readInteger(value));
    } else if (parameter == "BkgColor") {
        record.background = static_cast<int32_t>(readInteger(value));
    } else if (parameter == "VmonAssign") {
        section.virtualName = value;
        const auto virtualId = extractId(value);
        if (!virtualId)
            return -1;
        section.virtualId = *virtualId;
    } else {
        return -1;
    }
    return 0;
}

int SvrCfg::setIcuParam(std::string_view parameter, std::string_view value) {
    trace::diagn(1, "IcuCfg::setEntry entry={} value={}\n", parameter, value);
    const auto number = [&] { return static_cast<int32_t>(readInteger(value)); };
    if (parameter == "PipRepeat")
        icu_.pipRepeat = number();
    else if (parameter == "PipIncr")
        icu_.pipIncr = number();
    else if (parameter == "FrameSize")
        icu_.frameSize = number();
    else if (parameter == "FrameColor")
        icu_.frameColor = number();
    else if (parameter == "IdPosition") {
        const auto point = readLpnt(value);
        if (!point)
            return -1;
        icu_.idX = point->x;
        icu_.idY = point->y;
    } else
        return -1;
    return 0;
}

int SvrCfg::setFilterParam(std::string_view parameter, std::string_view value) {
    trace::diagn(1, "ImgfiltCfg::setEntry entry={} value={}\n", parameter, value);
    if (parameter == "SharpenMode")
        sharpenMode_ = static_cast<int32_t>(readInteger(value));
    else if (parameter == "SharpenLevel")
        sharpenLevel_ = std::min<int32_t>(static_cast<int32_t>(readInteger(value)), 100);
    else
        return -1;
    return 0;
}

int SvrCfg::setDebugParam(std::string_view parameter, std::string_view value) {
    trace::diagn(1, "DebugCfg::setEntry entry={} value={}\n", parameter, value);
    if (parameter != "Verbose")
        return -1;
    verbose_ = static_cast<int32_t>(readInteger(value));
    return 0;
}

int SvrCfg::setLut(uint16_t camera, const zurovo::zurovo_lut& lut) {
    camSection(fmt::format("Cam_{}", camera), static_cast<int16_t>(camera)).lut = lut;
    return 0;
}

int SvrCfg::setMirRot(uint16_t camera, uint16_t mirror, uint16_t rotation) {
    const int first = setConfigLine(fmt::format("Cam_{}.Mirror", camera), fmt::format("{}", mirror));
    const int second = setConfigLine(fmt::format("Cam_{}.Rotate", camera), fmt::format("{}", rotation));
    return first == 0 && second == 0 ? 0 : -1;
}

void SvrCfg::resetConfig() {
    cameras_.clear();
    monitors_.clear();
}

const CamCfg* SvrCfg::findCamCfgMac(std::string_view addressKey) const {
    const auto found = std::ranges::find(cameras_, addressKey, &CamCfg::addressKey);
    return found == cameras_.end() ? nullptr : &*found;
}

std::vector<const CamCfg*> SvrCfg::findCamCfgType(std::string_view type) const {
    std::vector<const CamCfg*> found;
    for (const CamCfg& section : cameras_)
        if (section.type == type)
            found.push_back(&section);
    return found;
}

const CamCfg* SvrCfg::findCamCfg(int16_t id) const {
    const auto found = std::ranges::find(cameras_, id, &CamCfg::cameraId);
    return found == cameras_.end() ? nullptr : &*found;
}

int SvrCfg::getCamCnt() const {
    return static_cast<int>(std::ranges::count_if(cameras_, [](const CamCfg& c) { return !c.addressKey.empty(); }));
}

std::optional<MonitorRecord> SvrCfg::findMonCfg(int32_t id) const {
    for (const PmonCfg& section : monitors_)
        if (int16_t(section.record.id) == int16_t(id))
            return section.record;
    return std::nullopt;
}

int32_t SvrCfg::findVirtualMon(int32_t id) const {
    for (const PmonCfg& section : monitors_)
        if (int16_t(section.record.id) == int16_t(id))
            return section.virtualId;
    return -1;
}

int32_t SvrCfg::getPhysMon(std::size_t index) const {
    return index < monitors_.size() ? monitors_[index].record.id : -1;
}

} // namespace imgserver
