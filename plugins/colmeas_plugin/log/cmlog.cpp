/*
 * Appends colour measurement results and alignment summaries to a text log. The state machine
 * registers buffers at the result, field and log ports one after the other and opens for service
 * when the third has accepted. A callback finds its data in the registered member, onResult() and
 * onLog() turn the rows into entries, and addToFile() numbers and writes them. filePath links the
 * steps: while it is empty, the next callback that passes the checks creates the file with its
 * header, and a change of JobDataBase empties it.
 */
#include "ifaces/colmeas_ifc/icmresult.hpp"
#include "ifaces/machine_ifc/imcount.hpp"
#include "ifaces/vistral_ifc/ircrdlisten.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/colmeas_plugin/classes.hpp"
#include "plugins/colmeas_plugin/log/log_lines.hpp"
#include "plugins/colmeas_plugin/tables.hpp"

#include <ctime>
#include <fstream>

namespace {

using colmeas::LogEntry;
using vorn::Mrcrd;
using vorn::Str;

std::tm localNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

/// Writes every colour measurement of a job into a text file: one line per measured field and one per alignment
/// summary, in the columns that `ProtOrder` orders. The operator switches it on and off with `cmLogOnIf`, unless
/// `cmLogOn` keeps it on. A new job starts a new file, with its header.
class cmlog : public vorn::applobjct {
    enum State { stIni, stRscFault, stRscReady, stResRegister, stFieldChgReg, stLogReg, stOperational, stIdle };
    enum Event { evUpdAttr = vorn::firstClassEvent, evResult, evResultRsp, evFieldRsp, evLogRsp };

    Port<imcount::Client> scpMeter{this, "scpMeter", required};
    // results is the buffer registered with this port, so onResult() takes the rows from there
    // rather than from an argument.
    Port<icmresult::Client> scpResult{
        this,
        "scpResult",
        required,
        {.cbRespond = traced(".scpResult_cbRespond %d\n", raise(evResultRsp)), .cbResult = [this] { onResult(); }}};
    // The change callback has nothing to refresh: comment() searches fieldList anew for each
    // result row.
    Port<ircrdlisten::Client> scpFieldChg{this,
                                          "scpFieldChg",
                                          required,
                                          {.cbRespond = traced(".scpFieldChg_cbRespond %d\n", raise(evFieldRsp)),
                                           .cbChg = [this] { diagn(".scpFieldChg_cbChg()\n"); }}};
    Port<icmresult::Client> scpLog{
        this, "scpLog", required, {.cbRespond = traced(".scpLog_cbRespond %d\n", raise(evLogRsp)), .cbResult = [this] {
                                       onLog();
                                   }}};
    // Not available to the operator until enter_stOperational() enables it.
    vorn::Activator cmLogOnIf{
        this, "cmLogOnIf", {.onActivate = on(&cmlog::cmLogOnIf_onActivate)}, vorn::startsDisabled};
    vorn::StrDisplay cmLogOnStrIf{this, "cmLogOnStrIf", {.onGetValue = on(&cmlog::cmLogOnStrIf_onGetValue)}};
    // A change here, not one of JobName, restarts the numbering and the file; see attr_postupd().
    Attr<Str> JobDataBase{this, "JobDataBase"};
    Attr<vorn::Mstr> ProtOrder{this, "ProtOrder", required};
    Attr<Str> LogPath{this, "LogPath", required}; ///< ends with the path separator
    Attr<Str> Trennzeichen{this, "Trennzeichen", required};
    Attr<bool> cmLogOn{this, "cmLogOn", {.init = false}};
    Attr<Str> JobName{this, "JobName", required};
    Attr<bool> FilenameWithDate{this, "FilenameWithDate", {.init = false}};
    Attr<bool> FilenameWithTime{this, "FilenameWithTime", {.init = false}};
    Attr<Str> FileExtension{this, "FileExtension"};
    Attr<bool> TexterkennungOn{this, "TexterkennungOn", {.init = false}};

    icmresult::Result results, alignment;
    Mrcrd fieldList;
    Str filePath; ///< empty until the next write makes the file
    // Counts result and alignment lines together; the header takes no number.
    int32_t lineNumber = 0;
    bool logSwitch = false;

    int cmLogOnIf_onActivate() {
        logSwitch = !logSwitch;
        cmLogOnStrIf.update();
        return 0;
    }
    Str cmLogOnStrIf_onGetValue() {
        const Str state = logSwitch ? "ACTIVE" : "INACTIVE";
        diagn(".cmLogOnStrIf_onGetValue() State: %s\n", state);
        return state;
    }

    // Either source is enough, so with cmLogOn set the operator's switch cannot stop the writing.
    bool active() const { return *cmLogOn || logSwitch; }

    // Built anew from the attributes for the header and for each line, so a changed column order
    // takes effect at the next line, while a header already written stays as it is.
    colmeas::LogFormat format() const { return {*ProtOrder, *Trennzeichen, *TexterkennungOn}; }

    // Called at the first write of a job, not at the job change, so a job without active logging
    // leaves no file. The path is stored before the file is opened and stays set after a failure;
    // addToFile() then tries the same path again instead of the callbacks coming back here.
    void createNewFile() {
        const std::tm now = localNow();
        if (!JobName->empty())
            diagn(".cmlog_replaceBackslash() inJobname: %s outJobname: %s\n", *JobName, colmeas::fileJobName(*JobName));
        filePath = colmeas::logFileName(*LogPath, *JobName, *FilenameWithDate, *FilenameWithTime, *FileExtension, now);
        diagn(".cmlog_createFilePath() Path: %s ACHTUNG: JOBNAME fehlt noch\n", filePath);
        // Append mode keeps the content of an existing file of that name, with this header
        // following it; binary mode leaves the CR LF pairs untouched.
        std::ofstream file(filePath, std::ios::app | std::ios::binary);
        if (!file) {
            diagn(".cmlog_createNewFile can't create File\n");
            return;
        }
        file << colmeas::headerLine(format()) << "\r\n";
        diagn(".cmlog_createNewFile File created\n");
    }

    // Each line ends with CR LF, as the log's readers expect of its files.
    void addToFile(std::vector<LogEntry>& entries) {
        if (filePath.empty()) {
            diagn(".cmlog_AddDataToFile Error no filepath available\n");
            return;
        }
        std::ofstream file(filePath, std::ios::app | std::ios::binary);
        if (!file) {
            diagn(".cmlog_AddDataToFile can't create File\n");
            return;
        }
        for (LogEntry& entry : entries) {
            entry.number = ++lineNumber;
            const Str line = colmeas::entryLine(format(), entry, localNow());
            file << line << "\r\n";
            diagn(".cmlog_AddDataToFile Line: %s added\n", line);
        }
    }

    // Without a reading from the meter the lines carry position 0.
    int32_t position() const { return scpMeter.getPos("").value_or(0); }

    // The first row with this id wins; a row without a FieldId matches nothing, and an unknown
    // field or a missing comment yields an empty text.
    Str comment(const Str& fieldId) const {
        for (size_t row = 0; row < fieldList.size(); ++row)
            if (fieldList.tryGet<Str>(row, "FieldId") == fieldId)
                return fieldList.tryGet<Str>(row, "Comment").value_or("");
        return "";
    }

    void onResult() {
        diagn(".scpResult_cbResult()\n");
        if (!active())
            return diagn(".scpResult_cbResult() Logfile is not activated\n");
        if (results.Kind > icmresult::Kind::Measured)
            return; // a start notice
        if (filePath.empty())
            createNewFile();
        namespace R = tables::ResultsAnaDef;
        const Mrcrd& rows = results.Rows;
        // Read once, so that the lines of one result share one position.
        const int32_t pos = position();
        std::vector<LogEntry> entries;
        for (size_t row = 0; row < rows.size(); ++row) {
            LogEntry e;
            e.position = pos;
            e.refId = rows.get(row, R::RefId);
            e.fieldId = rows.get(row, R::FieldId);
            e.comment = comment(e.fieldId);
            e.method = rows.get(row, R::Method);
            e.actualRgb = rows.get(row, R::Act_RGB);
            e.nominalRgb = rows.get(row, R::Nom_RGB);
            e.L = rows.get(row, R::Act_L);
            e.a = rows.get(row, R::Act_a);
            e.b = rows.get(row, R::Act_b);
            e.tolerance = rows.get(row, R::Tolerance);
            e.dE = rows.get(row, R::dE);
            entries.push_back(e);
        }
        addToFile(entries);
    }

    // Runs like onResult() but without a test of the kind, and fills the alignment values instead
    // of the colours.
    void onLog() {
        diagn(".scpLog_cbResult()\n");
        if (!active())
            return diagn(".scpLog_cbResult() Logfile is not activated\n");
        if (filePath.empty())
            createNewFile();
        diagn(".cmlog_handleLogResult \n");
        diagn(".cmlog_copyLogStorage \n");
        namespace L = tables::LogData;
        const Mrcrd& rows = alignment.Rows;
        const int32_t pos = position();
        std::vector<LogEntry> entries;
        for (size_t row = 0; row < rows.size(); ++row) {
            LogEntry e{.alignment = true};
            e.position = pos;
            e.refId = rows.get(row, L::RefId);
            diagn(".cmlog_copyLogStorage RefId: %s\n", e.refId);
            e.badGrabs = rows.get(row, L::QualityCnt);
            e.quality = rows.get(row, L::Quality);
            e.offset = rows.get(row, L::CorRange);
            entries.push_back(e);
        }
        addToFile(entries);
    }

    void attr_postupd() override {
        diagn(".__cmlog_attr_postupd \n");
        // Clearing the path is enough to switch files: the next callback that writes finds it
        // empty and creates a file, whose lines count from 1 again.
        if (JobDataBase.changed()) {
            lineNumber = 0;
            filePath.clear();
        }
        rsc_change();
    }

    // A registration that the port refuses at once is a negative answer.
    void enter_stResRegister() {
        // On an immediate refusal the event that the port's answer would have raised is raised
        // here; without it the machine would be left waiting for an answer. resultRefused() then
        // decides where it goes.
        if (scpResult.register_(&results) < 0) {
            diagn(".cmlog_enter_stResRegister Error scpResult -1\n");
            fsm_event(evResultRsp);
        }
    }
    void enter_stFieldChgReg() {
        if (scpFieldChg.register_(&fieldList) < 0) {
            diagn(".cmlog_enter_stFieldChgReg Error scpResult -1\n");
            fsm_event(evFieldRsp);
        }
    }
    void enter_stLogReg() {
        if (scpLog.register_(&alignment) < 0) {
            diagn(".cmlog_enter_stLogReg Error scpResult -1\n");
            fsm_event(evLogRsp);
        }
    }
    // A good status alone is not enough: the port must also be open.
    bool resultRefused() const { return scpResult.retval() < 0 || !scpResult.isopen(); }
    bool fieldRefused() const { return scpFieldChg.retval() < 0 || !scpFieldChg.isopen(); }
    bool logRefused() const { return scpLog.retval() < 0 || !scpLog.isopen(); }

    void enter_stRscReady() { diagn(".cmlog_enter_stRscReady\n"); }
    void leave_stRscReady() { diagn(".cmlog_leave_stRscReady\n"); }
    // The switch becomes usable now that the three registrations have been accepted.
    void enter_stOperational() {
        svrp_open();
        cmLogOnIf.enable(true);
    }
    // The connections are given up together, because a resource change leads back to
    // stResRegister, where the three registrations are made again.
    void leave_stOperational() {
        scpMeter.abort();
        scpResult.abort();
        scpFieldChg.abort();
        scpLog.abort();
        svrp_close();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = cmlog;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stResRegister, .entry = &T::enter_stRscReady, .exit = &T::leave_stRscReady}), rowsOf<S>({
            {stResRegister, stRscReady,    leaf,                   &T::enter_stResRegister},
            {stFieldChgReg, stRscReady,    leaf,                   &T::enter_stFieldChgReg},
            {stLogReg,      stRscReady,    leaf,                   &T::enter_stLogReg},
            {stOperational, stRscReady,    initial(stIdle),        &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,                   &T::run,                 &T::halt},
        }));
        // Rows with the same state and event depend on their order: the guarded one stands first,
        // so a refusal goes to stRscFault and the unguarded row below means success. The
        // registrations run strictly in turn, result, field, log, and evRscChange in stOperational
        // repeats the chain.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stRscFault,    evRscChange, stRscReady,    when(&T::rsc_check)},
            {stRscReady,    evUpdAttr,   stRscReady},
            {stResRegister, evResultRsp, stRscFault,    when(&T::resultRefused)},
            {stResRegister, evResultRsp, stFieldChgReg},
            {stFieldChgReg, evFieldRsp,  stRscFault,    when(&T::fieldRefused)},
            {stFieldChgReg, evFieldRsp,  stLogReg},
            {stLogReg,      evLogRsp,    stRscFault,    when(&T::logRefused)},
            {stLogReg,      evLogRsp,    stOperational},
            {stOperational, evRscChange, stResRegister},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_cmlog = vorn::applclass<cmlog>("cmlog");
