// The job manager's list of job slots: the rows of `LocalJobs`, one descriptor each, and the job in production
// (`ProdJob`). It serves every session's list, sorting it by the collator of a locale and filtering it by case-folded
// names; it keeps which session has selected which jobs; and it makes the accesses that write a job's row, erase jobs
// and change the production job, which the job manager sends to the data manager.
//
//     jobindex index;
//     index.set_arch("Jobman", "DefJob", "System");
//     scpData.access(0, &(read = index.table_read()));
//     ...
//     index.create_jobs(read);                                           // on the answer
//     index.set_locale("de_DE");
//     const Mstr order = *index.sortlist(Filter::Off, true, true, "");
#pragma once

#include "ifaces/dataman_ifc/dbacc.hpp"
#include "plugins/jobman_plugin/index/collation.hpp"
#include "plugins/jobman_plugin/index/jobdscr.hpp"

#include <functional>

namespace jobs {

enum class Filter { Off = 0, Start = 1, Text = 2 };

inline constexpr const char* JobEmpty = "JobEmpty";
inline constexpr const char* JobProd = "JobProd";
inline constexpr const char* Busy = "Busy";

/// "job7" sorts as "job07", after "job10" no longer.
vorn::Str sortKey(const vorn::Str& archive);

/// The selection of the rows of these archives in a table keyed by `ArchName`.
vorn::Str archiveSelection(const vorn::Mstr& archives);

class jobindex {
public:
    /// Takes the lines that a collator's trouble prints; standard output by default.
    using Printer = std::function<void(const vorn::Str&)>;

    explicit jobindex(Printer print = {});

    void set_arch(vorn::Str jobmanArch, vorn::Str defaultJob, vorn::Str sysArch);
    /// The one access that reads `LocalJobs` and `ProdJob`, outside any transaction.
    dbacccont table_read() const;
    /// From the answer to that access; false when it has not the rows of both.
    bool create_jobs(const dbacccont& answer);
    /// A new collator. Failed: none, and the list keeps its order.
    Collator::Opened set_locale(const vorn::Str& locale);

    /// The archives in list order, kept for the next call, and filtered by `JobName`.
    vorn::Mstr sortlist(Filter filter, bool descending, bool byName, const vorn::Str& text);

    /// Rows {ItemName, JobName, JobState} of the named jobs that exist, as `session` sees them.
    void value_query(Session session, const vorn::Mstr& items, vorn::Mrcrd& rows) const;
    /// Rows {ItemName, ItemState}: 1 where `session` has selected the job.
    void state_query(Session session, const vorn::Mstr& items, vorn::Mrcrd& rows) const;

    /// A click on a job in the session's list; the names whose state changed.
    vorn::Mstr select(Session session, const vorn::Str& archive);
    vorn::Mstr select_all(Session session, bool on);
    /// Releases every job that the session holds, as its end does.
    void forget(Session session);

    /// The job in production, or none; its archive name may name no slot.
    const vorn::Str& production() const { return production_; }
    jobdscr* productionJob() { return find(production_); }
    bool inProduction() const { return !production_.empty(); }

    jobdscr* find(const vorn::Str& archive);
    const jobdscr* find(const vorn::Str& archive) const;
    /// The session's selected jobs, in list order of the table.
    std::vector<jobdscr*> selected(Session session);
    /// The archives in the order of `LocalJobs`.
    vorn::Mstr archives() const;

    /// The write of one job's row of `LocalJobs`.
    dbacccont write(const jobrecord& job) const;
    /// The writes that make `job` the production job: `SysGlobal.JobArchiv`, and `ProdJob` anew.
    dbacccont write_prod(const jobrecord& job) const;
    /// The write that empties the jobs of these slots.
    dbacccont erase(const vorn::Mstr& archives) const;

    /// After the production job was stored; the default job means none.
    void refresh(const jobrecord& job);
    /// After the erasure was stored.
    void refresh_erase(const vorn::Mstr& archives);
    bool jobname_used(const vorn::Str& name, const jobdscr* except) const;

private:
    bool selectable(const jobdscr& job) const { return job.ArchName != production_ && !job.editor; }
    /// -1, 0, 1 by the collator, or 0 without one or for a text that is not UTF-8.
    int compare(const std::optional<std::u16string>& a, const std::optional<std::u16string>& b) const;
    bool kept(const jobdscr& job, Filter filter, const std::optional<std::u16string>& text) const;

    Printer print_;
    vorn::Str jobmanArch_;
    vorn::Str defaultJob_;
    vorn::Str sysArch_;
    std::vector<std::unique_ptr<jobdscr>> jobs_; ///< in the order of `LocalJobs`
    std::vector<jobdscr*> order_;                ///< the list order, which each sort starts from
    vorn::Str production_;
    std::unique_ptr<Collator> collator_;
};

} // namespace jobs
