/*
 * Carries out single read and write jobs on a press's parameter block, in step with the frames the
 * press sends back. Before the port opens, the node is reset and started, its start telegram
 * awaited and a quiet period checked. A job then goes from spProtMan_read or spProtMan_write
 * through the request block, if data must be sent, to a control word. Received frames collect in
 * rcvBuf, and the echo and counters decide when they acknowledge that word. Errors and time-outs
 * leave the operational state, which drops the job and leads back to preparation once the cause
 * allows it.
 */
#include "ifaces/candrv_ifc/icandrv.hpp"
#include "ifaces/candrv_ifc/icanopnman.hpp"
#include "ifaces/candrv_ifc/iprotman.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/common/pb_telegram.hpp"
#include "plugins/candrv_plugin/common/period_timer.hpp"
#include "plugins/candrv_plugin/common/raw_can.hpp"
#include "plugins/candrv_plugin/press/prot_write.hpp"
#include "plugins/common/canopen/prelude.hpp"

#include <cstring>

namespace {

namespace pb = canbus::pb;
using vorn::cltpctxt;

// Decides whether stStartRequest sends the data frames before the control word and whether respond
// hands data back.
enum class JobKind { Read = 1, Write = 2 };

/// Where the press stands with the acknowledgement of the control word last sent.
enum class Ack {
    None,        ///< nothing awaited
    WaitEcho,    ///< the control word was sent, its echo is awaited
    WaitTelegram ///< the echo came; a consistent telegram completes it
};

/// Error classes of an emergency's high byte (CiA 301) that mean the communication failed.
constexpr uint8_t communicationError = 0x81;
constexpr uint8_t protocolError = 0x82;

constexpr uint16_t maxCounter = 7991; // the counters of one transfer of the request block stay below 8000

/// The protocol manager of a pb press controller: reads and writes words of the press's 20-word parameter block
/// under a command id, one job at a time, in the controller's telegram protocol on raw CAN frames. The press
/// acknowledges a control word with the first consistent telegram whose end frame echoes it.
class pbprotman : public vorn::applobjct {
    // stNmtAttach to stWaitStartNode are substates of stPrepareComRsc, and stIdle to stWaitAck,
    // apart from the start-up states, belong to stOperational. stCheckReset and stStartRequest
    // wait for nothing; they only choose the next step.
    enum State {
        stPrepareComRsc,
        stNmtAttach,
        stResetNode,
        stWaitResetNode,
        stStartNode,
        stWaitStartNode,
        stWaitInitTele,
        stCheckSilence,
        stIdle,
        stCheckReset,
        stStartRequest,
        stResetReqData,
        stSetReqData,
        stResetCntrlWord,
        stSetCntrlWord,
        stWaitResetCntrlWord,
        stWaitAck,
        stWaitComRscRestored,
        stSetPreOperational
    };
    // The CD events answer calls to scpCanDrv, the COM events calls to scpCanOpnMan. evTimer comes
    // from stateTimer and evTimeOut from replyTimer; the remaining ones arise from received
    // frames, the CAN state or a new job.
    enum Event {
        evRspOkCD,
        evRspFailCD,
        evRspOkCOM,
        evRspFailCOM,
        evCanFail,
        evCanRecover,
        evInitTeleReceived,
        evSilenceBroken,
        evEmcCom,
        evEmcError,
        evEmcRecover,
        evTimeOut,
        evExecJob,
        evAck,
        evTimer,
        evNodeStarted
    };

    // A client that detaches or aborts does not stop the frames at once. The guards with
    // checkAbort drop its job between frames, as long as the job's control word has not been sent.
    Port<iprotman::Server> spProtMan{this,
                                     "spProtMan",
                                     {.detach = canbus::forgetJob(this, jobCtx, ".spProtMan_detach\n"),
                                      .abort = canbus::forgetJob(this, jobCtx, ".spProtMan_abort\n"),
                                      .read = on(&pbprotman::spProtMan_read),
                                      .write = on(&pbprotman::spProtMan_write)}};
    Attr<int16_t> Node{this, "Node", {.init = 1, .min = 1, .max = 127}, restarts};
    // The longest wait for the acknowledgement of one control word, so a job that needs a neutral
    // word first may take two such waits.
    Attr<int32_t> TimeOutTime{this, "TimeOutTime", {.init = 5000, .min = 1, .max = 100000}, restarts}; // ms
    Port<icandrv::Client> scpCanDrv{this, "scpCanDrv", required,
                                    canbus::rawCanHandlers(this, evRspOkCD, evRspFailCD, evCanFail, evCanRecover,
                                                           &canState, on(&pbprotman::scpCanDrv_cbReceive), "scpCanDrv",
                                                           {.respond = ".scpCanDrv_cbRespond: %d\n",
                                                            .state = ".scpCanDrv_cbState(): ret=%d   canState=%ld\n"})};
    Port<icanopnman::Client> scpCanOpnMan{
        this,
        "scpCanOpnMan",
        required,
        {.cbRespond = traced(".scpCanOpnMan_cbRespond: %d\n", raise(evRspOkCOM, evRspFailCOM))}};

    int32_t canState = 0;
    icandrv::Message rcvMsg;
    pb::Block reqBlock{};  ///< the words of the request frames
    pb::Block rcvBuf{};    ///< the press's latest telegram
    pb::Block replyBuf{};  ///< the telegram that acknowledged the job
    pb::Counters rcvCnt{}; ///< the counter last received in each telegram frame
    // Counter of the end frame, which the counters of the data frames are compared with.
    uint16_t rcvCntLast = 0;
    bool waitInitTele = false;
    uint8_t rcvMask = 0; ///< bit k: telegram frame k arrived while the start telegram is awaited
    // While set, a frame that differs from its predecessor raises evSilenceBroken.
    bool checkSilence = false;

    cltpctxt jobCtx; ///< nobody once the client aborted or detached
    JobKind jobKind = JobKind::Read;
    uint16_t jobId = pb::none;
    uint16_t jobIdx = 0;
    uint16_t jobSidx = 0;
    // The echo awaited for the job's control word; storeJob makes it equal to the command id.
    uint16_t jobEcho = pb::none;

    bool reqDataValid = false; ///< the request block at the press is complete, not left half written
    int reqDatMsgCnt = 0;      ///< request frames sent in the current transfer
    uint16_t msgCnt = 0;       ///< counter of sent frames
    Ack ackState = Ack::None;
    uint16_t ackEcho = pb::none;
    // Includes the neutral words, so that it tells what the press has really seen last.
    uint16_t lastCntrlWord = pb::none;
    uint16_t echo = pb::none; ///< the control word that the press echoed last

    // Serves the start-up states one after another, each with its own period; waits for an
    // acknowledgement use replyTimer.
    canbus::PeriodTimer stateTimer{[this] { fsm_event(evTimer); }};
    canbus::PeriodTimer replyTimer{[this] {
        diagn(".pbprotman_timeOut()\n");
        fsm_event(evTimeOut);
    }};

    // Request frames use the identifiers from this base on, with the control word at base +
    // pb::dataFrames; the telegram frames count from rspBase in the same way.
    uint16_t reqBase() const { return static_cast<uint16_t>(*Node + pb::requestBase); }
    uint16_t rspBase() const { return static_cast<uint16_t>(*Node + pb::telegramBase); }

    // The event is raised last, because the guards that follow it read the job fields.
    void storeJob(const cltpctxt& client, JobKind kind, int16_t id, int16_t idx, int16_t sidx) {
        jobCtx = client;
        jobKind = kind;
        jobId = jobEcho = static_cast<uint16_t>(id);
        jobIdx = static_cast<uint16_t>(idx);
        jobSidx = static_cast<uint16_t>(sidx);
        fsm_event(evExecJob);
    }

    // Accepts either the whole block, index 0 with 2 bytes for each word, or a single word of 2
    // bytes at index 1 to 10 and subindex 0 or 1, which makes 10 x 2 = 20 words. The data does not
    // come back here but through read_result in respond.
    void spProtMan_read(const cltpctxt& client, int16_t id, int16_t idx, int16_t sidx, const vorn::Out<vorn::mdata>&,
                        int32_t size) {
        diagn(".spProtMan_read id=%d idx=%d sidx=%d size=%d\n", id, idx, sidx, size);
        const bool block = idx == 0 && size == 2 * pb::words;
        const bool word = idx >= 1 && idx <= 10 && size == 2;
        if ((!block && !word) || sidx < 0 || sidx > 1)
            return client.respond(-1);
        storeJob(client, JobKind::Read, id, idx, sidx);
    }

    void spProtMan_write(const cltpctxt& client, int16_t id, int16_t idx, int16_t sidx, const vorn::mdata& data) {
        diagn(".spProtMan_write id=%d idx=%d sidx=%d size=%d\n", id, idx, sidx, data.size());
        if (idx < 1 || idx > 10 || sidx < 0 || sidx > 1 || data.size() != 2)
            return client.respond(-1);
        int16_t value;
        std::memcpy(&value, data.data(), sizeof value);
        // The request block is always sent whole, so the words around the written one go out as
        // zeros and nothing of an earlier job remains.
        reqBlock = {};
        reqBlock[pb::wordIndex(idx, sidx)] = value;
        // The index is kept as 0, 0, since only a read needs it again for its answer.
        storeJob(client, JobKind::Write, id, 0, 0);
    }

    void scpCanDrv_cbReceive() {
        const auto& d = rcvMsg.Data;
        diagn(".scpCanDrv_cbReceive: %x - %d: [%d] %02x %02x %02x %02x %02x %02x %02x %02x\n", rcvMsg.Id, rcvMsg.Type,
              rcvMsg.Length, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
        // The mask drops the low seven bits, which hold the node number, and leaves the kind of
        // message.
        if ((rcvMsg.Id & 0x780) == pb::emergencyBase)
            return emergency();
        // The difference numbers the telegram's frames from 0. Identifiers below the base give a
        // negative number and, like those above the end frame, are ignored.
        const int frame = rcvMsg.Id - rspBase();
        if (frame >= 0 && frame < pb::dataFrames)
            return telegramFrame(frame);
        if (frame == pb::endFrame)
            endFrame();
    }

    // Bytes 0 and 1 are the error code, low byte first. A communication error has the preparation
    // start over, other errors wait in stEmcError, and code 0 means that the error has gone. The
    // last also ends the wait after a node reset early.
    void emergency() {
        const auto& d = rcvMsg.Data;
        if (d[1] == communicationError || d[1] == protocolError) {
            diagn(".scpCanDrv_cbReceive():   EMC Com Error\n");
            fsm_event(evEmcCom);
        } else if (d[0] == 0 && d[1] == 0) {
            diagn(".scpCanDrv_cbReceive():   EMC No Error\n");
            fsm_event(evEmcRecover);
        } else {
            diagn(".scpCanDrv_cbReceive():   EMC Error\n");
            fsm_event(evEmcError);
        }
    }

    // Judges by the counters alone, so clearing rcvCnt is how earlier frames are kept from
    // counting.
    bool consistent() const { return pb::consistent(rcvCnt, rcvCntLast); }

    /// While the start telegram is awaited: notes the frame, and tells a consistent telegram or all eight frames.
    void watchStart(int frame) {
        // Frames 0 to 7 each set their own bit, so 0xFF means that each has come at least once,
        // whether or not their counters agree.
        rcvMask = static_cast<uint8_t>(rcvMask | 1u << frame);
        if (consistent())
            fsm_event(evInitTeleReceived);
        else if (rcvMask == 0xFF)
            fsm_event(evNodeStarted);
    }

    // The telegram is copied because rcvBuf goes on changing with later frames. ackState is
    // cleared before the event because the acknowledgement can come while the driver's answer to
    // the send is still due; replyReceived then finds it.
    void acknowledge() {
        replyBuf = rcvBuf;
        ackState = Ack::None;
        fsm_event(evAck);
    }

    // The old contents are kept so that a repeated, identical frame does not break the silence.
    // The three branches exclude each other: during start-up and the quiet period no frame can
    // acknowledge anything.
    void telegramFrame(int frame) {
        const pb::Block before = rcvBuf;
        const uint16_t counterBefore = rcvCnt[frame];
        rcvCnt[frame] = pb::readDataFrame(rcvMsg.Data, frame, rcvBuf);
        if (waitInitTele) {
            watchStart(frame);
        } else if (checkSilence) {
            // Frames can come in a different order: here the end frame with the right echo came
            // first, and this data frame may complete its telegram.
            if (rcvBuf != before || rcvCnt[frame] != counterBefore)
                fsm_event(evSilenceBroken);
        } else if (ackState == Ack::WaitTelegram && echo == ackEcho) {
            diagn(".scpCanDrv_cbReceive():   Wait for consistent data\n");
            if (consistent())
                acknowledge();
        }
        for (int i = 0; i < pb::words; i += 4)
            diagn(".scpCanDrv_cbReceive(): m_rcvBuf: %i, %i, %i, %i\n", rcvBuf[i], rcvBuf[i + 1], rcvBuf[i + 2],
                  rcvBuf[i + 3]);
    }

    void endFrame() {
        const uint16_t echoBefore = echo;
        const uint16_t counterBefore = rcvCntLast;
        echo = pb::echoOf(rcvMsg.Data);
        rcvCntLast = pb::counterOf(rcvMsg.Data);
        if (waitInitTele) {
            watchStart(pb::endFrame);
        } else if (checkSilence) {
            // Checked like the data frames: only a new echo or a new counter counts as a sign of
            // life.
            if (echo != echoBefore || rcvCntLast != counterBefore)
                fsm_event(evSilenceBroken);
        } else if (ackState != Ack::None && ackEcho == echo) {
            // With the right echo and matching counters the job's answer is complete; otherwise
            // the data frames still to come decide. An end frame with another echo changes nothing
            // in ackState, but telegramFrame compares the echo again before it accepts.
            if (consistent())
                acknowledge();
            else
                ackState = Ack::WaitTelegram;
        }
    }

    void send(uint16_t id, const candata& data) {
        scpCanDrv.msg_send({.Id = id, .Type = icandrv::Type::Transmit, .Length = 8, .Data = data});
    }

    // Counts before it returns, so the first number after a reset is 1. The 0 is left for control
    // words that close no data transfer.
    uint16_t nextCounter() { return ++msgCnt; }

    // Claims the identifiers in both directions before anything is sent. Each loop includes its
    // upper end, because the control word and the end frame follow directly after the data frames.
    void enter_stMsgEnable() {
        rcvBuf = replyBuf = {};
        rcvCnt = {};
        std::vector<icandrv::Selector> table;
        for (int i = 0; i <= pb::dataFrames; ++i)
            table.push_back({static_cast<uint16_t>(reqBase() + i), icandrv::Type::Transmit});
        for (int k = 0; k <= pb::endFrame; ++k)
            table.push_back({static_cast<uint16_t>(rspBase() + k), icandrv::Type::Receive});
        // The press's emergencies reach only a client that claimed their identifier.
        table.push_back({static_cast<uint16_t>(pb::emergencyBase + *Node), icandrv::Type::Receive});
        scpCanDrv.msg_enable(table);
    }

    // Hands over the address of the member that scpCanDrv_cbReceive reads, so the message must
    // live as long as this object.
    void enter_stRcvEnable() { scpCanDrv.rcv_enable(&rcvMsg); }
    void enter_stNmtAttach() { scpCanOpnMan.node_attach(*Node); }
    void enter_stResetNode() { scpCanOpnMan.ResetNode(); }

    // Disarms first, so that a timer left running does not go on with its old period.
    void armState(int32_t periodMs) {
        stateTimer.disarm();
        stateTimer.setPeriod(periodMs);
        stateTimer.arm();
    }
    // One second serves two waits with different outcomes: after a reset its end leads on to
    // stStartNode, after a start it leads back to another reset.
    void armWaitReset() { armState(1000); }
    void disarmState() { stateTimer.disarm(); }

    // The counters are cleared and the watch is switched on before the node is started, because
    // its first frames may come before the call is answered. The guards on that answer then find
    // what has arrived.
    void enter_stStartNode() {
        rcvCnt = {};
        rcvCntLast = 0;
        waitInitTele = true;
        rcvMask = 0;
        scpCanOpnMan.SetOperational();
    }

    // Without this, bits of an earlier attempt would count towards the eight frames of the next
    // one.
    void resetWaitStart() {
        waitInitTele = false;
        rcvMask = 0;
    }
    void leave_stPrepareComRsc() { resetWaitStart(); }

    bool initTeleReceived() const { return consistent(); }
    bool nodeStarted() const { return rcvMask == 0xFF; }

    // Leaving the preparation has just switched the watch off, so it is switched on again here. If
    // 30 s pass without a consistent telegram, the node is set pre-operational and the preparation
    // begins anew.
    void enter_stWaitInitTele() {
        waitInitTele = true;
        armState(30000);
    }
    void leave_stWaitInitTele() {
        resetWaitStart();
        stateTimer.disarm();
    }

    // After the start telegram the frames must stay unchanged for 3 s; a change starts the
    // preparation over. Frames that merely repeat their contents are allowed.
    void enter_stCheckSilence() {
        checkSilence = true;
        armState(3000);
    }
    void leave_stCheckSilence() {
        checkSilence = false;
        stateTimer.disarm();
    }

    // The port opens only here, so no job can arrive while the node is being started or checked.
    void enter_stOperational() {
        replyTimer.setPeriod(*TimeOutTime);
        spProtMan.open();
    }

    void clearJob() {
        jobCtx = {};
        jobId = jobEcho = pb::none;
    }

    // After a failure or restart nothing is known about the block at the press. With reqDataValid
    // false and no last control word, the next job starts with a zeroed block and a neutral word.
    void leave_stOperational() {
        spProtMan.close();
        replyTimer.disarm();
        rcvBuf = replyBuf = reqBlock = {};
        rcvCnt = {};
        rcvCntLast = 0;
        clearJob();
        reqDataValid = false;
        reqDatMsgCnt = 0;
        msgCnt = 0;
        ackState = Ack::None;
        ackEcho = lastCntrlWord = echo = pb::none;
    }

    bool checkResetReqData() const { return !reqDataValid; }
    // A neutral word must come first if none was sent yet, if the job would repeat the last word,
    // or if the press already echoes the awaited value, as its next telegram would then pass for
    // the answer. Two reads under id 7 in a row need one; id 9 after id 7 does not.
    bool checkResetCntrlWord() const { return lastCntrlWord == pb::none || lastCntrlWord == jobId || echo == jobEcho; }
    bool checkAbort() const { return !jobCtx; }
    bool reqDataToSet() const { return jobKind == JobKind::Write; }
    bool moreReqDataToSet() const { return reqDatMsgCnt < pb::dataFrames; }
    // True when the acknowledgement overtook the driver's answer to the send; waiting for evAck
    // would then end in a time-out.
    bool replyReceived() const { return ackState == Ack::None; }

    void resetReqDatMsgCnt() {
        reqDatMsgCnt = 0;
        // The counter starts over only between transfers, so it never jumps back within one. At
        // 7991 the next frame carries 7992; at 7992 the transfer begins again with 1.
        if (msgCnt > maxCounter)
            msgCnt = 0;
    }

    void deleteJob() { clearJob(); }

    // Overwrites one part of the block at the press with zeros; only the counter in bytes 6 and 7
    // is set. The state is entered again for each data frame until reqDatMsgCnt reaches
    // pb::dataFrames.
    void enter_stResetReqData() {
        candata data{};
        pb::put16(data, 6, nextCounter());
        send(static_cast<uint16_t>(reqBase() + reqDatMsgCnt), data);
        ++reqDatMsgCnt;
    }

    void enter_stSetReqData() {
        send(static_cast<uint16_t>(reqBase() + reqDatMsgCnt), pb::dataFrame(reqBlock, reqDatMsgCnt, nextCounter()));
        // From the first frame on, the block at the press is a mixture of old and new. If the job
        // is dropped halfway, the flag stays false and the next job zeroes the block first.
        reqDataValid = false;
        ++reqDatMsgCnt;
    }

    /// Sends control word `word` and awaits the telegram that echoes it; no telegram before counts.
    void sendControl(uint16_t word, uint16_t awaitedEcho, uint16_t counter) {
        // The expectation is set up completely before the frame goes out, since the echo may come
        // before the driver answers. Clearing rcvCnt keeps frames received earlier from completing
        // the new telegram.
        rcvCnt = {};
        ackState = Ack::WaitEcho;
        ackEcho = awaitedEcho;
        lastCntrlWord = word;
        send(static_cast<uint16_t>(reqBase() + pb::dataFrames), pb::controlFrame(word, counter));
    }

    /// A neutral word, so that the press sees the control word change before the job's own.
    void enter_stResetCntrlWord() {
        // The value must differ from what the press echoes now and from the job's own id. Echo 7
        // gives 0; echo 0 gives 5 for job 9, but 4 for job 5.
        const uint16_t neutral = echo != 0 ? 0 : jobId == 5 ? 4 : 5;
        // If the block has just been zeroed, this word closes that transfer and carries the next
        // counter; otherwise it closes nothing and carries 0.
        sendControl(neutral, neutral, reqDataValid ? 0 : nextCounter());
    }

    // Closes the data transfer of a write with the next counter; a read has sent no data and uses
    // 0.
    void enter_stSetCntrlWord() { sendControl(jobId, jobEcho, jobKind == JobKind::Write ? nextCounter() : 0); }

    // The press has acknowledged the word that followed the zeroed block, so the block counts as
    // complete again and the job can go on.
    void resetCntrlWordAck() { reqDataValid = true; }

    void respond() {
        // Holds even if the client has gone: what counts is that the press acknowledged the
        // written block.
        if (jobKind == JobKind::Write)
            reqDataValid = true;
        if (jobCtx && jobKind == JobKind::Read) {
            vorn::mdata bytes;
            const auto put = [&](const int16_t* words, std::size_t count) {
                bytes.resize(2 * count);
                std::memcpy(bytes.data(), words, bytes.size());
            };
            // Index 0 returns all words of the acknowledged telegram, another index just its own 2
            // bytes. The result is passed on before the answer below, which ends the job for the
            // client.
            if (jobIdx == 0)
                put(replyBuf.data(), replyBuf.size());
            else
                put(&replyBuf[pb::wordIndex(jobIdx, jobSidx)], 1);
            iprotman::Server::read_result(jobCtx, bytes);
        }
        if (jobCtx)
            jobCtx.respond(0);
        clearJob();
    }

    // Ends outstanding calls to both partners, so that no late answer is taken for that of a new
    // attempt.
    void action_abort() {
        scpCanDrv.abort();
        scpCanOpnMan.abort();
    }

    // Reached when an acknowledgement or the start telegram stays away; once the node has
    // answered, the preparation runs through from the beginning.
    void enter_stSetPreOperational() { scpCanOpnMan.SetPreOperational(); }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = pbprotman;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.first = stPrepareComRsc, .exit = &T::action_abort}), rowsOf<S>({
            {stPrepareComRsc,      stRscReady,           initial(stMsgEnable), none,                             &T::leave_stPrepareComRsc},
            {stMsgEnable,          stPrepareComRsc,      leaf,                 &T::enter_stMsgEnable},
            {stRcvEnable,          stPrepareComRsc,      leaf,                 &T::enter_stRcvEnable},
            {stNmtAttach,          stPrepareComRsc,      leaf,                 &T::enter_stNmtAttach},
            {stResetNode,          stPrepareComRsc,      leaf,                 &T::enter_stResetNode},
            {stWaitResetNode,      stPrepareComRsc,      leaf,                 &T::armWaitReset,                 &T::disarmState},
            {stStartNode,          stPrepareComRsc,      leaf,                 &T::enter_stStartNode},
            {stWaitStartNode,      stPrepareComRsc,      leaf,                 &T::armWaitReset,                 &T::disarmState},
            {stWaitInitTele,       stRscReady,           leaf,                 &T::enter_stWaitInitTele,         &T::leave_stWaitInitTele},
            {stCheckSilence,       stRscReady,           leaf,                 &T::enter_stCheckSilence,         &T::leave_stCheckSilence},
            {stOperational,        stRscReady,           initial(stIdle),      &T::enter_stOperational,          &T::leave_stOperational},
            {stIdle,               stOperational,        leaf,                 &T::run,                          &T::halt},
            {stCheckReset,         stOperational},
            {stStartRequest,       stOperational},
            {stResetReqData,       stOperational,        leaf,                 &T::enter_stResetReqData},
            {stSetReqData,         stOperational,        leaf,                 &T::enter_stSetReqData},
            {stResetCntrlWord,     stOperational,        leaf,                 &T::enter_stResetCntrlWord},
            {stSetCntrlWord,       stOperational,        leaf,                 &T::enter_stSetCntrlWord},
            {stWaitResetCntrlWord, stOperational,        leaf,                 [](T& t) { t.replyTimer.arm(); }, [](T& t) { t.replyTimer.disarm(); }},
            {stWaitAck,            stOperational,        leaf,                 [](T& t) { t.replyTimer.arm(); }, [](T& t) { t.replyTimer.disarm(); }},
            {stWaitComRscRestored, stRscReady,           {},                   none,                             &T::action_abort},
            {stCanFail,            stWaitComRscRestored},
            {stEmcError,           stWaitComRscRestored},
            {stSetPreOperational,  stWaitComRscRestored, leaf,                 &T::enter_stSetPreOperational},
            {stFailure,            stRscReady},
        }));
        // For one state and event the guarded rows stand before the unguarded fallback, so
        // checkAbort is asked first and a forgotten job sends no further frame. After the job's
        // control word there is no such row: the acknowledgement is awaited even without a client,
        // which keeps reqDataValid and the echo in step with the press. A first write runs through
        // stResetReqData, stResetCntrlWord, stStartRequest, stSetReqData, stSetCntrlWord and
        // stWaitAck back to stIdle.
        static constexpr auto transitions = join(resourceRows<T, States<State>>(), rowsOf<R>({
            {stPrepareComRsc,      evRspFailCD,        stFailure},
            {stPrepareComRsc,      evRspFailCOM,       stFailure},
            {stPrepareComRsc,      evCanFail,          stCanFail,        then(&T::action_abort)},
            {stPrepareComRsc,      evRscChange,        stPrepareComRsc,  then(&T::action_abort)},
            {stMsgEnable,          evRspOkCD,          stRcvEnable},
            {stRcvEnable,          evRspOkCD,          stNmtAttach},
            {stNmtAttach,          evRspOkCOM,         stResetNode},
            {stResetNode,          evRspOkCOM,         stWaitResetNode},
            {stWaitResetNode,      evEmcRecover,       stStartNode},
            {stWaitResetNode,      evTimer,            stStartNode},
            {stStartNode,          evRspOkCOM,         stCheckSilence,   when(&T::initTeleReceived)},
            {stStartNode,          evRspOkCOM,         stWaitInitTele,   when(&T::nodeStarted)},
            {stStartNode,          evRspOkCOM,         stWaitStartNode},
            {stWaitStartNode,      evInitTeleReceived, stCheckSilence},
            {stWaitStartNode,      evNodeStarted,      stWaitInitTele},
            {stWaitStartNode,      evTimer,            stResetNode,      then(&T::resetWaitStart)},
            {stWaitInitTele,       evInitTeleReceived, stCheckSilence},
            {stWaitInitTele,       evTimer,            stSetPreOperational},
            {stCheckSilence,       evSilenceBroken,    stPrepareComRsc,  then(&T::action_abort)},
            {stCheckSilence,       evTimer,            stOperational},
            {stWaitInitTele,       evCanFail,          stCanFail},
            {stCheckSilence,       evCanFail,          stCanFail},
            {stOperational,        evCanFail,          stCanFail},
            {stWaitInitTele,       evEmcError,         stEmcError},
            {stCheckSilence,       evEmcError,         stEmcError},
            {stOperational,        evEmcError,         stEmcError},
            {stWaitInitTele,       evEmcCom,           stPrepareComRsc,  then(&T::action_abort)},
            {stCheckSilence,       evEmcCom,           stPrepareComRsc,  then(&T::action_abort)},
            {stOperational,        evEmcCom,           stPrepareComRsc,  then(&T::action_abort)},
            {stWaitInitTele,       evRscChange,        stPrepareComRsc,  then(&T::action_abort)},
            {stCheckSilence,       evRscChange,        stPrepareComRsc,  then(&T::action_abort)},
            {stOperational,        evRscChange,        stPrepareComRsc,  then(&T::action_abort)},
            {stOperational,        evRspFailCD,        stFailure},
            {stOperational,        evTimeOut,          stSetPreOperational},
            {stIdle,               evExecJob,          stCheckReset},
            {stCheckReset,         evTrans,            stResetReqData,   when(&T::checkResetReqData), then(&T::resetReqDatMsgCnt)},
            {stCheckReset,         evTrans,            stResetCntrlWord, when(&T::checkResetCntrlWord)},
            {stCheckReset,         evTrans,            stStartRequest},
            {stStartRequest,       evTrans,            stIdle,           when(&T::checkAbort), then(&T::deleteJob)},
            {stStartRequest,       evTrans,            stSetReqData,     when(&T::reqDataToSet), then(&T::resetReqDatMsgCnt)},
            {stStartRequest,       evTrans,            stSetCntrlWord},
            {stResetReqData,       evRspOkCD,          stIdle,           when(&T::checkAbort), then(&T::deleteJob)},
            {stResetReqData,       evRspOkCD,          stResetReqData,   when(&T::moreReqDataToSet)},
            {stResetReqData,       evRspOkCD,          stResetCntrlWord},
            {stResetCntrlWord,     evRspOkCD,          stStartRequest,   when(&T::replyReceived), then(&T::resetCntrlWordAck)},
            {stResetCntrlWord,     evRspOkCD,          stWaitResetCntrlWord},
            {stWaitResetCntrlWord, evAck,              stStartRequest,   then(&T::resetCntrlWordAck)},
            {stSetReqData,         evRspOkCD,          stIdle,           when(&T::checkAbort), then(&T::deleteJob)},
            {stSetReqData,         evRspOkCD,          stSetReqData,     when(&T::moreReqDataToSet)},
            {stSetReqData,         evRspOkCD,          stSetCntrlWord},
            {stSetCntrlWord,       evRspOkCD,          stIdle,           when(&T::replyReceived), then(&T::respond)},
            {stSetCntrlWord,       evRspOkCD,          stWaitAck},
            {stWaitAck,            evAck,              stIdle,           then(&T::respond)},
            {stWaitComRscRestored, evRspFailCOM,       stFailure},
            {stWaitComRscRestored, evRscChange,        stPrepareComRsc},
            {stCanFail,            evCanRecover,       stPrepareComRsc},
            {stEmcError,           evEmcRecover,       stPrepareComRsc},
            {stEmcError,           evCanFail,          stCanFail},
            {stSetPreOperational,  evCanFail,          stCanFail},
            {stSetPreOperational,  evRspOkCOM,         stPrepareComRsc},
            {stFailure,            evRscChange,        stPrepareComRsc,  then(&T::action_abort)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_pbprotman = vorn::applclass<pbprotman>("pbprotman");
