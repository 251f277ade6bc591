#include "platform/vorn/panel/element.hpp"

#include <algorithm>
#include <unordered_set>

namespace vorn {

void PanelSession::respond(const Mrcrd& rows) const {
    if (columns_.empty() || rows.descriptor() == columns_) {
        if (store_)
            store_(client_, rows);
        return respond(0);
    }
    Mrcrd asked(columns_);
    asked.appendAll(rows);
    respond(asked);
}

void accumulate(Mstr& names, const Mstr& more) {
    std::unordered_set<Str> known(names.begin(), names.end());
    for (const Str& name : more)
        if (known.insert(name).second)
            names.push_back(name);
}

void accumulate(ListDiff& diff, const ListDiff& later) {
    diff.added = mstr_diff(diff.added, later.removed);
    accumulate(diff.removed, later.removed);
    accumulate(diff.added, later.added);
}

Topic::Topic(PanelElement::Core& element) {
    element.topics_.push_back(this);
}

PanelElement::PanelElement(std::unique_ptr<Core> core) : core_(std::move(core)) {}

PanelElement::~PanelElement() = default;

void PanelElement::enable(bool on, PanelKey key) {
    core_->enable(on, key);
}

void PanelElement::open() {
    core_->serve(true);
}

void PanelElement::close() {
    core_->serve(false);
}

const Attr<Str>& PanelElement::address() const {
    return core_->address();
}

PanelElement::Core::Core(applobjct* owner, ElementOptions options, OnRequest<> onAbort)
    : owner_(*owner),
      options_(options),
      onAbort_(std::move(onAbort)),
      enabled_(
          *this, [this](PanelKey key) { return std::optional(isEnabled(key)); },
          [this](const cltpctxt& client) { announceEnable(client); }) {}

void PanelElement::Core::serve(bool open) {
    if (open)
        return port().open();
    port().close();
    for (const auto& [client, panel] : panels_)
        uninform(client);
}

void PanelElement::Core::enable(bool on, PanelKey key) {
    if (key == allPanels) {
        options_.enabled = on;
        enabledFor_.clear();
    } else {
        enabledFor_[key] = on;
    }
    notify(key, {&enabled_});
}

bool PanelElement::Core::isEnabled(PanelKey key) const {
    const auto found = enabledFor_.find(key);
    return found == enabledFor_.end() ? options_.enabled : found->second;
}

void PanelElement::Core::notify(PanelKey key, std::initializer_list<Topic*> topics) {
    for (const auto& [client, panel] : panels_)
        if (panel.informed && (key == allPanels || key == panel.key))
            for (Topic* topic : topics)
                topic->read({panel.key, client});
    for (const auto& [client, panel] : panels_)
        if (!panel.suppressed)
            sendAll(client);
}

void PanelElement::Core::sendAll(const cltpctxt& client) {
    for (Topic* topic : topics_)
        topic->send(client);
}

void PanelElement::Core::uninform(const cltpctxt& client) {
    panels_.at(client).informed = false;
    for (Topic* topic : topics_)
        topic->forget(client);
}

std::size_t PanelElement::Core::audience() const {
    return std::ranges::count_if(panels_, [](const auto& entry) { return entry.second.showing; });
}

std::optional<PanelSession> PanelElement::Core::sessionOf(const cltpctxt& client) const {
    const auto found = panels_.find(client);
    if (found == panels_.end())
        return std::nullopt;
    return PanelSession(found->second.key, client);
}

void PanelElement::Core::registerPanel(const cltpctxt& request, PanelKey key) {
    const cltpctxt client = request.context();
    if (key != allPanels && !panels_.contains(client) && owner_.session_request(key))
        panels_.emplace(client, Panel{key});
    const auto found = panels_.find(client);
    if (found == panels_.end() || found->second.key != key)
        return request.respond(-1);

    Panel& panel = found->second;
    if (!panel.showing)
        onShow({key, client});
    panel.showing = true;
    if (!port().isopen())
        return;
    panel.informed = true;
    for (Topic* topic : topics_)
        if (topic->initial())
            topic->read({key, client});
    sendAll(client);
    request.respond(0);
}

void PanelElement::Core::unregisterPanel(const cltpctxt& client) {
    if (const auto session = sessionOf(client))
        hide(*session);
    client.respond(0);
}

void PanelElement::Core::hide(const PanelSession& session) {
    uninform(session.client());
    if (std::exchange(panels_.at(session.client()).showing, false))
        onHide(session);
}

void PanelElement::Core::setSuppressed(const cltpctxt& client, bool suppressed) {
    if (!panels_.contains(client))
        return client.respond(-1);
    panels_.at(client).suppressed = suppressed;
    if (!suppressed)
        sendAll(client);
    client.respond(0);
}

void PanelElement::Core::abort(const cltpctxt& client) {
    if (const auto session = sessionOf(client); session && onAbort_)
        onAbort_(*session);
}

void PanelElement::Core::detach(const cltpctxt& client) {
    const auto session = sessionOf(client);
    if (!session)
        return;
    hide(*session);
    abort(client);
    panels_.erase(client);
    owner_.session_release(*session);
}

} // namespace vorn
