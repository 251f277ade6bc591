/*
 * Puts a simulated motor behind an imotor port and translates between the two. Commands enter
 * through the port's handlers, are converted where the zoom axis needs it, and go to the motor,
 * which answers the client itself. The motor's reports come back through the cb methods and leave
 * by the port, and a new position also calls mMoved. The end of a move can wait in mHeldDones
 * until releaseDones() is called with a late enough order number, or with none.
 */
#include "zel/src/ccm/liveviewconv/motor_axis.hpp"

namespace zel::ccm::liveviewconv {

using vorn::cltpctxt;

// The motor has to exist before the port, whose handlers call it. The view size is kept as a
// pointer to the attribute, so each conversion reads its current value.
MotorAxis::MotorAxis(frmw::ZelComp* component, const char* portName, const char* motorName, std::function<void()> moved,
                     const frmw::Attr<vorn::Dpnt>* viewSize)
    : mComponent(*component),
      mPortName(portName),
      mMoved(std::move(moved)),
      mViewSize(viewSize),
      mMotor(motorName, *this),
      mPort(component, portName, handlers()) {}

void MotorAxis::configure(const MotorSim_Attr& attr) {
    mMotor.rscChange(attr);
}

void MotorAxis::logRange(const std::string& component, const char* position) const {
    const auto [low, high] = portRange();
    ZEL_LOG(DEBUG2) << component << ".configureFormat() getPosRange(" << mPortName << ")=(" << low << ',' << high
                    << ") " << position << '=' << convert(this->position());
}

imotor::Server::Handlers MotorAxis::handlers() {
    const auto logged = [this](const char* operation, auto read) {
        return [=, this] {
            const auto value = read();
            ZEL_LOG(DEBUG) << logLead(operation) << value;
            return value;
        };
    };
    const auto release = [this](const char* operation, const char* motorOperation) {
        return [=, this](const cltpctxt& client) {
            ZEL_LOG(DEBUG) << logLead(operation);
            mMotor.motor_abort(client, motorOperation);
        };
    };
    return {
        .detach = release("detach", "motor_detach"),
        .abort = release("abort", "motor_abort"),
        .getConstraints =
            logged("getConstraints", [this] { return mMotor.attr().cyclic ? 0 : imotor::Constraints::Limited; }),
        .getPosRange =
            [this] {
                const vorn::Dpair range = portRange();
                ZEL_LOG(DEBUG) << logLead("getPosRange") << range.first << ", " << range.second;
                return range;
            },
        .getSpeedMax = logged("getSpeedMax", [this] { return mMotor.attr().vMax; }),
        .getState = logged("getState", [this] { return mMotor.motor_getState(); }),
        .getMove = logged("getMove", [this] { return mMotor.motor_getMove(); }),
        .getPosition = logged("getPosition", [this] { return convert(position()); }),
        .getSpeed = logged("getSpeed", [this] { return mMotor.motor_getSpeed(); }),
        .run =
            [this](const cltpctxt& client, double speed) {
                ZEL_LOG(DEBUG) << logLead("run") << speed;
                mMotor.motor_run(client, speed);
            },
        .gotoabs =
            [this](const cltpctxt& client, double target, double speed) {
                ZEL_LOG(DEBUG) << logLead("gotoabs") << " pos=" << target << " speed=" << speed
                               << " Context: " << client.id();
                mMotor.motor_gotoabs(client, targetFor(target), speed);
            },
        .gotorel =
            [this](const cltpctxt& client, double distance, double speed) {
                ZEL_LOG(DEBUG) << logLead("gotorel") << distance << speed;
                // On the zoom axis the distance itself is converted, not the resulting
                // magnification: with a view size of 640, a distance of 4 widens the view by 160
                // mm.
                mMotor.motor_gotorel(client, convert(distance), speed);
            },
        .stop =
            [this](const cltpctxt& client) {
                ZEL_LOG(DEBUG) << logLead("stop");
                mMotor.motor_stop(client);
            },
    };
}

double MotorAxis::convert(double position) const {
    // The division is its own inverse, so one function serves both directions: 640 / 160 = 4 and
    // 640 / 4 = 160.
    return mViewSize ? (*mViewSize)->x / position : position;
}

// The motor checks its limits without tolerance, so a rounding error would get an end of the range
// refused. Exact comparison suffices because portRange() gives clients the result of the same
// conversion.
double MotorAxis::targetFor(double portPosition) const {
    // Converted there and back, an end of the range can come out just beyond it.
    for (const double end : {mMotor.attr().posMin, mMotor.attr().posMax})
        if (portPosition == convert(end))
            return end;
    return convert(portPosition);
}

vorn::Dpair MotorAxis::portRange() const {
    // Zoom reverses the order: widths 40 to 800 become magnifications 16 to 0.8. The braces make
    // minmax return values; its two-argument form would leave references to expired temporaries.
    const auto [low, high] = std::minmax({convert(mMotor.attr().posMin), convert(mMotor.attr().posMax)});
    return {low, high};
}

std::string MotorAxis::logLead(const char* operation) const {
    return mComponent.name() + '.' + operation + '(' + mPortName + ')';
}

void MotorAxis::cbMove(bool moving) {
    mPort.cbMove();
    ZEL_LOG(DEBUG) << mComponent.name() << ".cbMove(" << mMotor.name() << ", " << (moving ? "true)" : "false)");
}

void MotorAxis::cbPosition() {
    mPort.cbPosition();
    mMoved();
}

void MotorAxis::cbDone(const cltpctxt& owner) {
    // The motor reports its last position before the end of the move, so mMoved has already run
    // when the order number is asked for.
    if (const std::optional<std::uint32_t> order = mShownBy ? mShownBy() : std::nullopt) {
        mHeldDones.emplace_back(owner, *order);
        return;
    }
    mPort.cbDone(owner);
    ZEL_LOG(DEBUG) << mComponent.name() << ".cbDone(" << mMotor.name() << ") Context: " << owner.id();
}

void MotorAxis::releaseDones(std::optional<std::uint32_t> answered) {
    // Due entries leave mHeldDones before any client is told, so a call back into this axis cannot
    // disturb the loop. With orders 3 and 4 held, an answer to 3 releases just the first.
    std::vector<std::pair<cltpctxt, std::uint32_t>> due;
    std::erase_if(mHeldDones, [&](const auto& held) {
        const bool shown = !answered || held.second <= *answered;
        if (shown)
            due.push_back(held);
        return shown;
    });
    for (const auto& [owner, order] : due) {
        mPort.cbDone(owner);
        ZEL_LOG(DEBUG) << mComponent.name() << ".cbDone(" << mMotor.name() << ") Context: " << owner.id();
    }
}

void MotorAxis::cbFault(const cltpctxt& owner) {
    // A fault is passed on at once, without waiting for the view.
    mPort.cbFault(owner);
    ZEL_LOG(DEBUG) << mComponent.name() << ".cbFault(" << mMotor.name() << ')';
}

} // namespace zel::ccm::liveviewconv
