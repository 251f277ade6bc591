// The inside of a panel element: the panels that use it, and the topics on which it keeps them informed.
#pragma once

#include "platform/vorn/panel/elements.hpp"

#include <map>

namespace vorn {

/// Something that an element announces. It is read from the owner's handlers at one moment, kept for each
/// panel, and sent then or later.
class Topic {
public:
    Topic(const Topic&) = delete;
    Topic& operator=(const Topic&) = delete;
    virtual ~Topic() = default;

    virtual void read(const PanelSession& panel) = 0;
    /// Sends what has been read and not yet sent, if anything.
    virtual void send(const cltpctxt& client) = 0;
    virtual void forget(const cltpctxt& client) = 0;
    /// Whether a panel that registers is told of it; differences are of no use to that panel.
    virtual bool initial() const { return false; }

protected:
    /// Topics are sent in the order of their construction.
    explicit Topic(PanelElement::Core& element);
};

template <class T>
std::optional<T> readFrom(const OnRead<T>& handler, const PanelSession& panel) {
    return handler ? handler(panel) : T{};
}

/// The value behind a getter.
template <class T>
class Shown : public Topic {
public:
    using Announce = std::function<void(const cltpctxt&)>;

    Shown(PanelElement::Core& element, OnRead<T> handler, Announce announce)
        : Topic(element), handler_(std::move(handler)), announce_(std::move(announce)) {}

    std::optional<T> valueFor(const cltpctxt& client) const {
        const auto found = entries_.find(client);
        return found == entries_.end() ? std::nullopt : found->second.value;
    }

    Getter<T> getter() const { return method(this, &Shown::valueFor); }

    void read(const PanelSession& panel) override { entries_[panel.client()] = {readFrom(handler_, panel), true}; }

    void send(const cltpctxt& client) override {
        if (const auto found = entries_.find(client); found != entries_.end())
            if (std::exchange(found->second.unsent, false))
                announce_(client);
    }

    void forget(const cltpctxt& client) override { entries_.erase(client); }
    bool initial() const override { return true; }

private:
    struct Entry {
        std::optional<T> value;
        bool unsent = false;
    };

    OnRead<T> handler_;
    Announce announce_;
    std::map<cltpctxt, Entry> entries_;
};

/// Appends the names that `names` lacks.
void accumulate(Mstr& names, const Mstr& more);
/// Makes `diff` the difference of doing `diff` and then `later`.
void accumulate(ListDiff& diff, const ListDiff& later);

/// The payload of a callback; differences add up until they are sent.
template <class T>
class Difference : public Topic {
public:
    using Announce = std::function<void(const cltpctxt&, const T&)>;

    Difference(PanelElement::Core& element, OnRead<T> handler, Announce announce)
        : Topic(element), handler_(std::move(handler)), announce_(std::move(announce)) {}

    void read(const PanelSession& panel) override {
        if (const std::optional<T> difference = readFrom(handler_, panel))
            accumulate(unsent_[panel.client()], *difference);
    }

    void send(const cltpctxt& client) override {
        if (const auto entry = unsent_.extract(client))
            announce_(client, entry.mapped());
    }

    void forget(const cltpctxt& client) override { unsent_.erase(client); }

private:
    OnRead<T> handler_;
    Announce announce_;
    std::map<cltpctxt, T> unsent_;
};

class PanelElement::Core {
public:
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;
    virtual ~Core() = default;

    virtual ServerAddress& address() = 0;
    void serve(bool open);
    void enable(bool on, PanelKey key);

    /// Reads the topics for every panel that is meant and shows the element, and only then sends them: a panel of
    /// this process hears of it inside the call, and might disturb what the handlers have to tell.
    void notify(PanelKey key, std::initializer_list<Topic*> topics);

protected:
    Core(applobjct* owner, ElementOptions options, OnRequest<> onAbort);

    virtual Svrp& port() = 0;
    virtual void announceEnable(const cltpctxt& client) = 0;
    virtual void onShow(const PanelSession&) {}
    virtual void onHide(const PanelSession&) {}
    /// How many panels show the element, not counting the one for which `onShow` or `onHide` runs.
    std::size_t audience() const;

    /// Handlers for a generated server, with those of `ielement` filled in.
    template <class Handlers>
    Handlers commonHandlers() {
        return {.detach = method(this, &Core::detach),
                .abort = method(this, &Core::abort),
                .getEnable = enabled_.getter(),
                .register_ = method(this, &Core::registerPanel),
                .unregister = method(this, &Core::unregisterPanel),
                .suppress = [this](const cltpctxt& client) { setSuppressed(client, true); },
                .release = [this](const cltpctxt& client) { setSuppressed(client, false); }};
    }

    /// The port's handler for a request that changes something, which a disabled element refuses.
    template <class... Arguments>
    Handler<const cltpctxt&, Arguments...> change(OnRequest<Arguments...> handler) {
        return [this, handler](const cltpctxt& client, Arguments... arguments) {
            const std::optional<PanelSession> panel = sessionOf(client);
            if (!panel || !isEnabled(*panel))
                return client.respond(-1);
            const int status = handler ? handler(*panel, arguments...) : 0;
            if (!handler || !options_.answersExplicitly)
                panel->respond(status);
        };
    }

    /// Runs a query whose handler fills a list with the asker's columns.
    template <class OnQuery, class... Arguments>
    void query(const cltpctxt& client, const Mrcrd& columns, PanelSession::Store store, const OnQuery& handler,
               const Arguments&... arguments) {
        const std::optional<PanelSession> asker = sessionOf(client);
        if (!asker)
            return client.respond(-1);
        const PanelSession panel(*asker, columns.descriptor(), store);
        Mrcrd rows(columns.descriptor());
        const int status = handler ? handler(panel, arguments..., rows) : 0;
        if (!handler || !options_.answersExplicitly)
            status < 0 ? panel.respond(status) : panel.respond(rows);
    }

private:
    friend Topic;

    /// A client, from its first registration until it detaches.
    struct Panel {
        PanelKey key;
        bool showing = false;
        bool informed = false; ///< has registered since the port opened, and is kept up to date
        bool suppressed = false;
    };

    void registerPanel(const cltpctxt& client, PanelKey key);
    void unregisterPanel(const cltpctxt& client);
    void setSuppressed(const cltpctxt& client, bool suppressed);
    void abort(const cltpctxt& client);
    void detach(const cltpctxt& client);

    /// Nothing for a client that has not registered.
    std::optional<PanelSession> sessionOf(const cltpctxt& client) const;
    bool isEnabled(PanelKey key) const;
    void hide(const PanelSession& session);
    void uninform(const cltpctxt& client);
    void sendAll(const cltpctxt& client);

    applobjct& owner_;
    ElementOptions options_;
    OnRequest<> onAbort_;
    std::map<cltpctxt, Panel> panels_;
    std::map<PanelKey, bool> enabledFor_; ///< where a panel was told something else than `options_.enabled`
    std::vector<Topic*> topics_;
    Shown<bool> enabled_;
};

} // namespace vorn
