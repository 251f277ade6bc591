/*
 * Ties the pool of formats, the ports and the image query to a state machine. Entering stRscReady
 * sizes the pool from the attributes and then opens the ports; leaving it closes them before
 * anything behind them is emptied. Inside, stIdle lets the request queue run and stQueryProcess
 * keeps it halted until the one running query has been answered.
 */
#include "zel/src/ipm/formatbuffer/format_buffer.hpp"

#include "zel/src/frmw/fsm.hpp"
#include "zel/src/tools/timed_lock.hpp"

namespace zel {

using namespace frmw::fsm;

namespace {

struct evQuery : sc::event<evQuery> {};
struct evQueryDone : sc::event<evQueryDone> {};

} // namespace

// The outer state is entered before stIdle and left after it, so the queue starts after
// enter_stRscReady and is halted before leave_stRscReady.
struct FormatBuffer::stRscReady : State<stRscReady, FormatBuffer, stIdle> {
    using reactions = ReadyReactions<stRscReady>;
    explicit stRscReady(my_context c) : State(c, "::stRscReady", tools::logSTARTUP) { comp().enter_stRscReady(); }
    ~stRscReady() override { comp().leave_stRscReady(); }
};

/// Requests are served only here, so that one image query at a time reaches the query thread.
struct FormatBuffer::stIdle : State<stIdle, stRscReady> {
    using reactions = sc::transition<evQuery, stQueryProcess>;
    explicit stIdle(my_context c) : State(c, "::stIdle") { comp().queue().run(); }
    ~stIdle() override { comp().queue().halt(); }
};

struct FormatBuffer::stQueryProcess : State<stQueryProcess, stRscReady> {
    using reactions = sc::custom_reaction<evQueryDone>;
    explicit stQueryProcess(my_context c) : State(c, "::stQueryProcess", tools::logDEBUG1) {}

    sc::result react(const evQueryDone&) {
        ZEL_LOG(DEBUG1) << comp().name() << "::react ( evQueryDone";
        // The answer precedes the transition, because stIdle restarts the queue and a further
        // request would overwrite mQueryCtxt. The exchange leaves no old client behind.
        iipmbuffer::Server::image_query_respond(std::exchange(comp().mQueryCtxt, {}), comp().mQuery.takeResult());
        return transit<stIdle>();
    }
};

FormatBuffer::FormatBuffer(const std::string& name) : ZelComp(name) {
    initiate<stRscReady>();
}

FormatBuffer::~FormatBuffer() {
    ZEL_LOG(INFO) << name() << "::~~~~~~~~~FormatBuffer()\n";
    // Exits the states here, while the members that leave_stRscReady works on still exist.
    terminate();
}

bool FormatBuffer::checkAttributes(const frmw::ZelAttributes& proposed) const {
    const std::optional<std::string> refused = GeometryAttributes::refused(refusedAttribute(proposed), proposed);
    if (!refused)
        ZEL_LOG(INFO) << name() << ".checkAttributes() OK";
    else
        ZEL_LOG(ERROR) << name() << ".checkAttributes() FAILED " << *refused;
    return !refused;
}

void FormatBuffer::cbAttributes(const frmw::ZelAttributes& previous) {
    ZEL_LOG(STARTUP) << name() << ".cbAttributes()" << attributes();
    if (mGeometry.IpmMapping->empty()) {
        ZEL_LOG(STARTUP) << name() << ".cbAttributes() nok:  IpmMapping empty";
        return faultAttributes();
    }
    const bool changed = anyChanged(previous, mBufferedLines, mGeometry.FormatLength, mGeometry.ResV, mIpmId);
    // The size can differ through attributes not listed above. isRscOk comes first because
    // getImageSize dereferences the pool. An empty formatSize differs from any size, so an
    // impossible layout counts as a change too.
    acceptAttributes(changed || (isRscOk() && formatSize() != getImageSize()), "still fault");
}

// The search range is cut off on both sides: 4000 acquired columns with a range of 100 leave 3800.
// With 200 columns nothing would be left, so the result is empty.
std::optional<vorn::Lpnt> FormatBuffer::formatSize() const {
    const auto transform = GeometryAttributes::read(attributes()).transform();
    const int acquired = transform.getAcqWidth(*mIpmId);
    const int search = transform.getSearchRangeX(*mIpmId);
    if (acquired <= 2 * search) {
        ZEL_LOG(ERROR) << name() << "::enter_stRscReady() invalid Width(" << acquired << ") <= searchX(" << search
                       << ")*2";
        return std::nullopt;
    }
    const auto camera = transform.tool2camera(*mIpmId, transform.rangeOfIpm(*mIpmId, false), false, true, false);
    return vorn::Lpnt{acquired - 2 * search, camera.height()};
}

// Turns exceptions into false, so that the state entry has a single failure path.
bool FormatBuffer::preparePool() try {
    const auto size = formatSize();
    if (!size)
        return false;
    cutPool(*size);
    ZEL_LOG(STARTUP) << name() << ".enter_stRscReady() W=" << size->x << " H=" << size->y;
    return true;
} catch (const std::exception& error) {
    ZEL_LOG(ERROR) << name() << ":enter_stRscReady(): An exception occurred. (" << error.what() << ").";
    return false;
}

void FormatBuffer::cutPool(vorn::Lpnt size) try {
    // A pool with the same line count and at least this width is cut anew without allocating. If
    // the allocation below throws instead, mFormatContainer stays null.
    if (mFormatContainer && mFormatContainer->fits(size.x, *mBufferedLines))
        return mFormatContainer->resizeView(size.x, size.y);
    mFormatContainer.reset(); // first, since two pools may not fit into memory
    mFormatContainer = std::make_unique<FormatContainer>(size.x, size.y, *mBufferedLines);
} catch (const std::exception&) {
    ZEL_LOG(ERROR) << name() << ".enter_stRscReady() W=" << size.x << " H=" << size.y;
    throw;
}

void FormatBuffer::enter_stRscReady() {
    // The pool must exist before the ports open, because getSize and getImageSize dereference it
    // unchecked. On failure the ports stay closed.
    if (!preparePool())
        return faultAttributes();
    openServerPorts();
    mFormatCtrlSvrPort.open();
    mFormatDataSvrPort.open();
}

// The order matters: closed ports first, then the query, which was given the pool, and last the
// lists and the pool itself.
void FormatBuffer::leave_stRscReady() {
    closeServerPorts();
    mFormatCtrlSvrPort.close();
    mFormatDataSvrPort.close();

    ZEL_LOG(DEBUG) << name() << ".stopAll()";
    mEvtBuffer.kill();
    mQuery.cancel();

    ZEL_LOG(DEBUG) << name() << ".clearAll()";
    {
        tools::TimedLock lock(mPublishMutex);
        m_PublishQueue.clear();
    }
    mIpmBufferClients.clear();
    {
        tools::TimedLock lock(mDataClientMutex);
        mFormatDataClients.clear();
    }
    // Null when no pool could be made, for example after a refused layout.
    if (mFormatContainer)
        mFormatContainer->clear();
}

// Expects stIdle, whose transition on evQuery halts the queue; mQueryCtxt then stays this client's
// until the answer.
void FormatBuffer::startQuery(const vorn::cltpctxt& client, uint32_t formatId, const vorn::Mrcrd& sections) {
    mQueryCtxt = client;
    mQuery.start(*mFormatContainer, formatId, sections);
    process_event(evQuery());
}

void FormatBuffer::evt_QueryDone() {
    guarded("evt_QueryDone", [this] { process_event(evQueryDone()); });
}

} // namespace zel
