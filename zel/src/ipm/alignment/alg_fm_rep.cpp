#include "zel/src/ipm/alignment/alg_fm_rep.hpp"

#include "zel/src/ipm/alignment/match/match_log.hpp"
#include "zel/src/tools/clock.hpp"

namespace zel::alignment {
namespace {

// Exceeding one of these is only logged.
constexpr size_t backlogLimit = 8;
constexpr double frameWaitLimitMs = 9;
constexpr double processingLimitMs = 30;
constexpr double outputWaitLimitMs = 50;
constexpr int projectionPriority = 5; ///< the format-match thread's, which waits for them

double msSince(int64_t clock) {
    return 1000 * tools::diff_clock(clock, tools::get_clock());
}

} // namespace

AlgFmRep::AlgFmRep(std::string name, FormatCtrlCltPort& formatCtrl, FormatMatch::Output deliver)
    : m_Name(std::move(name)),
      m_Outputs([deliver = std::move(deliver)](ThreadQueueData<FmOutput>& entry) {
          if (const double ms = msSince(entry.time); ms > outputWaitLimitMs && holds_alternative<SyncFmt>(entry.data))
              ZEL_LOG(WARNING) << "SyncOutput dT=" << ms;
          deliver(std::move(entry.data), entry.token);
      }),
      m_AcqRep(*this, m_Name),
      m_WrpRep(m_AcqRep.acquisition(), formatCtrl),
      m_ProjectionPool(projectionThreads, "FormatMatchProj", projectionPriority),
      m_FmQueue("FormatMatch", std::bind_front(&AlgFmRep::processInput, this), [this] { endRun(); }) {}

AlgFmRep::~AlgFmRep() {
    stop();
}

bool AlgFmRep::setAttr(const AcqSettings& acquisition, uint16_t warpThreads) {
    const bool acquisitionWaits = m_AcqRep.setAttr(acquisition);
    return m_WrpRep.setAttr(warpThreads) || acquisitionWaits;
}

bool AlgFmRep::configureComponents() {
    m_WrpRep.configure();
    return m_AcqRep.configure();
}

std::string AlgFmRep::printAttributes() const {
    return "acq:\n" + m_AcqRep.printAttributes() + "\nwarp:\n" + m_WrpRep.printAttributes();
}

bool AlgFmRep::start(std::vector<FmInput> firstInputs) {
    m_WrpRep.queue().start();
    m_Outputs.start();
    m_FmQueue.start();
    for (FmInput& input : firstInputs)
        put(std::move(input));
    if (m_AcqRep.start())
        return true;
    stop();
    return false;
}

void AlgFmRep::stop() {
    ZEL_LOG(STARTUP) << m_Name << ".AlgFmRep stop()";
    m_Outputs.stop();
    m_FmQueue.stop();
    m_AcqRep.stop(); // only now that no thread looks at its lines
}

size_t AlgFmRep::enqueue(FmInput input, Token token) {
    return m_FmQueue.setInput({std::move(input), token, tools::get_clock()});
}

void AlgFmRep::cbFrame(uint64_t start, uint64_t end, int32_t signalLine, uint32_t lps) {
    const FrameInfo frame{static_cast<Line>(start), static_cast<Line>(end), signalLine, lps, true};
    if (const size_t waiting = enqueue(frame, acquisitionToken); waiting > backlogLimit)
        ZEL_LOG(WARNING) << m_Name << ".cbFrame qsize fill=" << waiting;
}

void AlgFmRep::cbFrameLost(uint64_t start, uint64_t end) {
    put(FrameInfo{static_cast<Line>(start), static_cast<Line>(end)}, acquisitionToken);
}

void AlgFmRep::cbError(int16_t) {
    put(FmCmd{FmCmd::AcqError}, acquisitionToken);
}

void AlgFmRep::processInput(const ThreadQueueData<FmInput>& entry) {
    const int64_t begin = tools::get_clock();
    if (const double ms = msSince(entry.time); ms > frameWaitLimitMs && holds_alternative<FrameInfo>(entry.data))
        MATCH_LOG(WARNING) << "FormatMatch::FrameInput dT=" << ms;

    if (!std::exchange(m_InRun, true))
        m_FormatMatch.emplace(
            m_AcqRep,
            [this](FmOutput output, Token token) {
                m_Outputs.setOutput({std::move(output), token, tools::get_clock()});
            },
            [this](const WrpInput& job) { m_WrpRep.queue().setInput(job); }, &m_ProjectionPool);
    m_FormatMatch->process(entry.data, entry.token);

    if (const double ms = msSince(begin); ms > processingLimitMs)
        MATCH_LOG(WARNING) << "FormatMatch::Thread dT=" << ms << " type=" << entry.data.index() + 1;
}

void AlgFmRep::endRun() {
    m_WrpRep.queue().stop();
    m_InRun = false;
}

} // namespace zel::alignment
