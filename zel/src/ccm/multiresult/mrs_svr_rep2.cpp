/*
 * Sends the waiting commands one at a time. A command is appended by enqueue, and processQueue
 * sends the next one only while mState is None; cbRespond sets it back to None and calls
 * processQueue again, so each answer draws out the next request. Joins and leaves go singly, while
 * frees are gathered by mfree_send.
 */
#include "zel/src/ccm/multiresult/mrs_svr_rep2.hpp"

#include "zel/src/tools/clock.hpp"
#include "zel/src/tools/log.hpp"

namespace zel::ccm::multiresult {

void MrsSvrRep2::enqueue(CmdQueueElm command, const char* operation) {
    if (!mPort.isopen())
        return;
    ZEL_LOG(DEBUG) << "MrsSvrRep2::" << operation << '(' << mName << ")";
    mCmdQueue.push_back(command);
    processQueue();
}

// The state is reset too, or the next command would wait for the answer to a request that has been
// given up.
void MrsSvrRep2::abort() {
    mPort.abort();
    mCmdQueue.clear();
    mState = Cmd::None;
}

void MrsSvrRep2::cbRespond(int16_t status) {
    ZEL_LOG_TO(tools::zelLogMan, status == 0 ? tools::logDEBUG : tools::logERROR)
        << "MrsSvrRep2::cbRespond(" << mName << ") ret=" << status << " state=" << int(mState);
    const char* done = mState == Cmd::Join ? "join" : mState == Cmd::Leave ? "leave" : "mfree";
    ZEL_LOG(DEBUG) << "MrsSvrRep2::cbRespond() -- " << done << " done";
    mState = Cmd::None;
    processQueue();
}

void MrsSvrRep2::processQueue() {
    ZEL_LOG(DEBUG) << "MrsSvrRep2::processQueue(" << mName << ") size=" << mCmdQueue.size();
    if (mState != Cmd::None || mCmdQueue.empty())
        return;
    // A free stays in the queue here, since mfree_send removes it together with those behind it.
    mState = mCmdQueue.front().cmd;
    if (mState == Cmd::Free)
        return mfree_send();
    mCmdQueue.pop_front();
    ZEL_LOG(DEBUG) << "MrsSvrRep2::processQueue(" << mName << (mState == Cmd::Join ? ") CMD_JOIN" : ") CMD_LEAVE");
    mState == Cmd::Join ? mPort.join() : mPort.leave();
}

void MrsSvrRep2::mfree_send() {
    namespace Free = iipmbuffer::Free;
    ZEL_LOG(DEBUG) << "MrsSvrRep2::processQueue(" << mName << ") CMD_MFREE";
    vorn::Mrcrd formats(iipmbuffer::rdfFree());
    // Takes only the frees at the head, to keep the order with joins and leaves. If free 5, free
    // 6, leave, free 7 wait, the first request carries 5 and 6, then comes the leave, then 7.
    for (; !mCmdQueue.empty() && mCmdQueue.front().cmd == Cmd::Free; mCmdQueue.pop_front()) {
        const uint32_t id = mCmdQueue.front().id;
        ZEL_LOG(INFO) << 'e' << id << "\t\t\t\t\t\t\t" << tools::get_clock() << ' ' << mName;
        formats.append().set(Free::Id, id);
    }
    ZEL_LOG(DEBUG) << fmt::format("MrsSvrRep2::mfree_send({}) {}, ", mName, fmt::join(formats.column(Free::Id), ", "));
    mPort.free(formats);
}

} // namespace zel::ccm::multiresult
