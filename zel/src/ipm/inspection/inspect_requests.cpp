// The port spIpmInspect: each request says which strategies it concerns, what they are sent and how it is answered.

#include "platform/vorn/values/text.hpp"
#include "zel/src/ipm/inspection/inspection.hpp"

namespace zel::ipm::inspection {

using Strategy = iipmstrategy::Client;

// What differs between inspect_enable and learn_enable, so that switchEnable() can serve both.
// `get` reads the state a strategy last reported, if there is one, and `send` asks for a new one.
struct Inspection::Enable {
    const char* operation;
    const char* state;
    std::optional<bool> (Strategy::*get)() const;
    int (Strategy::*send)(bool);
};

// What differs between the two image queries, for queryImage(). `send` starts the query at one
// strategy, `read` fetches its result, and `respond` passes the collected answer to the client.
// `descriptor` gives the columns of that answer.
struct Inspection::ImageQuery {
    const char* operation;
    const char* state;
    const char* mergeStep;
    vorn::Rcrddscr descriptor;
    std::function<int(Strategy&, const vorn::Drect&, vorn::Lpnt)> send;
    std::function<vorn::Mrcrd(Strategy&)> read;
    std::function<void(const vorn::cltpctxt&, const vorn::Mrcrd&)> respond;
};

namespace {

bool names(const vorn::Mstr& list, const IspSvrRep& rep) {
    // An index that is not below the size means that the name is not in the list.
    return vorn::mstr_find(list, rep.name) < list.size();
}

/// Calls `send` for the strategies of the list.
auto toListed(const vorn::Mstr& list, auto send) {
    // Copies the list and `send`, so the result does not depend on the request's arguments staying
    // alive. It returns false for a strategy that was sent nothing.
    return [=](IspSvrRep& rep) {
        if (!names(list, rep))
            return false;
        // invoke() accepts a pointer to a member function, such as &Strategy::reference_clear, as
        // well as a lambda.
        std::invoke(send, rep);
        return true;
    };
}

std::string callText(const char* operation, const auto&... lists) {
    // Two lists give the operation's name with both log texts in the brackets, separated by a
    // comma.
    return fmt::format("{}({})", operation, fmt::join(std::array{frmw::logText(lists)...}, ", "));
}

auto acknowledge(const vorn::cltpctxt& client) {
    // The client is captured by value, so the response can be sent after the request's handler has
    // returned.
    return [client] { client.respond(0); };
}

} // namespace

iipminspect::Server::Handlers Inspection::inspectHandlers() {
    // clang-format off
    static const Enable inspect{"inspect_enable", "stUpdIspEnable", &Strategy::getInspectEnable, &Strategy::inspect_enable};
    static const Enable learn  {"learn_enable",   "stUpdLrnEnable", &Strategy::getLearnEnable,   &Strategy::learn_enable};
    // The image kinds are static and bound with cref, because queryImage() keeps references to
    // them in its lambdas. A temporary or a local here would leave those dangling.
    static const ImageQuery refimage{
        "refimage_query", "stQueryRefImg", "updateRefimageQuery", iipminspect::rdfRefimageRes(),
        &Strategy::refimage_query, &Strategy::refimage_query_readres, &iipminspect::Server::refimage_query_respond};
    static const ImageQuery sensimage{
        "sensimage_query", "stQuerySensImg", "updateSensimageQuery", iipminspect::rdfSensimageRes(),
        &Strategy::sensimage_query, &Strategy::sensimage_query_readres, &iipminspect::Server::sensimage_query_respond};
    // clang-format on
    return {
        .detach = [this] { ZEL_LOG(DEBUG) << name() << ".detach(spIpmInspect)"; },
        .abort = [this] { ZEL_LOG(DEBUG) << name() << ".abort(spIpmInspect)"; },
        .getFormatRect =
            [this] {
                ZEL_LOG(DEBUG) << name() << ".getFormatRect(spIpmInspect)";
                return mFormatRect;
            },
        .getReferenceInfo = [this] { return loggedTable("ReferenceInfo", mReferenceInfo); },
        .getInspectEnable = [this] { return loggedTable("InspectEnable", mInspectEnable); },
        .getLearnEnable = [this] { return loggedTable("LearnEnable", mLearnEnable); },
        .inspect_enable = std::bind_front(&Inspection::switchEnable, this, inspect),
        .learn_enable = std::bind_front(&Inspection::switchEnable, this, learn),
        .refimage_query = std::bind_front(&Inspection::queryImage, this, std::cref(refimage)),
        .sensimage_query = std::bind_front(&Inspection::queryImage, this, std::cref(sensimage)),
        .reference_query = vorn::method(this, &Inspection::reference_query),
        .reference_extend = vorn::method(this, &Inspection::reference_extend),
        .reference_clear = vorn::method(this, &Inspection::reference_clear),
        .reference_clearext = vorn::method(this, &Inspection::reference_clearext),
    };
}

vorn::Mrcrd Inspection::loggedTable(const char* table, const vorn::Mrcrd& rows) const {
    // The table's name completes both names in the log: ReferenceInfo gives getReferenceInfo and
    // mReferenceInfo.
    ZEL_LOG(DEBUG) << name() << ".get" << table << "(spIpmInspect) m" << table << ".size()=" << rows.size();
    ZEL_LOG(DEBUG1) << name() << ".get" << table << "() m" << table << '=' << vorn::toText(rows);
    return rows;
}

// Turns strategies off and on with one request, and sends a message only to those whose state has
// to change. Nothing is merged; the client gets a plain acknowledgement.
void Inspection::switchEnable(const Enable& kind, const vorn::cltpctxt& client, const vorn::Mstr& off,
                              const vorn::Mstr& on) {
    ZEL_LOG(DEBUG) << name() << '.' << kind.operation << "(spIpmInspect)";
    const auto send = [=](IspSvrRep& rep) {
        const bool wanted = names(on, rep);
        // A strategy in both lists or in neither is left alone: in both, wanted and the test of
        // `off` are both true; in neither, both are false. A state not yet known counts as off, so
        // such a strategy can be switched on but is sent nothing for off.
        if (wanted == names(off, rep) || wanted == (rep.*kind.get)().value_or(false))
            return false;
        (rep.*kind.send)(wanted);
        return true;
    };
    fanOut(
        {.state = kind.state, .call = callText(kind.operation, off, on), .send = send, .respond = acknowledge(client)});
}

void Inspection::queryImage(const ImageQuery& kind, const vorn::cltpctxt& client, const vorn::Mstr& strategies,
                            const vorn::Drect& section, vorn::Lpnt size) {
    ZEL_LOG(DEBUG) << name() << '.' << kind.operation << "(spIpmInspect) sect=" << section << " imgsize=(" << size.x
                   << ',' << size.y << ')';
    // The strategies are sent only the part of the section within the format, while the log line
    // above shows it as the client asked.
    const vorn::Drect inside = vorn::intersect(section, mFormatRect);
    // The images of several strategies are not combined: the last one counts.
    const auto merge = [this, &kind](IspSvrRep& rep) {
        ZEL_LOG(DEBUG) << name() << '.' << kind.mergeStep << "()";
        const vorn::Mrcrd images = kind.read(rep);
        // An empty result leaves the answer as it is, so it does not wipe out the image of a
        // strategy merged earlier.
        if (images.empty()) {
            ZEL_LOG(INFO) << name() << '.' << kind.mergeStep << "() received empty result";
            return;
        }
        // Clearing first keeps the answer to one row, and its Strategy column names the strategy
        // whose image it is. If all results are empty, the answer has no row.
        mAnswer.clear();
        mAnswer.append(images[0]).set("Strategy", vorn::Mstr{rep.name});
    };
    // mAnswer is shared with reference_query(), so it gets the columns of this kind before
    // fanOut() can lead to a merge.
    mAnswer.redef(kind.descriptor);
    // The lambdas hold `kind` by reference but the client, section and size by value. The exchange
    // in `respond` hands the rows over and leaves mAnswer empty.
    fanOut({.state = kind.state,
            .call = callText(kind.operation, strategies),
            .send = toListed(strategies, [=, &kind](IspSvrRep& rep) { kind.send(rep, inside, size); }),
            .merge = merge,
            .respond = [=, this, &kind] { kind.respond(client, std::exchange(mAnswer, {})); }});
}

// Asks the listed strategies for their references and collects one row from each, whereas
// queryImage() keeps only the last result.
void Inspection::reference_query(const vorn::cltpctxt& client, const vorn::Mstr& strategies) {
    namespace ReferenceRes = iipminspect::ReferenceRes;
    ZEL_LOG(DEBUG) << name() << ".reference_query(spIpmInspect) slst.size()=" << strategies.size();
    const auto merge = [this](IspSvrRep& rep) {
        ZEL_LOG(DEBUG) << name() << ".updateQueryRef()";
        mAnswer.append()
            .set(ReferenceRes::Strategy, rep.name)
            .set(ReferenceRes::Reference, rep.reference_query_readres());
    };
    const auto respond = [=, this] {
        // Happens when no strategy delivered anything, for instance with an empty list. The client
        // then gets one row with no values set.
        if (mAnswer.empty())
            mAnswer.append(); // clients may read the first row without asking
        iipminspect::Server::reference_query_respond(client, std::exchange(mAnswer, {}));
    };
    mAnswer.redef(iipminspect::rdfReferenceRes());
    // The fields are given by position here: state, call, send, merge and respond.
    fanOut({"stQueryRef", callText("reference_query", strategies), toListed(strategies, &Strategy::reference_query),
            merge, respond});
}

void Inspection::reference_extend(const vorn::cltpctxt& client, const vorn::Mrcrd& extensions) {
    namespace ReferenceExt = iipminspect::ReferenceExt;
    ZEL_LOG(DEBUG) << name() << ".reference_extend(spIpmInspect) sext.size()=" << extensions.size();
    // The rows are copied into the lambda. find() looks the strategy up by name and succeeds,
    // because toListed() calls this only for names in the Strategy column; each strategy is thus
    // sent the Number of its own row.
    const auto extend = [extensions](IspSvrRep& rep) {
        rep.reference_extend(extensions.get(extensions.find(ReferenceExt::Strategy, rep.name), ReferenceExt::Number));
    };
    fanOut({.state = "stExtRef",
            .call = "reference_extend()",
            .send = toListed(extensions.column(ReferenceExt::Strategy), extend),
            .respond = acknowledge(client)});
}

// Strategies that are not in the list are sent nothing, and the client gets an acknowledgement
// without data.
void Inspection::reference_clear(const vorn::cltpctxt& client, const vorn::Mstr& strategies) {
    ZEL_LOG(DEBUG) << name() << ".reference_clear(spIpmInspect) slst.size()=" << strategies.size();
    fanOut({.state = "stClearRef",
            .call = callText("reference_clear", strategies),
            .send = toListed(strategies, &Strategy::reference_clear),
            .respond = acknowledge(client)});
}

// Takes the same path as reference_clear(), but with its own state and its own message to the
// strategies.
void Inspection::reference_clearext(const vorn::cltpctxt& client, const vorn::Mstr& strategies) {
    ZEL_LOG(DEBUG) << name() << ".reference_clearext(spIpmInspect) slst.size()=" << strategies.size();
    fanOut({.state = "stClearExtRef",
            .call = callText("reference_clearext", strategies),
            .send = toListed(strategies, &Strategy::reference_clearext),
            .respond = acknowledge(client)});
}

} // namespace zel::ipm::inspection
