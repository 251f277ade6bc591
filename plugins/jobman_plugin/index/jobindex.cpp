/*
 * Keeps the job slots in memory, answers the panels' queries from them and builds the database
 * accesses that load and change them. set_arch supplies the names that the accesses use; the
 * answer to table_read goes to create_jobs, which fills jobs_, the owner of the slots, and order_,
 * the same slots as last sorted. Selections and editors live in the slots, per session. The write
 * and erase methods only build an access and leave memory alone; the refresh methods make the
 * matching change in memory.
 */
#include "plugins/jobman_plugin/index/jobindex.hpp"

#include "ifaces/dataman_ifc/idatabase.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "platform/vorn/sections/parser.hpp"
#include "plugins/jobman_plugin/tables/machine_tables.hpp"

#include <fmt/core.h>

#include <iostream>

namespace jobs {

namespace {

using vorn::Field;
using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;

constexpr Field<Str> JobName{"JobName"};
constexpr Field<Str> Path{"Path"};
constexpr Field<Str> ArchName{"ArchName"};
constexpr Field<Str> State{"State"};
constexpr Field<bool> Modified{"Modified"};
constexpr Field<Str> UUID{"UUID"};
constexpr Field<Str> JobArchiv{"JobArchiv"};
constexpr Field<Str> JobState{"JobState"};

constexpr const char* LocalJobs = "LocalJobs";
constexpr const char* ProdJob = "ProdJob";
constexpr const char* templateName = "job0";

vorn::Rcrddscr localJobs() {
    return {JobName, Path, ArchName, State, Modified};
}
vorn::Rcrddscr prodJob() {
    return {ArchName, UUID};
}

} // namespace

// Pads a one-digit archive so that text order follows the number: "job7" becomes "job07" and sorts
// before "job12", which is returned as it is. Only the length is tested.
Str sortKey(const Str& archive) {
    const Str pattern = templateName;
    return archive.size() == pattern.size() ? pattern + archive[3] : archive;
}

// Builds one line for the field and one for each archive: job1 and job2 give
// "[]\nArchName\njob1\njob2". Values are escaped because a line break separates them.
Str archiveSelection(const Mstr& archives) {
    Str selection = "[]\nArchName";
    for (const Str& archive : archives)
        selection += "\n" + vorn::escapeField(archive);
    return selection;
}

jobindex::jobindex(Printer print) : print_(std::move(print)) {
    // With a fallback in place, the other methods can call print_ without testing it.
    if (!print_)
        print_ = [](const Str& line) { std::cout << line; };
}

void jobindex::set_arch(Str jobmanArch, Str defaultJob, Str sysArch) {
    jobmanArch_ = std::move(jobmanArch);
    defaultJob_ = std::move(defaultJob);
    sysArch_ = std::move(sysArch);
}

// The order of the two queries is fixed: create_jobs takes result 0 as the jobs and result 1 as
// the production job.
dbacccont jobindex::table_read() const {
    dbacccont access;
    access.query({jobmanArch_, LocalJobs}, idatabase::AllRows, localJobs())
        .query({jobmanArch_, ProdJob}, idatabase::AllRows, prodJob());
    return access;
}

bool jobindex::create_jobs(const dbacccont& answer) {
    // An incomplete answer is refused before anything is cleared, so the old index stays.
    if (answer.querycount() < 2)
        return false;
    // Both lists go together, since order_ points into the slots that jobs_ owns. Pointers from
    // find or selected end here too, as do all selections and editors.
    jobs_.clear();
    order_.clear();
    for (auto row : answer.result(0)) {
        auto job = std::make_unique<jobdscr>();
        job->JobName = row[JobName];
        job->ArchName = row[ArchName];
        job->Id = sortKey(job->ArchName);
        job->State = row[State];
        job->Path = row[Path];
        job->Modified = row[Modified];
        order_.push_back(job.get());
        jobs_.push_back(std::move(job));
    }
    production_.clear();
    const Mrcrd& prod = answer.result(1);
    // Only a single row counts. The default job stands for no production job, a rule that refresh
    // repeats.
    if (prod.size() == 1 && prod.get(0, ArchName) != defaultJob_)
        production_ = prod.get(0, ArchName);
    return true;
}

// When opening fails there is no collator: compare then finds all keys equal, and kept lets every
// named job through. The current order stays until the next sortlist.
Collator::Opened jobindex::set_locale(const Str& locale) {
    collator_.reset();
    auto [collator, opened] = Collator::open(locale);
    collator_ = std::move(collator);
    return opened;
}

int jobindex::compare(const std::optional<std::u16string>& a, const std::optional<std::u16string>& b) const {
    return collator_ && a && b ? collator_->compare(*a, *b) : 0;
}

// Decides whether the list shows a job. When the search cannot be carried out, a named job is kept
// rather than hidden.
bool jobindex::kept(const jobdscr& job, Filter filter, const std::optional<std::u16string>& text) const {
    if (filter == Filter::Off)
        return true;
    // An empty search text asks for the unnamed slots; any other search leaves them out.
    if (text && text->empty())
        return job.JobName.empty();
    if (job.JobName.empty())
        return false;
    if (!collator_ || !text)
        return true;
    const std::optional<std::u16string> name = utf16(job.JobName);
    const std::optional<int> found = name ? findFolded(*name, *text) : std::nullopt;
    if (!found) {
        print_("error in jobindex_strfind\n");
        return true;
    }
    return filter == Filter::Start ? *found == 0 : *found != -1;
}

// Sorts all slots, whatever the filter, and stores the result in order_; the filter only thins the
// returned archives. The next sort starts from this order, so jobs that compare equal keep their
// earlier sequence.
Mstr jobindex::sortlist(Filter filter, bool descending, bool byName, const Str& text) {
    // Each name is converted once per sort; its key travels with it.
    struct Entry {
        jobdscr* job;
        bool empty;
        std::optional<std::u16string> key;
    };
    std::vector<Entry> entries;
    entries.reserve(order_.size());
    for (jobdscr* job : order_) {
        const Str& key = byName ? job->JobName : job->Id;
        std::optional<std::u16string> converted = utf16(key);
        if (!converted)
            print_(fmt::format("error in jobindex_strcmp\nl1_in={} l1_out=0 l2_in=0 l2_out=0\n", key.size() + 1));
        entries.push_back({job, key.empty(), std::move(converted)});
    }
    /// Whether the pair (left, right) is out of order. An empty name goes last in both directions; an empty archive
    /// key is less than any other.
    const auto outOfOrder = [&](const Entry& left, const Entry& right) {
        // The empty cases are settled before the collator is asked. By name they ignore the
        // direction; by archive key an empty one comes first ascending and last descending.
        if (byName) {
            if (right.empty)
                return false;
            if (left.empty)
                return true;
        } else if (left.empty || right.empty) {
            return descending ? left.empty && !right.empty : right.empty && !left.empty;
        }
        const int order = compare(left.key, right.key);
        return descending ? order < 0 : order > 0;
    };
    const std::size_t n = entries.size();
    // Passes run alternately up and down until one swaps nothing. Only neighbours strictly out of
    // order are swapped, so equal ones stay put and each swap settles one pair, which guarantees
    // an end even where unconverted keys compare as 0.
    for (bool forward = true, swapped = n > 1; swapped; forward = !forward) {
        swapped = false;
        for (std::size_t step = 0; step + 1 < n; ++step) {
            // With five entries a backward pass takes i from 3 down to 0, so i + 1 stays within
            // the list.
            const std::size_t i = forward ? step : n - 2 - step;
            if (outOfOrder(entries[i], entries[i + 1])) {
                std::swap(entries[i], entries[i + 1]);
                swapped = true;
            }
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        order_[i] = entries[i].job;

    const std::optional<std::u16string> pattern = utf16(text);
    Mstr kept;
    for (const jobdscr* job : order_)
        if (this->kept(*job, filter, pattern))
            kept.push_back(job->ArchName);
    return kept;
}

// Rows follow the order of jobs_, not that of the items, and an item without a slot gets no row.
void jobindex::value_query(Session session, const Mstr& items, Mrcrd& rows) const {
    for (const auto& job : jobs_) {
        if (std::ranges::find(items, job->ArchName) == items.end())
            continue;
        // A missing name outranks production, and production outranks the stored state. The busy
        // mark is added only when a session other than the asking one edits the job.
        Str state = job->JobName.empty() ? Str(JobEmpty) : job->ArchName == production_ ? Str(JobProd) : job->State;
        if (job->editor && *job->editor != session)
            state += Busy;
        rows.append().set(vorn::ItemName, job->ArchName).set(JobName, job->JobName).set(JobState, state);
    }
}

void jobindex::state_query(Session session, const Mstr& items, Mrcrd& rows) const {
    for (const auto& job : jobs_)
        if (std::ranges::find(items, job->ArchName) != items.end())
            rows.append()
                .set(vorn::ItemName, job->ArchName)
                .set(vorn::ItemState, static_cast<std::int16_t>(job->selectedBy.contains(session)));
}

// Toggles a job for the session and returns the archives whose display changes. A session holding
// job1 that picks job2 gets both back; picking job1 again releases it and returns job1 alone.
Mstr jobindex::select(Session session, const Str& archive) {
    jobdscr* job = find(archive);
    if (!job)
        return {};
    if (job->selectedBy.erase(session))
        return {archive};
    const std::vector<jobdscr*> held = selected(session);
    Mstr changed;
    if (!held.empty()) {
        // The held job is released before the new one is tested, so a job that is not selectable
        // still ends the earlier selection.
        held.front()->selectedBy.erase(session);
        changed.push_back(held.front()->ArchName);
    }
    if (selectable(*job)) {
        job->selectedBy.insert(session);
        changed.push_back(archive);
    }
    return changed;
}

Mstr jobindex::select_all(Session session, bool on) {
    Mstr changed;
    for (const auto& job : jobs_) {
        const bool holds = job->selectedBy.contains(session);
        if (on && !holds) {
            if (selectable(*job))
                job->selectedBy.insert(session);
            // Reported even when selectable refused the job, so the result can name jobs that
            // stayed unselected.
            changed.push_back(job->ArchName);
        } else if (!on && holds) {
            job->selectedBy.erase(session);
            changed.push_back(job->ArchName);
        }
    }
    return changed;
}

// Clears both traces of a session; an editor left behind would keep the job marked busy for the
// others.
void jobindex::forget(Session session) {
    for (const auto& job : jobs_) {
        job->selectedBy.erase(session);
        if (job->editor == session)
            job->editor.reset();
    }
}

// The slot stays owned by the index, and the pointer holds until the next successful create_jobs.
// Null when no slot has this archive.
jobdscr* jobindex::find(const Str& archive) {
    const auto found = std::ranges::find(jobs_, archive, [](const auto& job) { return job->ArchName; });
    return found == jobs_.end() ? nullptr : found->get();
}

const jobdscr* jobindex::find(const Str& archive) const {
    // The cast is sound because the other overload changes nothing, and the result becomes const
    // again on return.
    return const_cast<jobindex*>(this)->find(archive);
}

std::vector<jobdscr*> jobindex::selected(Session session) {
    std::vector<jobdscr*> held;
    for (const auto& job : jobs_)
        if (job->selectedBy.contains(session))
            held.push_back(job.get());
    return held;
}

Mstr jobindex::archives() const {
    Mstr names;
    for (const auto& job : jobs_)
        names.push_back(job->ArchName);
    return names;
}

// The archive serves as the key that selects the row; the UUID is not part of this table and goes
// through write_prod.
dbacccont jobindex::write(const jobrecord& job) const {
    Mrcrd row(localJobs(), 1);
    row[0]
        .set(JobName, job.JobName)
        .set(ArchName, job.ArchName)
        .set(Path, job.Path)
        .set(State, job.State)
        .set(Modified, job.Modified);
    dbacccont access;
    access.update({jobmanArch_, LocalJobs}, archiveSelection({job.ArchName}), row);
    return access;
}

dbacccont jobindex::write_prod(const jobrecord& job) const {
    Mrcrd global(vorn::Rcrddscr{JobArchiv}, 1);
    global.set(0, JobArchiv, job.ArchName);
    Mrcrd prod(prodJob(), 1);
    prod[0].set(ArchName, job.ArchName).set(UUID, job.UUID);
    dbacccont access;
    // The old rows are erased before the insert, so that the table holds the single row that
    // create_jobs expects.
    access.update({sysArch_, tables::SysGlobal::name}, idatabase::AllRows, global)
        .erase({jobmanArch_, ProdJob}, idatabase::AllRows)
        .insert({jobmanArch_, ProdJob}, prod);
    return access;
}

dbacccont jobindex::erase(const Mstr& archives) const {
    // ArchName is left out of the row, so the slot keeps its key and can be filled again.
    Mrcrd empty(vorn::Rcrddscr{JobName, Path, State, Modified}, 1);
    dbacccont access;
    access.update({jobmanArch_, LocalJobs}, archiveSelection(archives), empty);
    return access;
}

void jobindex::refresh(const jobrecord& job) {
    production_ = job.ArchName == defaultJob_ ? Str() : job.ArchName;
}

// Empties the slots in memory as erase does in the table. ArchName and Id remain, so the slots can
// still be found and sorted; unknown archives are skipped.
void jobindex::refresh_erase(const Mstr& archives) {
    for (const Str& archive : archives)
        if (jobdscr* job = find(archive)) {
            job->JobName.clear();
            job->State.clear();
            job->Path.clear();
            job->Modified = false;
        }
}

// Names are compared exactly, with case. `except` lets a job keep its own name; null exempts none.
bool jobindex::jobname_used(const Str& name, const jobdscr* except) const {
    return std::ranges::any_of(jobs_, [&](const auto& job) { return job.get() != except && job->JobName == name; });
}

} // namespace jobs
