// A simulated motor behind an `imotor` port of its own.
#pragma once

#include "platform/vorn/interfaces/imotor.hpp"
#include "zel/src/ccm/liveviewconv/motor_sim.hpp"
#include "zel/src/frmw/ports.hpp"

#include <optional>
#include <vector>

namespace zel::ccm::liveviewconv {

class MotorAxis final : private iMotorSimClientPort {
public:
    /// `moved` is called after the clients have been told of a new position.
    /// With a `viewSize` this is the zoom axis: the motor's position is the width of the view, and the port's is the
    /// magnification, `viewSize.x` over that width. Speeds are never converted, so a positive run zooms out.
    MotorAxis(frmw::ZelComp* component, const char* portName, const char* motorName, std::function<void()> moved,
              const frmw::Attr<vorn::Dpnt>* viewSize = nullptr);

    /// The end of a move is told to its client once the view shows where it ended: `shownBy` gives the number of the
    /// view order whose answer shows it, or nothing when the view shows it already.
    void holdDones(std::function<std::optional<std::uint32_t>()> shownBy) { mShownBy = std::move(shownBy); }
    /// Tells the clients of the moves that view order `answered` shows, or every one held without `answered`.
    void releaseDones(std::optional<std::uint32_t> answered = std::nullopt);

    void configure(const MotorSim_Attr& attr);
    /// The range and the position as the port gives them, for the log of `component`; `position` names the latter.
    void logRange(const std::string& component, const char* position) const;
    /// The motor's own, in mm.
    double position() const { return mMotor.motor_getPosition(); }

private:
    imotor::Server::Handlers handlers();
    /// Between the motor's positions and the port's, in either direction.
    double convert(double position) const;
    double targetFor(double portPosition) const;
    vorn::Dpair portRange() const;
    std::string logLead(const char* operation) const;

    void cbMove(bool moving) override;
    void cbPosition() override;
    void cbDone(const vorn::cltpctxt& owner) override;
    void cbFault(const vorn::cltpctxt& owner) override;

    const frmw::ZelComp& mComponent;
    const char* const mPortName;
    const std::function<void()> mMoved;
    const frmw::Attr<vorn::Dpnt>* const mViewSize;
    MotorSim mMotor;
    frmw::ServerPort<imotor::Server> mPort;
    std::function<std::optional<std::uint32_t>()> mShownBy;
    std::vector<std::pair<vorn::cltpctxt, std::uint32_t>> mHeldDones; ///< each with the order that shows it
};

} // namespace zel::ccm::liveviewconv
