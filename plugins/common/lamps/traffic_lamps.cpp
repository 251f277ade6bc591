/*
 * Sends a lamp change to three optional outputs and has one fan-out gather their answers. The
 * ports' handlers are tracked from construction on; `light` starts a new round, and the owner's
 * callback runs when it is complete.
 */
#include "plugins/common/lamps/traffic_lamps.hpp"

#include "platform/vorn/objects/applobjct.hpp"

TrafficLamps::TrafficLamps(vorn::applobjct* owner, Names names, vorn::Handler<> answered)
    : owner_(owner),
      answered_(std::move(answered)),
      ok_(owner, names.ok, vorn::Role::optional, handlers(names.ok, ok_)),
      warning_(owner, names.warning, vorn::Role::optional, handlers(names.warning, warning_)),
      error_(owner, names.error, vorn::Role::optional, handlers(names.error, error_)) {}

// Runs from the initializers, before `port` itself is constructed: the reference may be passed on,
// but the port not used yet.
idigout::Client::Handlers TrafficLamps::handlers(const vorn::Str& name, const Output& port) {
    idigout::Client::Handlers h;
    h.cbRespond = [this, trace = "." + std::string(name) + "_cbRespond %d\n"](int16_t status) {
        owner_->diagn(trace, status);
    };
    fanout_.track(port, h.cbClose, h.cbRespond);
    return h;
}

void TrafficLamps::light(Lamp lamp) {
    lit_ = lamp;
    fanout_.reset();
    fanout_.sent(ok_, ok_.setState(lamp == Lamp::Ok));
    fanout_.sent(warning_, warning_.setState(lamp == Lamp::Warning));
    fanout_.sent(error_, error_.setState(lamp == Lamp::Error));
    // Comes after all three requests, so that an output refusing at once cannot complete the
    // change early.
    fanout_.await([this] {
        if (answered_)
            answered_();
    });
}

void TrafficLamps::abort() {
    fanout_.reset();
    ok_.abort();
    warning_.abort();
    error_.abort();
}

vorn::Str TrafficLamps::text() const {
    switch (lit_) {
    case Lamp::Ok: return "OK";
    case Lamp::Warning: return "WARN";
    case Lamp::Error: return "ERROR";
    case Lamp::Off: break;
    }
    return "";
}

TrafficLamps::Lamp TrafficLamps::judge(double result, double errTol, double wrnTol) {
    // The error limit is tested first, so it wins where both hold.
    if (errTol >= result)
        return Lamp::Error;
    if (wrnTol >= result)
        return Lamp::Warning;
    return Lamp::Ok;
}
