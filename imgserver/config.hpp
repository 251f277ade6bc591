// The configuration that the client sends as pairs of an entry and a value before each commit: camera sections,
// monitor sections and the composition, filter and trace settings. Nothing here acts on a value; the cameras, the
// composition unit and the request handlers read the store when a commit is processed.
#pragma once

#include "ifaces/vistral_ifc/zurovo.hpp"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace imgserver {

/// One camera section, "Cam_<id>".
struct CamCfg {
    int32_t offsetX = 0, offsetY = 0; ///< Offs
    int32_t width = 0, height = 0;    ///< Size
    int32_t interPacketDelay = -1;
    std::string type;       ///< "ZEL" for a live-image camera
    std::string address;    ///< MacAddr as sent
    std::string addressKey; ///< MacAddr in upper case: how a found camera is matched to its section
    std::string name;       ///< the component as sent
    int32_t imageId = 0;
    int16_t cameraId = 0;
    uint16_t mirror = 0, rotation = 0;
    zurovo::zurovo_lut lut = identityLut();

    static zurovo::zurovo_lut identityLut();
};

/// What the composition unit compares byte for byte to tell whether a monitor window must be made anew.
struct MonitorRecord {
    int32_t screen = 0;
    int32_t x = 0, y = 0;
    int32_t width = 0, height = 0;
    int32_t background = 0; ///< 0xRRGGBB
    int32_t id = 0;

    bool operator==(const MonitorRecord&) const = default;
};
static_assert(sizeof(MonitorRecord) == 28);

/// One physical monitor section, "Pmon_<id>".
struct PmonCfg {
    MonitorRecord record;
    std::string name;
    std::string virtualName;
    int32_t virtualId = -1; ///< until a VmonAssign names one
};

struct IcuCfg {
    int32_t pipRepeat = 0, pipIncr = 0, frameSize = 0, frameColor = 0;
    int32_t idX = 5, idY = 5; ///< IdPosition
};

class SvrCfg {
public:
    /// Stores one pair; -1 after the failure lines.
    int setConfigLine(std::string_view entry, std::string_view value);
    /// Creates the section "Cam_<id>" if it is missing.
    int setLut(uint16_t camera, const zurovo::zurovo_lut& lut);
    int setMirRot(uint16_t camera, uint16_t mirror, uint16_t rotation);
    /// Drops every section; the settings stay.
    void resetConfig();

    const CamCfg* findCamCfgMac(std::string_view addressKey) const;
    std::vector<const CamCfg*> findCamCfgType(std::string_view type) const;
    const CamCfg* findCamCfg(int16_t id) const;
    /// The sections with an address: the cameras that the client expects.
    int getCamCnt() const;

    std::optional<MonitorRecord> findMonCfg(int32_t id) const;
    /// -1 when there is no such section.
    int32_t findVirtualMon(int32_t id) const;
    /// -1 past the end.
    int32_t getPhysMon(std::size_t index) const;
    std::size_t getPhysMonNr() const { return monitors_.size(); }

    const IcuCfg& icu() const { return icu_; }
    int32_t sharpenMode() const { return sharpenMode_; }
    int32_t sharpenLevel() const { return sharpenLevel_; }
    int32_t verbose() const { return verbose_; }

private:
    int parseCfgLine(std::string_view entry, std::string_view value);
    int setCamParam(std::string_view component, std::string_view parameter, std::string_view value);
    int setPmonParam(std::string_view component, std::string_view parameter, std::string_view value);
    int setIcuParam(std::string_view parameter, std::string_view value);
    int setFilterParam(std::string_view parameter, std::string_view value);
    int setDebugParam(std::string_view parameter, std::string_view value);
    CamCfg& camSection(std::string_view name, int16_t id);

    std::deque<CamCfg> cameras_;
    std::deque<PmonCfg> monitors_;
    IcuCfg icu_;
    int32_t sharpenMode_ = 0, sharpenLevel_ = 0, verbose_ = 0;
};

/// An integer as the configuration reads it: decimal, 0x hexadecimal or 0 octal, up to the first character that does
/// not fit; 0 when there is none.
int64_t readInteger(std::string_view text);

} // namespace imgserver
