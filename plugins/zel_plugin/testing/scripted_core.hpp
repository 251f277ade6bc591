// The inspection core as a test plays it: the central control's interfaces at the addresses "core.ctrl",
// "core.inspect", "core.result", "core.format" and "core.sens". Requests have their natural effect unless the script
// refuses or holds them, and are logged under their operation's name: "start 10", "learn_enable  pixcomp" (nothing off,
// one on).
#pragma once

#include "ifaces/zel_ifc/izelctrl.hpp"
#include "ifaces/zel_ifc/izelformat.hpp"
#include "ifaces/zel_ifc/izelinspect.hpp"
#include "ifaces/zel_ifc/izelresult.hpp"
#include "ifaces/zel_ifc/izelsenspara.hpp"
#include "platform/vorn/objects/testing/script.hpp"

namespace test {

struct Defect {
    vorn::Str id;
    double magnitude = 1;
    std::int16_t defectClass = izelresult::DefectClass::Flaw;
    vorn::Drect rect{0, 0, 10, 10}; ///< also its only row of `Rects`
    vorn::image image;
    vorn::Drect imgRect;
};

struct Changes {
    std::vector<Defect> begun;
    std::vector<Defect> updated;
    vorn::Mstr ended;
};

/// A colour image of one grey value, by which a test knows it again.
vorn::image plainImage(std::uint8_t grey, vorn::Lpnt size = {8, 8});

/// Every member function leaves the main loop at rest.
class ScriptedCore : public Script {
public:
    static constexpr std::uint8_t referenceGrey = 200;
    static constexpr std::uint8_t sensitivityGrey = 100;

    /// Starts in the state `Off` with the one strategy "pixcomp", which has learned nothing.
    explicit ScriptedCore(vorn::Drect formatRect = {-100, -50, 100, 50});

    void setState(std::int16_t state);
    std::int16_t state() const { return state_; }
    void setAnchor(const vorn::Drect& anchor);
    /// Announces one `Refdata` row per image.
    void setAnchorImages(const std::vector<vorn::image>& images);

    /// An `izelinspect::RefState`. Image queries find nothing until the reference is usable.
    void setReferenceState(std::int16_t state);
    /// One `izelresult::StrategyState` per strategy of the results.
    void setStrategyStates(const std::vector<std::int16_t>& states);

    /// Adds a row to the answer of the result query.
    void addOpenDefects(std::int32_t format, const std::vector<Defect>& defects);
    /// To the clients that have enabled results.
    void sendResult(std::int32_t format, const Changes& changes = {});
    void sendFormat(std::uint32_t id, std::uint64_t end, std::uint32_t length,
                    std::uint16_t anchorState = izelformat::AnchorState::AnchorStable);

    izelctrl::Server ctrl;
    izelinspect::Server inspect;
    izelresult::Server result;
    izelformat::Server format;
    izelsenspara::Server sens; ///< logs "update" and "remove" with their version, and the ids; and "abort"

    /// The arguments of the latest granted `update`.
    vorn::Mrcrd updatedMasks;
    vorn::Mrcrd updatedSets;

private:
    izelctrl::Server::Handlers ctrlHandlers();
    izelinspect::Server::Handlers inspectHandlers();
    izelresult::Server::Handlers resultHandlers();
    izelsenspara::Server::Handlers sensHandlers();

    Effect goesTo(std::int16_t state);
    vorn::Mrcrd images(std::uint8_t grey, vorn::Lpnt size) const;

    vorn::Drect formatRect_;
    std::int16_t state_ = izelctrl::State::Off;
    vorn::Drect anchor_;
    vorn::Mrcrd anchorImages_{izelctrl::rdfRefdata()};
    vorn::Mrcrd referenceInfo_{izelinspect::rdfReferenceInfo()};
    vorn::Mrcrd learnEnable_{izelinspect::rdfLearnEnable()};
    vorn::Mrcrd inspectEnable_{izelinspect::rdfInspectEnable()};
    vorn::Mrcrd strategyStates_{izelresult::rdfStrategy()};
    vorn::Mrcrd openDefects_{izelresult::rdfQueryRes()};
    vorn::Mrcrd formatInfo_{izelformat::rdfFormatInfo()};
    std::set<vorn::cltpctxt> resultClients_;
};

} // namespace test
