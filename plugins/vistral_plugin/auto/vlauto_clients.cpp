// The automatic-mode service: its clients join categories, enable themselves, are told of every stop whose cameras
// they work for, and say when they are done with it.
#include "plugins/vistral_plugin/auto/vlauto.hpp"

#include "platform/vorn/values/text.hpp"

namespace {

namespace Camera = iposdata::VlCamera;
/// The category name with which a client joins every category.
const vorn::Str everyCategory = "*";

} // namespace

// The context is both the key of the record and its content, so later calls find the record by it.
// A refused record refuses the attachment. Until it joins a category, `notifyStopped` cannot reach
// the client.
bool vlauto::spProcessCtrl_attachreq(const vorn::cltpctxt& client) {
    diagn(".spProcessCtrl_attachreq() \n");
    if (!clients.create(client.context(), client.context()))
        return false;
    diagn(".spProcessCtrl_attachreq() ok\n");
    return true;
}

/// A detaching client still counts as enabled during its own continue check.
void vlauto::spProcessCtrl_detach(const vorn::cltpctxt& client) {
    diagn(".spProcessCtrl_detach() \n");
    // Must run before `destroy`: it takes the record's pointer out of `waitingList`, which would
    // otherwise dangle, and lets the cycle go on if this was the last client awaited.
    if (vlautoclt* record = clients.find(client.context()))
        continueClients(*record);
    clients.destroy(client.context());
}

/// An aborting client leaves its categories and stops being enabled, so that the last one to go switches the mode
/// off.
void vlauto::spProcessCtrl_abort(const vorn::cltpctxt& client) {
    diagn(".spProcessCtrl_abort() \n");
    vlautoclt* record = clients.find(client.context());
    if (!record)
        return;
    record->categories.clear();
    record->clientEnabled = false;
    // The record stays registered, so `clients` is not empty, and without another enabled client
    // the check ends in the branch that raises `evSwitch`.
    continueClients(*record);
}

std::int16_t vlauto::spProcessCtrl_getState() const {
    diagn(".spProcessCtrl_getState() = %d\n", autoState);
    return autoState;
}

vorn::Str vlauto::spProcessCtrl_getPosId() const {
    diagn(".spProcessCtrl_getPosId() = %s\n", posIdText);
    return posIdText;
}

// Leaving comes before joining, so a name in both lists ends up joined. Unknown names are only
// traced; the answer is -1 if a link fails, and the remaining names are still handled.
void vlauto::spProcessCtrl_attach(const vorn::cltpctxt& client, const vorn::Mstr& leave, const vorn::Mstr& join) {
    vlautoclt* record = clients.find(client.context());
    if (!record) {
        client.respond(-1);
        return;
    }
    const auto named = [this](const vorn::Str& name) {
        std::vector<vlautocat*> found;
        for (auto& [key, category] : categories)
            if (name == everyCategory || key == name)
                found.push_back(&category);
        return found;
    };
    for (const vorn::Str& name : leave) {
        const auto found = named(name);
        if (found.empty())
            diagn(".vlauto_attach_clt(): rem unable to find category %s\n", name);
        for (vlautocat* category : found)
            if (!record->categories.unlink(category->clients))
                diagn(".vlauto_attach_clt(): unlink failed %s\n", name);
    }
    int result = 0;
    for (const vorn::Str& name : join) {
        const auto found = named(name);
        if (found.empty())
            diagn(".vlauto_attach_clt(): add unable to find category %s\n", name);
        // A category already joined is skipped, so joining "A" and then "*" does not count as a
        // failure.
        for (vlautocat* category : found)
            if (!record->categories.find(category->clients) && !record->categories.link(category->clients)) {
                diagn(".vlauto_attach_clt(): link failed %s\n", name);
                result = -1;
            }
    }
    diagn(".spProcessCtrl_attach() dlist=%s alist=%s ret=%d\n", vorn::toText(leave), vorn::toText(join), result);
    client.respond(result);
}

void vlauto::spProcessCtrl_continue(const vorn::cltpctxt& client, bool done) {
    diagn(".spProcessCtrl_continue() done=%d\n", int(done));
    client.respond(0);
    if (vlautoclt* record = clients.find(client.context())) {
        // Stored first, because `continueClients` reads it to decide whether `allDone` survives.
        record->clientDone = done;
        continueClients(*record);
    }
}

void vlauto::spProcessCtrl_enable(const vorn::cltpctxt& client, bool enable) {
    vlautoclt* record = clients.find(client.context());
    if (!record) {
        client.respond(-1);
        return;
    }
    // Taken before the flag changes, or the client would count itself. If A and then B enable
    // themselves, only A raises `evEnabled`, and only while the requested mode is Off.
    const bool noneBefore = !anyEnabled();
    const bool old = std::exchange(record->clientEnabled, enable);
    diagn(".spProcessCtrl_enable() old=%d ena=%d\n", int(old), int(enable));
    if (!old && enable && noneBefore && reqState == Off)
        fsm_event(evEnabled);
    // A client that disables itself while awaited gives no further answer, so its wait ends here
    // with its last `clientDone`.
    if (old && !enable)
        continueClients(*record);
    client.respond(0);
}

void vlauto::createCategories() {
    for (const vorn::Str& name : *CategoryList)
        if (!categories.create(name, name))
            diagn(".vlauto_create_categories(): failure\n");
}

/// The clients stay attached, but must join the categories anew once the mode is operational again.
void vlauto::endClients() {
    waitingList.clear();
    for (auto& [context, client] : clients)
        client.reset();
    categories.clear();
}

bool vlauto::anyEnabled() const {
    for (const auto& [context, client] : clients)
        if (client.clientEnabled)
            return true;
    return false;
}

// False with no clients at all: an empty registry does not hold the mode back, whereas attached
// clients that are all disabled do.
bool vlauto::noEnabledClient() const {
    return !clients.empty() && !anyEnabled();
}

// Reads `posCamData`, so the position must be loaded first. One camera with a served category is
// enough; cameras without a category are passed over.
bool vlauto::positionConcernsClient() const {
    for (const auto camera : posCamData)
        if (const vlautocat* category = categories.find(camera[Camera::SrcKey]); category && category->serves())
            return true;
    return false;
}

/// One Stopped callback per camera of the stop and enabled client of its category; each client waits once.
bool vlauto::notifyStopped() {
    const iautoctrl::Stopped stop{
        .Cameras = stoppedCamData, .PosId = pendingPosIdText, .State = std::int16_t(presetFault ? 1 : 0)};
    bool notified = false;
    for (const auto camera : stoppedCamData) {
        const vlautocat* category = categories.find(camera[Camera::SrcKey]);
        if (!category)
            continue;
        for (vlautoclt* client : category->clients.members()) {
            if (!client->clientEnabled)
                continue;
            spProcessCtrl.cbStopped(client->clientContext, stop);
            notified = true;
            // A client in the categories of two cameras gets two callbacks but one entry, so a
            // single continue ends its wait.
            if (client->clientWaiting)
                continue;
            client->clientWaiting = true;
            waitingList.push_back(client);
        }
    }
    return notified;
}

// Ends the wait of one client, then acts only when nobody else is awaited. With an enabled client
// left, or none attached, the cycle may go on; otherwise a mode change is raised. It also runs for
// clients that were not waiting.
void vlauto::continueClients(vlautoclt& client) {
    if (client.clientWaiting) {
        client.clientWaiting = false;
        if (!client.clientDone)
            allDone = false;
        std::erase(waitingList, &client);
    }
    if (!waitingList.empty())
        return;
    if (clients.empty() || anyEnabled()) {
        // In another step nothing awaits the clients, so no event is raised.
        if (step == STEP_WAIT_CONTINUE)
            fsm_event(evContinue);
        return;
    }
    diagn(".vlauto_continue_clients(): no clients active\n");
    if (reqState != Off) {
        // Set before the event, since the guard `flag_switch` reads it.
        switchChanged = true;
        fsm_event(evSwitch);
    }
}
