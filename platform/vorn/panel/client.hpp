// The panel's end of an element: the interface's client port, which registers by itself after every open.
#pragma once

#include "platform/vorn/ports/cltp.hpp"
#include "platform/vorn/ports/handler.hpp"

namespace vorn {

/// `cbOpen` comes once the panel is registered and the getters have values, and `cbClose` only after it. If the
/// owner refuses the panel, `cbAbort` comes instead.
template <class Client>
class PanelClient : public Client {
public:
    /// `key` is not 0, and the same for all elements of one panel.
    PanelClient(std::int32_t key, typename Client::Handlers handlers = {}, Delivery delivery = Delivery::Nested)
        : Client({}, delivery), key_(key) {
        handlers.cbRespond = [this, opened = handlers.cbOpen, refused = handlers.cbAbort,
                              answered = handlers.cbRespond](std::int16_t status) {
            if (!std::exchange(registering_, false))
                return answered(status);
            registered_ = status >= 0;
            registered_ ? opened() : refused();
        };
        handlers.cbOpen = [this] { registering_ = Client::register_(key_) == 0; };
        handlers.cbClose = [this, closed = handlers.cbClose] {
            registering_ = false;
            if (std::exchange(registered_, false))
                closed();
        };
        Client::setHandlers(std::move(handlers));
    }

    bool isregistered() const { return registered_ && Client::isopen(); }

    /// A request that has everything read and announced anew; it also undoes `unregister`.
    int refresh() { return Client::register_(key_); }

private:
    std::int32_t key_;
    bool registering_ = false;
    bool registered_ = false;
};

} // namespace vorn
