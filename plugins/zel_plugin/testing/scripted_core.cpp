/*
 * Implements the scripted inspection core behind five served interfaces. A client's request goes
 * through serve, which logs it and is given the effect that changes the stored state and announces
 * or answers. A test's own calls change the same state directly, announce it and settle the loop,
 * so they leave no log entry themselves; what appears in the log afterwards are the clients'
 * reactions. State is written before its announcement throughout, because a client may read it
 * back through the getters at once.
 */
#include "plugins/zel_plugin/testing/scripted_core.hpp"

#include "platform/vorn/testing/loop.hpp"
#include "platform/vorn/values/image_ops.hpp"

namespace test {

using namespace vorn;

namespace {

const Str strategy = "pixcomp";

// Each defect's nested table gets a single row that repeats the defect's own rectangle.
Mrcrd rowsOf(const std::vector<Defect>& defects) {
    namespace Row = izelresult::Defect;
    Mrcrd rows(izelresult::rdfDefect());
    for (const Defect& defect : defects) {
        Mrcrd rects(izelresult::rdfRect());
        rects.append().set(izelresult::Rect::Rect, defect.rect);
        const Mrcrd::Row row = rows.append();
        row.set(Row::Id, defect.id).set(Row::Class, defect.defectClass).set(Row::Magnitude, defect.magnitude);
        row.set(Row::Rect, defect.rect).set(Row::Rects, rects);
        row.set(Row::Image, defect.image).set(Row::ImgRect, defect.imgRect);
    }
    return rows;
}

// Changes the switch when the strategy is in exactly one of the two lists: an empty off list with
// "pixcomp" in on gives true, the reverse gives false. Named in both lists or in neither, it keeps
// its value. Row 0 must exist, which the constructor sees to.
void applySwitches(Mrcrd& switches, const Mstr& off, const Mstr& on) {
    const bool inOff = std::ranges::count(off, strategy) > 0;
    const bool inOn = std::ranges::count(on, strategy) > 0;
    if (inOff != inOn)
        switches.set(0, izelinspect::LearnEnable::Enable, inOn);
}

} // namespace

image plainImage(std::uint8_t grey, Lpnt size) {
    image picture(ImageKind::Bgr, size.x, size.y);
    fillPixels(picture, picture.rect(), rgb(grey, grey, grey));
    return picture;
}

// The servers are declared before the state they report, so the handlers are built while that
// state is not yet initialised. This works because they capture this and read nothing until
// called, and because the addresses are served in the body, when all members exist.
ScriptedCore::ScriptedCore(Drect formatRect)
    : ctrl(ctrlHandlers()),
      inspect(inspectHandlers()),
      result(resultHandlers()),
      format({.getFormatInfo = [this] { return formatInfo_; }}),
      sens(sensHandlers()),
      formatRect_(formatRect) {
    // One column constant fills three record types, so the strategy has to be in the same column
    // in each of them.
    for (Mrcrd* list : {&referenceInfo_, &learnEnable_, &inspectEnable_})
        list->append().set(izelinspect::ReferenceInfo::Strategy, strategy);
    serveAt(ctrl, "core.ctrl");
    serveAt(inspect, "core.inspect");
    serveAt(result, "core.result");
    serveAt(format, "core.format");
    serveAt(sens, "core.sens");
}

// Returns the change of state as an effect and does not perform it, so that a request can carry it
// until it is granted. The state is stored first, since cbState passes no value and clients have
// to fetch it.
Script::Effect ScriptedCore::goesTo(std::int16_t state) {
    return [this, state] {
        state_ = state;
        ctrl.cbState();
    };
}

// Pairs each request with the state it leads to. The two shift requests have no effect besides
// their log entry, so the core keeps its state through a shift.
izelctrl::Server::Handlers ScriptedCore::ctrlHandlers() {
    using namespace izelctrl::State;
    const auto setAnchor = [this](const cltpctxt& client, const Drect& anchor) {
        // Holds a copy of the anchor, as a held request runs this after the handler has returned.
        const auto effect = [this, anchor] {
            anchor_ = anchor;
            ctrl.cbAnchor();
        };
        serve(client, "setAnchor", effect, anchor);
    };
    const auto reference_query = [this](const cltpctxt& client) {
        // The images are looked up when the effect runs, so a held query answers with those set in
        // the meantime.
        serve(client, "reference_query", [this, client] { ctrl.reference_query_setres(client, anchorImages_); });
    };
    return {.getState = [this] { return state_; },
            .getAnchor = [this] { return anchor_; },
            .setAnchor = setAnchor,
            .start = handler("start", goesTo(Unaligned)),
            .stop = handler("stop", goesTo(Off)),
            .format_stabilize = handler("format_stabilize", goesTo(Stabilized)),
            .format_train = handler("format_train", goesTo(FormatAligned)),
            .format_shift = handler("format_shift"),
            .subformat_train = handler("subformat_train", goesTo(SubformatAligned)),
            .subformat_shift = handler("subformat_shift"),
            .inspection_start = handler("inspection_start", goesTo(Inspecting)),
            .reference_query = reference_query};
}

izelinspect::Server::Handlers ScriptedCore::inspectHandlers() {
    using Server = izelinspect::Server;
    // Builds the handler for one switch table: the member pointer selects the table, announce the
    // callback that tells the clients. The off list comes before the on list, in the call as in
    // the log.
    const auto switching = [this](const char* name, Mrcrd ScriptedCore::*switches, void (Server::*announce)()) {
        return [=, this](const cltpctxt& client, const Mstr& off, const Mstr& on) {
            const auto effect = [=, this] {
                applySwitches(this->*switches, off, on);
                (inspect.*announce)();
            };
            serve(client, name, effect, off, on);
        };
    };
    // Builds the handler for an image query. The strategies and the section are logged but do not
    // influence the picture, which depends on the grey value and the size.
    const auto showing = [this](const char* name, std::uint8_t grey, void (*setres)(const cltpctxt&, const Mrcrd&)) {
        return [=, this](const cltpctxt& client, const Mstr& strategies, const Drect& section, const Lpnt& size) {
            const auto effect = [=, this] { setres(client, images(grey, size)); };
            serve(client, name, effect, strategies, section, size);
        };
    };
    // Forgets the reference but leaves the learning and inspection switches as they are.
    const auto unlearn = [this] {
        referenceInfo_.set(0, izelinspect::ReferenceInfo::State, izelinspect::RefState::RefNone);
        inspect.cbReferenceInfo();
    };
    return {.abort = handler("abort"),
            .getFormatRect = [this] { return formatRect_; },
            .getReferenceInfo = [this] { return referenceInfo_; },
            .getInspectEnable = [this] { return inspectEnable_; },
            .getLearnEnable = [this] { return learnEnable_; },
            .inspect_enable = switching("inspect_enable", &ScriptedCore::inspectEnable_, &Server::cbInspectEnable),
            .learn_enable = switching("learn_enable", &ScriptedCore::learnEnable_, &Server::cbLearnEnable),
            .refimage_query = showing("refimage_query", referenceGrey, &Server::refimage_query_setres),
            .sensimage_query = showing("sensimage_query", sensitivityGrey, &Server::sensimage_query_setres),
            .reference_clear = handler("reference_clear", unlearn)};
}

// Yields an empty table below RefValid, so the query is still answered. The comparison relies on
// the order of the RefState values.
Mrcrd ScriptedCore::images(std::uint8_t grey, Lpnt size) const {
    Mrcrd rows(izelinspect::rdfRefimageRes());
    if (referenceInfo_.get(0, izelinspect::ReferenceInfo::State) >= izelinspect::RefState::RefValid)
        rows.append().set(izelinspect::RefimageRes::Image, plainImage(grey, size));
    return rows;
}

izelresult::Server::Handlers ScriptedCore::resultHandlers() {
    // The size is logged and otherwise ignored; the answer is the whole table of open defects.
    const auto query = [this](const cltpctxt& client, const Lpnt& size) {
        const auto effect = [this, client] { result.query_setres(client, openDefects_); };
        serve(client, "query", effect, size);
    };
    const auto enable = [this](const cltpctxt& client, bool on, const Lpnt& size) {
        const auto effect = [this, client, on] {
            // Erasing comes first for both cases: it is all that switching off needs, and without
            // it insert would keep an equal older context instead of the new one.
            resultClients_.erase(client);
            if (on)
                resultClients_.insert(client);
        };
        serve(client, "enable", effect, on, size);
    };
    // This abort bypasses serve, so it is not logged and cannot be held or refused, unlike the
    // abort of the two other interfaces that have one.
    return {.abort = [this](const cltpctxt& client) { resultClients_.erase(client); },
            .getFormatRect = [this] { return formatRect_; },
            .getStrategy = [this] { return strategyStates_; },
            .query = query,
            .enable = enable};
}

izelsenspara::Server::Handlers ScriptedCore::sensHandlers() {
    const auto update = [this](const cltpctxt& client, std::int32_t version, const Mrcrd& masks, const Mrcrd& sets) {
        // The tables are kept when the update is granted; after a refusal the test still finds
        // those of the update before.
        const auto effect = [this, masks, sets] {
            updatedMasks = masks;
            updatedSets = sets;
        };
        // Logs the ids in place of the full mask rows, which keeps the expected text short.
        serve(client, "update", effect, version, masks.column(izelsenspara::Mask::Id));
    };
    return {.abort = handler("abort"),
            .getFormatRect = [this] { return formatRect_; },
            .update = update,
            .remove = handler("remove")};
}

// Runs the same effect as a granted request, but without a log entry, and returns once the clients
// have reacted.
void ScriptedCore::setState(std::int16_t state) {
    goesTo(state)();
    settle();
}

void ScriptedCore::setAnchor(const Drect& anchor) {
    anchor_ = anchor;
    ctrl.cbAnchor();
    settle();
}

// Replaces the earlier images; an empty vector announces an empty table.
void ScriptedCore::setAnchorImages(const std::vector<image>& images) {
    anchorImages_.clear();
    for (const image& picture : images)
        anchorImages_.append().set(izelctrl::Refdata::AnchorImg, picture);
    ctrl.cbReference({anchorImages_});
    settle();
}

void ScriptedCore::setReferenceState(std::int16_t state) {
    referenceInfo_.set(0, izelinspect::ReferenceInfo::State, state);
    inspect.cbReferenceInfo();
    settle();
}

// The rows all carry the same strategy name and differ in their state.
void ScriptedCore::setStrategyStates(const std::vector<std::int16_t>& states) {
    strategyStates_.clear();
    for (const std::int16_t state : states)
        strategyStates_.append().set(izelresult::Strategy::Strategy, strategy).set(izelresult::Strategy::State, state);
    result.cbStrategy();
    settle();
}

// Adds to the rows already there and announces nothing; clients see the defects with their next
// query.
void ScriptedCore::addOpenDefects(std::int32_t format, const std::vector<Defect>& defects) {
    openDefects_.append().set(izelresult::QueryRes::Format, format).set(izelresult::QueryRes::Defect, rowsOf(defects));
}

void ScriptedCore::sendResult(std::int32_t format, const Changes& changes) {
    const izelresult::Result payload{format, true, rowsOf(changes.begun), rowsOf(changes.updated), changes.ended};
    // Iterates over a copy, because a client's reaction may enable or abort and thereby change the
    // set.
    for (const cltpctxt& client : std::set(resultClients_))
        result.cbResult(client, payload);
    settle();
}

void ScriptedCore::sendFormat(std::uint32_t id, std::uint64_t end, std::uint32_t length, std::uint16_t anchorState) {
    using namespace izelformat::FormatInfo;
    // The table holds one format at a time, so each call replaces the one before.
    formatInfo_.clear();
    formatInfo_.append().set(FormatId, id).set(End, end).set(Length, length).set(AnchorState, anchorState);
    format.cbFormatInfo();
    settle();
}

} // namespace test
