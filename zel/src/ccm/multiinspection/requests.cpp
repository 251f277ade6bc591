// What the multi-inspection asks the processes for each request, and how it merges what they answer and announce.

#include "zel/src/ccm/common/combine_rows.hpp"
#include "zel/src/ccm/multiinspection/multi_inspection.hpp"

#include <fmt/format.h>

namespace zel::ccm::multiinspection {

using izelinspect::Server;
using vorn::cltpctxt;
using vorn::Drect;
using vorn::Lpnt;
using vorn::Mrcrd;
using vorn::Mstr;

// Learning and inspection have the same columns, and so have the two images.
namespace Switch = izelinspect::LearnEnable;
namespace Picture = izelinspect::RefimageRes;
namespace Info = izelinspect::ReferenceInfo;
namespace Result = izelinspect::ReferenceRes;

namespace {

// Writes the corners without spaces, and {:g} drops trailing zeros, so the rectangle from -60, -20
// to 0, 20 reads (-60,-20,0,20).
std::string tight(const Drect& rect) {
    return fmt::format("({:g},{:g},{:g},{:g})", rect.x0, rect.y0, rect.x1, rect.y1);
}

/// In the answer to `reference_query`, each strategy's reference is a list of these, by process name.
namespace IpmReference {
constexpr vorn::Field<vorn::Str> Ipm{"Ipm"};
constexpr vorn::Field<Mrcrd> Reference{"Reference"};
} // namespace IpmReference

} // namespace

// What sets learning apart from inspection, so that enable, updateEnable, cbEnable and getEnable
// are written once and take one of these. The two instances below are initialised by position, so
// adding or moving a field means changing both.
struct MultiInspection::EnableKind {
    const char* request;
    const char* list;
    const char* state;
    // The member that holds the merged list of this kind: updateEnable replaces it, getEnable
    // hands it out.
    Mrcrd MultiInspection::*combined;
    int (Ipm::*send)(const Mstr&, const Mstr&);
    std::optional<Mrcrd> (Ipm::*read)() const;
    void (Server::*announce)();
};

// The same idea for the two image queries: `send` passes a part of the request to one process,
// `readres` fetches that process's answer, and `setres` gives the merged answer to the client.
struct MultiInspection::ImageKind {
    const char* request;
    const char* state;
    int (Ipm::*send)(const Mstr&, const Drect&, const Lpnt&);
    Mrcrd (Ipm::*readres)() const;
    void (*setres)(const cltpctxt&, const Mrcrd&);
};

// clang-format off
const MultiInspection::EnableKind MultiInspection::learning{
    "learn_enable", "LearnEnable", "stUpdateLrnEnable", &MultiInspection::mLearnEnable,
    &Ipm::learn_enable, &Ipm::getLearnEnable, &Server::cbLearnEnable};
const MultiInspection::EnableKind MultiInspection::inspection{
    "inspect_enable", "InspectEnable", "stUpdateIspEnable", &MultiInspection::mInspectEnable,
    &Ipm::inspect_enable, &Ipm::getInspectEnable, &Server::cbInspectEnable};

const MultiInspection::ImageKind MultiInspection::refImage{
    "refimage_query", "stQueryRefImg",
    &Ipm::refimage_query, &Ipm::refimage_query_readres, &Server::refimage_query_setres};
const MultiInspection::ImageKind MultiInspection::sensImage{
    "sensimage_query", "stQuerySensImg",
    &Ipm::sensimage_query, &Ipm::sensimage_query_readres, &Server::sensimage_query_setres};
// clang-format on

Server::Handlers MultiInspection::makeHandlers() {
    // std::bind_front stores its own copy of the kind, and the client and the lists follow as the
    // remaining arguments of the call. The handlers hold `this`, so the object has to outlive
    // them.
    return {
        .detach = [this](const cltpctxt& client) { forgetClient(client, "detach"); },
        .abort = [this](const cltpctxt& client) { forgetClient(client, "abort"); },
        .getFormatRect =
            [this] {
                ZEL_LOG(DEBUG) << name() << ".getFormatRect(spZelInspect)";
                return mFormatRect;
            },
        .getReferenceInfo = vorn::method(this, &MultiInspection::getReferenceInfo),
        .getInspectEnable = [this] { return getEnable(inspection); },
        .getLearnEnable = [this] { return getEnable(learning); },
        .inspect_enable = std::bind_front(&MultiInspection::enable, this, inspection),
        .learn_enable = std::bind_front(&MultiInspection::enable, this, learning),
        .refimage_query = std::bind_front(&MultiInspection::queryImage, this, refImage),
        .sensimage_query = std::bind_front(&MultiInspection::queryImage, this, sensImage),
        .reference_query = vorn::method(this, &MultiInspection::reference_query),
        .reference_extend = vorn::method(this, &MultiInspection::reference_extend),
        .reference_clear = vorn::method(this, &MultiInspection::reference_clear),
        .reference_clearext = vorn::method(this, &MultiInspection::reference_clearext),
    };
}

/// The processes still carry the request out.
void MultiInspection::forgetClient(const cltpctxt& client, const char* operation) {
    // The setResult steps send their result to mPendingClient, so it is cleared only if the client
    // that leaves is the one being served.
    ZEL_LOG(DEBUG) << name() << '.' << operation << "(spZelInspect)";
    if (client == mPendingClient)
        mPendingClient = {};
}

// Called with the switch lists as well as with the reference list, so Info::Strategy has to fit
// the strategy column of both.
Mstr MultiInspection::getStrategyList(const Mrcrd& list) const {
    ZEL_LOG(DEBUG) << name() << ".getStrategyList()";
    return list.column(Info::Strategy);
}

// Takes what combineRows returned: the strategies of the merged list that the list of `rep` lacks.
// Their merged rows stay as they were.
void MultiInspection::warnOfLacking(const char* list, const MisSvrRep& rep, const Mstr& strategies) const {
    for (const std::string& strategy : strategies)
        ZEL_LOG(WARNING) << name() << ".update" << list << "() ipm " << rep.name << " has no strategy " << strategy;
}

void MultiInspection::enable(const EnableKind& kind, const cltpctxt& client, const Mstr& off, const Mstr& on) {
    ZEL_LOG(DEBUG) << name() << '.' << kind.request << "(spZelInspect)";
    // The lambda copies kind, off and on, because it may run after this call has returned, when an
    // earlier request has been dealt with.
    serve(client, {kind.state, [=, this] { return askAllToEnable(kind, off, on); }});
}

// The lambda refers to the caller's lists, so askAll has to be done with it on return. The result
// names the processes that were asked.
MultiInspection::Names MultiInspection::askAllToEnable(const EnableKind& kind, const Mstr& off, const Mstr& on) {
    return askAll(kind.request, [&](Ipm& ipm) { (ipm.*kind.send)(off, on); });
}

// Merges first, because the strategies to switch off are taken from the merged list. With pix and
// edge in it, the processes are sent off=[pix,edge] and on=[]. Whether the list has changed is
// ignored here, so this path announces nothing to the clients.
MultiInspection::Names MultiInspection::disableAll(const EnableKind& kind) {
    updateEnable(kind);
    return askAllToEnable(kind, getStrategyList(this->*kind.combined), {});
}

/// Returns whether the combined list has changed.
bool MultiInspection::updateEnable(const EnableKind& kind) {
    // A list without a value counts as empty. After the first process, that turns nothing off and
    // just brings a warning for each strategy.
    const auto listOf = [&](const Ipm& ipm) { return (ipm.*kind.read)().value_or(Mrcrd{}); };
    const auto onInBoth = [](Mrcrd::Row row, Mrcrd::ConstRow other) {
        row.set(Switch::Enable, row[Switch::Enable] && other[Switch::Enable]);
    };
    // The first process decides which strategies the result has and in what order; those found
    // only in later processes are dropped. There must be at least one process.
    Mrcrd combined = listOf(mcpIpmInspect[0]);
    // If pix is on in both lists it stays on, and if edge is off in one it goes off. A strategy
    // the later process lacks keeps its value and is warned about.
    for (size_t i = 1; i < mcpIpmInspect.size(); ++i) {
        const MisSvrRep& rep = mcpIpmInspect[i];
        warnOfLacking(kind.list, rep, combineRows(combined, listOf(rep), Switch::Strategy, onInBoth));
    }
    // std::exchange stores a copy and returns the old list. Moving `combined` in would leave
    // nothing reliable to compare the old list with.
    return std::exchange(this->*kind.combined, combined) != combined;
}

// Merges all the lists again instead of changing one row: what `rep` has switched on is on in the
// result only if the others that run it agree. The clients are told only if the merged list
// differs.
void MultiInspection::cbEnable(const EnableKind& kind, const MisSvrRep& rep) {
    ZEL_LOG(DEBUG) << name() << ".cb" << kind.list << "(" << rep.name << ")";
    if (updateEnable(kind))
        (spZelInspect.*kind.announce)();
}

// Hands out the list as updateEnable last left it, without merging again. In the format strings
// {0} is the list name, so learning logs .getLearnEnable and mLearnEnable.
Mrcrd MultiInspection::getEnable(const EnableKind& kind) const {
    const Mrcrd& list = this->*kind.combined;
    ZEL_LOG(DEBUG) << name() << fmt::format(".get{0}(spZelInspect) m{0}.size()={1}", kind.list, list.size());
    for (const auto row : list)
        ZEL_LOG(DEBUG1) << name()
                        << fmt::format(".get{0}() m{0}[{1}] Strategy={2} Enable={3}", kind.list, row.index(),
                                       row[Switch::Strategy], row[Switch::Enable]);
    return list;
}

void MultiInspection::reference_clear(const cltpctxt& client, const Mstr& strategies) {
    ZEL_LOG(DEBUG) << name() << ".reference_clear(spZelInspect) slst.size()=" << strategies.size();
    serve(client, {"stClearRef", [=, this] { return askAllToClear(strategies); }});
}

void MultiInspection::reference_clearext(const cltpctxt& client, const Mstr& strategies) {
    ZEL_LOG(DEBUG) << name() << ".reference_clearext(spZelInspect) slst.size()=" << strategies.size();
    // `send` keeps its own copy of the strategies and the fan-out lambda keeps its own copy of
    // `send`, so a request that has to wait does not depend on the caller's list.
    const auto send = [=](Ipm& ipm) { ipm.reference_clearext(strategies); };
    serve(client, {"stClearExtRef", [=, this] { return askAll("reference_clearext", send); }});
}

void MultiInspection::reference_extend(const cltpctxt& client, const Mrcrd& extensions) {
    ZEL_LOG(DEBUG) << name() << ".reference_extend(spZelInspect) sext.size()=" << extensions.size();
    const auto send = [=](Ipm& ipm) { ipm.reference_extend(extensions); };
    serve(client, {"stExtRef", [=, this] { return askAll("reference_extend", send); }});
}

void MultiInspection::reference_query(const cltpctxt& client, const Mstr& strategies) {
    ZEL_LOG(DEBUG) << name() << ".reference_query(spZelInspect) slst.size()=" << strategies.size();
    // The three steps share mReferenceRes: fanOut lays it out, merge fills in the answer of one
    // process, and setResult hands it over and leaves it empty. mPendingClient is read when
    // setResult runs, so it reflects a detach or abort that came in the meantime.
    serve(client,
          {.state = "stQueryRef",
           .fanOut = [=, this] { return askAllForReferences(strategies); },
           .merge = vorn::method(this, &MultiInspection::updateReferenceQuery),
           .setResult = [this] { Server::reference_query_setres(mPendingClient, std::exchange(mReferenceRes, {})); }});
}

MultiInspection::Names MultiInspection::askAllToClear(const Mstr& strategies) {
    return askAll("reference_clear", [&](Ipm& ipm) { ipm.reference_clear(strategies); });
}

// Merges first, as disableAll does, so that the strategies to clear are up to date.
MultiInspection::Names MultiInspection::clearAllReferences() {
    updateReferenceInfo();
    return askAllToClear(getStrategyList(mReferenceInfo));
}

// Lays out the answer as a row for each strategy asked for, holding a blank row for each process
// asked: two strategies and two processes make two rows of two blanks. A blank that no answer
// fills reaches the client as an empty reference. The requests go out before the table exists, so
// answers must be merged only after this returns.
MultiInspection::Names MultiInspection::askAllForReferences(const Mstr& strategies) {
    const Names asked = askAll("reference_query", [&](Ipm& ipm) { ipm.reference_query(strategies); });
    Mrcrd blanks({IpmReference::Ipm, IpmReference::Reference});
    for (const std::string& ipm : asked)
        blanks.append().set(IpmReference::Ipm, ipm);
    mReferenceRes.redef(izelinspect::rdfReferenceRes());
    for (const std::string& strategy : strategies)
        mReferenceRes.append().set(Result::Strategy, strategy).set(Result::Reference, blanks);
    return asked;
}

void MultiInspection::updateReferenceQuery(const MisSvrRep& rep) {
    ZEL_LOG(DEBUG) << name() << ".updateReferenceQuery()";
    const Mrcrd answer = rep.reference_query_readres();
    // Logged, but the query goes on: with no rows to combine, the blanks of this process simply
    // stay.
    if (answer.empty())
        ZEL_LOG(ERROR) << name() << ".updateReferenceQuery() received empty result";
    // A strategy in the answer that was not asked for has no row in mReferenceRes and is dropped.
    combineRows(mReferenceRes, answer, Result::Strategy, [&](Mrcrd::Row row, Mrcrd::ConstRow answered) {
        // This is a copy, so the nested list has to be written back into the row below. The row
        // for rep.name is there because askAllForReferences added one for each process it asked.
        Mrcrd byIpm = row[Result::Reference];
        byIpm.set(byIpm.find(IpmReference::Ipm, rep.name), IpmReference::Reference, answered[Result::Reference]);
        row.set(Result::Reference, byIpm);
    });
}

/// Returns whether the combined list has changed.
bool MultiInspection::updateReferenceInfo() {
    // Takes the smallest State, DefaultSet and NominalSet but the largest StartPos. In that order,
    // 2, 0, 4, 100 and 1, 3, 4, 250 give 1, 0, 4, 250, a row that neither process has itself.
    const auto leastAdvanced = [](Mrcrd::Row row, Mrcrd::ConstRow other) {
        for (const auto field : {Info::State, Info::DefaultSet, Info::NominalSet})
            row.set(field, std::min(row[field], other[field]));
        row.set(Info::StartPos, std::max(row[Info::StartPos], other[Info::StartPos]));
    };
    Mrcrd combined(izelinspect::rdfReferenceInfo());
    for (const MisSvrRep& rep : mcpIpmInspect) {
        // A process that sees nothing of the format never learns, and would hold all others back.
        const Drect seen = rep.getFormatRect().value_or(Drect{});
        // A process without a format rectangle gets the empty one above and is left out as well.
        if (seen.width() == 0 || seen.height() == 0)
            continue;
        const Mrcrd info = rep.getReferenceInfo().value_or(Mrcrd{});
        // The first process that counts and has rows supplies the strategies. Combining into an
        // empty list would drop them all, since combineRows adds no rows.
        if (combined.empty())
            combined.appendAll(info);
        else
            warnOfLacking("ReferenceInfo", rep, combineRows(combined, info, Info::Strategy, leastAdvanced));
    }
    return std::exchange(mReferenceInfo, combined) != combined;
}

// The format rectangles are read again as well, so a process that has begun or ceased to see the
// format is counted accordingly from the next such call on.
void MultiInspection::cbReferenceInfo(const MisSvrRep& rep) {
    ZEL_LOG(DEBUG) << name() << ".cbReferenceInfo(" << rep.name << ")";
    if (updateReferenceInfo())
        spZelInspect.cbReferenceInfo();
}

Mrcrd MultiInspection::getReferenceInfo() const {
    ZEL_LOG(DEBUG) << name() << ".getReferenceInfo(spZelInspect) mReferenceInfo.size()=" << mReferenceInfo.size();
    for (const auto row : mReferenceInfo)
        ZEL_LOG(DEBUG1) << name() << ".getReferenceInfo() mReferenceInfo[" << row.index()
                        << "] Strategy=" << row[Info::Strategy] << " State=" << row[Info::State]
                        << " DefaultSet=" << row[Info::DefaultSet] << " NominalSet=" << row[Info::NominalSet]
                        << " StartPos=" << row[Info::StartPos];
    return mReferenceInfo;
}

// Prepares mImageQuery and mStrategies, which askForParts, updateQuery and takeImageResult then
// use in that order. With a format from (-235,-300) to (235,300), the section (225,290,400,400) is
// cut to (225,290,235,300).
void MultiInspection::queryImage(const ImageKind& kind, const cltpctxt& client, const Mstr& strategies,
                                 const Drect& section, const Lpnt& size) {
    ZEL_LOG(DEBUG) << name() << '.' << kind.request << "(spZelInspect) sect=" << section << " imgsize=(" << size.x
                   << ',' << size.y << ")";
    // This may throw, which must not happen inside the state machine.
    mImageQuery.emplace(mTransform, vorn::intersect(vorn::normalize(section), mFormatRect), size);
    // Starts with all the strategies asked for; updateQuery narrows them with each answer.
    mStrategies = strategies;
    serve(client, {.state = kind.state,
                   .fanOut =
                       [=, this] {
                           const Names asked = askForParts(kind);
                           // Answered at once, as if by nobody with nothing.
                           if (asked.empty())
                               updateQuery({}, {});
                           return asked;
                       },
                   .merge = [=, this](const MisSvrRep& rep) { updateQuery(rep.name, (rep.*kind.readres)()); },
                   .setResult = [=, this] { kind.setres(mPendingClient, takeImageResult()); }});
}

MultiInspection::Names MultiInspection::askForParts(const ImageKind& kind) {
    const std::string lead = name() + ".AllSvr_" + kind.request + "()";
    ZEL_LOG(DEBUG) << lead;
    Names asked;
    for (const auto& [ipm, rect, size] : mImageQuery->parts()) {
        MisSvrRep* rep = mcpIpmInspect.find(ipm);
        if (!rep) {
            // Left out of `asked`, so no answer is expected from it, and the other parts are still
            // requested.
            ZEL_LOG(ERROR) << lead << " unknown ipm: " << ipm;
            continue;
        }
        ZEL_LOG(DEBUG2) << lead << "  query ipm=" << ipm << " rect=" << rect << " size=(" << size.x << ',' << size.y
                        << ")";
        asked.insert(ipm);
        (rep->*kind.send)(mStrategies, rect, size);
    }
    const Lpnt size = mImageQuery->image().size();
    ZEL_LOG(DEBUG1) << lead << " queried " << asked.size() << " ipms   dstdim=(" << size.x << ',' << size.y << ")";
    return asked;
}

void MultiInspection::updateQuery(const std::string& ipm, const Mrcrd& answer) {
    ZEL_LOG(DEBUG) << name() << ".updateQuery()";
    // Also the way out when nobody was asked: it returns before the search below, which needs the
    // name of a part.
    if (answer.empty()) {
        ZEL_LOG(ERROR) << name() << ".updateQuery() received empty result";
        return;
    }
    // `ipm` must be in the list of parts. It is for the processes that askForParts asked, as their
    // names come from this same list.
    const auto& part = *std::ranges::find(mImageQuery->parts(), ipm, &ImageQuery::Part::ipm);
    const vorn::Lrect target = mImageQuery->place(part, answer[0][Picture::Image]);
    ZEL_LOG(DEBUG1) << name() << ".updateQuery() sect=" << tight(mImageQuery->section()) << " rect=" << tight(part.rect)
                    << " img=(" << target.width() << ',' << target.height() << ") outrect=" << target;
    // Keeps what all the answers so far have in common: if [pix,edge] was asked for and the
    // answers say [pix,edge] and [edge], [edge] remains.
    mStrategies = vorn::mstr_intersect(mStrategies, answer[0][Picture::Strategy]);
    // Not combined: each answer replaces the scale of the one before.
    mImgScale = answer[0][Picture::ImgScale];
}

Mrcrd MultiInspection::takeImageResult() {
    Mrcrd result(izelinspect::rdfRefimageRes());
    result.append()
        .set(Picture::Strategy, mStrategies)
        .set(Picture::Image, mImageQuery->image())
        .set(Picture::ImgScale, mImgScale);
    // The result needs the image, so the query is dropped only now. Until queryImage makes the
    // next one, parts() and image() must not be used.
    mImageQuery.reset();
    return result;
}

} // namespace zel::ccm::multiinspection
