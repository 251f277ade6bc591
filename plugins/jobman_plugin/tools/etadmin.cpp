/*
 * Lets a panel edit two texts of a job, the customer and a comment, and keeps them in the job's
 * `JobDscr` table. The process struct holds the texts while they are edited, and both fill-ins
 * read and change them there through handlers made by one function. Loading copies the first row
 * into the process and notes when there is none; the write uses that note to choose between insert
 * and update. The state depends only on whether both texts are filled.
 */
#include "plugins/jobman_plugin/classes.hpp"
#include "plugins/jobman_plugin/frame/edittool.hpp"
#include "plugins/jobman_plugin/tables/job_tables.hpp"

namespace {

using vorn::Str;
namespace Job = tables::JobDscr;

struct etadminproc : edit::editproc {
    struct Values {
        Str Customer;
        Str Comment;
        bool operator==(const Values&) const = default;
    };
    Values current;
    Values saved;
    bool newRecord = true; ///< the job has no row yet
};

/// The job's two free texts, its customer and a comment, in `JobDscr`.
class etadmin : public edit::edittool<etadminproc> {
public:
    etadmin() : edittool("etadmin") {}

private:
    using Values = etadminproc::Values;

    vorn::StrFillin CustomerIf{this, "CustomerIf", textFillin(&Values::Customer, "CustomerIf"), vorn::startsDisabled};
    vorn::StrFillin CommentIf{this, "CommentIf", textFillin(&Values::Comment, "CommentIf"), vorn::startsDisabled};

    /// Any text is taken as it is, the empty one too.
    vorn::StrFillin::Handlers textFillin(Str Values::*field, std::string_view element) {
        // `element` is captured as a view, so the name passed in must outlive the handlers; the
        // string literals given by both fill-ins do.
        return {.onGetValue =
                    [this, field, element](PanelKey key) {
                        const etadminproc* proc = procOf(key);
                        Str text = proc ? proc->current.*field : Str();
                        diagn(".%s_onGetValue() obj=%p val=%s\n", element, static_cast<const void*>(proc), text);
                        return text;
                    },
                .onSetValue =
                    [this, field, element](PanelKey key, const Str& text) {
                        etadminproc* proc = procOf(key);
                        // A key without a process has nowhere to keep the text, so the input is
                        // dropped and no change is reported.
                        if (!proc)
                            return;
                        proc->current.*field = text;
                        (element == "CustomerIf" ? CustomerIf : CommentIf).update(key);
                        user_change(key);
                    }};
    }

    static std::int16_t stateOf(const Values& values) {
        // One empty text is enough for sufficient: a customer "A" with an empty comment is
        // sufficient, and only two filled texts are complete.
        return values.Customer.empty() || values.Comment.empty() ? edit::stateSufficient : edit::stateComplete;
    }

    dbacccont read_qdata(const Str& archive) override {
        diagn(".etadmin_dm_read_qdata() arch=%s\n", archive);
        dbacccont access;
        return tables::queryAll(access, archive, Job::name, Job::columns());
    }

    std::int16_t check_qdata(std::int16_t, const dbacccont& answer) override {
        const Mrcrd& rows = answer.result(0);
        // The query calls a job without a row invalid, whereas `copy_edata` takes the same job as
        // a new record to be filled in.
        if (rows.empty())
            return edit::stateInvalid;
        return stateOf({rows.get(0, Job::Customer), rows.get(0, Job::Comment)});
    }

    Mstr watched() const override { return {Job::name}; }

    dbacccont read_edata(const etadminproc& proc) override {
        diagn(".etadmin_dm_read_edata() tan=%ld arch=%s \n", proc.tan, proc.dbname);
        dbacccont access;
        return tables::queryAll(access, proc.dbname, Job::name, Job::columns());
    }

    void copy_edata(etadminproc& proc, const dbacccont& answer) override {
        const Mrcrd& rows = answer.result(0);
        // Without a row the process keeps the texts it has, and the next write inserts, as an
        // update would find no row to change.
        proc.newRecord = rows.empty();
        if (proc.newRecord)
            return;
        proc.current = {rows.get(0, Job::Customer), rows.get(0, Job::Comment)};
        diagn(".etadmin_dm_copy_edata(Customer=%s Comment=%s)\n", proc.current.Customer, proc.current.Comment);
    }

    std::int16_t calc_state(const etadminproc& proc) const override { return stateOf(proc.current); }

    dbacccont write_edata(etadminproc& proc) override {
        diagn(".etadmin_dm_write_edata() tan=%ld arch=%s\n", proc.tan, proc.dbname);
        Mrcrd row(Job::columns(), 1);
        row.set(0, Job::Customer, proc.current.Customer);
        row.set(0, Job::Comment, proc.current.Comment);
        diagn(proc.newRecord ? ".etadmin_dm_write_edata() insert\n" : ".etadmin_dm_write_edata() update\n");
        dbacccont access;
        return tables::writeSingle(access, proc.dbname, Job::name, row, proc.newRecord);
    }

    // The row exists from now on, so later writes must update it; without this a second save would
    // insert it again.
    void write_edata_ok(etadminproc& proc) override { proc.newRecord = false; }

    std::vector<vorn::PanelElement*> editables() override { return {&CustomerIf, &CommentIf}; }

    void update_elements(PanelKey key) override {
        CustomerIf.update(key);
        CommentIf.update(key);
    }
};

} // namespace

const vorn::ApplClass class_etadmin = vorn::applclass<etadmin>("etadmin");
