/*
 * Counts formats as learning, good, warning or error and shows the sums in metres and per cent.
 * takeStrategy() sets the mode; each result first updates the open defects, then countFormat()
 * adds the format to at most one count, and figuresOf() derives the figures that the displays
 * read. Defects found open by the start-up query leave a backlog, which the next result converts
 * to counts once.
 */
#include "platform/vorn/objects/objctreg.hpp"
#include "plugins/zel_plugin/classes.hpp"
#include "plugins/zel_plugin/results/descriptors.hpp"
#include "plugins/zel_plugin/results/result_consumer.hpp"
#include "plugins/zel_plugin/traced_display.hpp"

namespace {

using vorn::Mrcrd;
using vorn::Str;

/// Numbers of formats.
struct Counts {
    int64_t learning = 0;
    int64_t good = 0;
    int64_t warning = 0;
    int64_t error = 0;
};

/// Lengths in metres, shares in per cent.
struct Figures {
    int64_t inactive = 0;
    int64_t learning = 0;
    int64_t good = 0;
    int64_t warning = 0;
    int64_t error = 0;
    int64_t goodShare = 0;
    int64_t warningShare = 0;
    int64_t errorShare = 0;
};

/// Rounded, but never to nothing.
int64_t metres(int64_t formats, double formatHeight) {
    // One format of 300 mm is 0.3 m, which would round to 0 and is raised to 1; no formats, or a
    // negative rest, give 0.
    const double length = double(formats) * formatHeight / 1000;
    return length > 0 ? std::max(1, vorn::roundHalfUp(length)) : 0;
}

/// Whatever was not counted up to `format` was inactive.
Figures figuresOf(const Counts& counts, int32_t format, double formatHeight) {
    if (format == 0)
        return {};
    const int64_t inspected = counts.good + counts.warning + counts.error;
    // With format 100 and counts of 10 learning, 60 good, 20 warning and 5 error, 5 formats are
    // left over as inactive.
    Figures figures{.inactive = metres(format - counts.learning - inspected, formatHeight),
                    .learning = metres(counts.learning, formatHeight),
                    .good = metres(counts.good, formatHeight),
                    .warning = metres(counts.warning, formatHeight),
                    .error = metres(counts.error, formatHeight)};
    if (inspected > 0) {
        // The divisions cut off fractions, and good takes the rest so that the three add up to
        // 100: 20 and 5 of 85 give 23 and 5, which leaves 72 for good.
        figures.warningShare = counts.warning * 100 / inspected;
        figures.errorShare = counts.error * 100 / inspected;
        figures.goodShare = 100 - figures.warningShare - figures.errorShare;
    }
    return figures;
}

/// The statistics of the current job: how much web was inactive, learning, good, with warnings and with errors.
class zelinspstat : public ResultConsumer {
    enum class Mode { inactive, learning, inspecting };

    /// The formats at which the oldest warning and the oldest error began that were open at start-up.
    struct Backlog {
        int64_t warningSince = std::numeric_limits<int32_t>::max();
        int64_t errorSince = std::numeric_limits<int32_t>::max();
    };

    Attr<double> ErrLevel{this, "ErrLevel", {.min = -999999, .max = 999999}};
    std::array<vorn::StrDisplay, 8> displays{
        display("InActiveAbsDspIf", &Figures::inactive), display("LearningAbsDspIf", &Figures::learning),
        display("GoodAbsDspIf", &Figures::good),         display("GoodPercDspIf", &Figures::goodShare),
        display("WarnAbsDspIf", &Figures::warning),      display("WarnPercDspIf", &Figures::warningShare),
        display("ErrAbsDspIf", &Figures::error),         display("ErrPercDspIf", &Figures::errorShare)};

    Mode mode = Mode::inactive;
    std::optional<Backlog> backlog;
    Counts counts;
    Figures figures;
    vorn::objctreg<Str, zeldefectdscr> openDefects;

    vorn::StrDisplay display(const Str& name, int64_t Figures::*figure) {
        return tracedDisplay(this, name, [this, figure] { return std::to_string(figures.*figure); });
    }

    void begin(Mrcrd::ConstRow defect, int32_t format) {
        openDefects.create(defect[izelresult::Defect::Id], 0, sightingOf(defect, format));
    }

    // False for an id that is not open; querydefect() then begins the defect, while a result's
    // update for it is dropped.
    bool update(Mrcrd::ConstRow defect, int32_t format) {
        zeldefectdscr* known = openDefects.find(defect[izelresult::Defect::Id]);
        if (known)
            known->update(sightingOf(defect, format));
        return known != nullptr;
    }

    // A defect listed in several rows is begun by the first and updated by the later ones, so
    // `first` keeps the format of the first row.
    void querydefect(const Mrcrd& open) override {
        for (const auto row : open)
            for (const auto defect : row[izelresult::QueryRes::Defect])
                if (!update(defect, row[izelresult::QueryRes::Format]))
                    begin(defect, row[izelresult::QueryRes::Format]);

        backlog.emplace();
        for (const auto& [id, defect] : openDefects) {
            int64_t& since = defect.peak() <= *ErrLevel ? backlog->warningSince : backlog->errorSince;
            since = std::min<int64_t>(since, defect.first.format);
        }
    }

    void scpResult_cbResult(const izelresult::Result& result) override {
        for (const auto defect : result.DefectBeg)
            begin(defect, result.Format);
        for (const auto defect : result.DefectUpd)
            update(defect, result.Format);
        // Ends are taken out before the format is counted, so the format in which the last open
        // defect ends can already count as good.
        for (const Str& id : result.DefectEnd)
            openDefects.destroy(id);

        // The length of the backlog depends on the current format, so it has to wait for a result;
        // the exchange empties it, so that it is counted only once.
        if (backlog)
            countBacklog(*std::exchange(backlog, std::nullopt), result.Format);
        countFormat();
        diagn(".zelinspstat_formatcheck format=%d learning=%d good=%d warning=%d error=%d\n", result.Format,
              counts.learning, counts.good, counts.warning, counts.error);
        figures = figuresOf(counts, result.Format, formatSize().y);
        for (vorn::StrDisplay& display : displays)
            display.update();
    }

    // An error outranks a warning, so the warning stretch stops where the error begins: with
    // warningSince 80, errorSince 90 and format 100, error becomes 9 and warning 10. The current
    // format itself is left to countFormat().
    void countBacklog(const Backlog& open, int64_t format) {
        if (open.errorSince < format)
            counts.error = format - 1 - open.errorSince;
        if (open.warningSince < std::min(open.errorSince, format))
            counts.warning = std::min(open.errorSince, format - 1) - open.warningSince;
    }

    void countFormat() {
        if (mode == Mode::learning)
            ++counts.learning;
        if (mode != Mode::inspecting)
            return;

        double peak = 0;
        for (const auto& [id, defect] : openDefects)
            peak = std::max(peak, defect.peak());
        // Open defects with no peak above 0 add to no count, so the format shows up as inactive. A
        // peak equal to ErrLevel is still a warning, as in querydefect().
        if (openDefects.empty())
            ++counts.good;
        else if (peak > 0)
            ++(peak <= *ErrLevel ? counts.warning : counts.error);
    }

    // One inspecting strategy is enough, whatever the others do; learning comes next, and an empty
    // list means inactive.
    void takeStrategy(const std::vector<int16_t>& states) override {
        if (std::ranges::count(states, izelresult::StrategyState::Inspecting) > 0)
            mode = Mode::inspecting;
        else if (std::ranges::count(states, izelresult::StrategyState::Learning) > 0)
            mode = Mode::learning;
        else
            mode = Mode::inactive;
    }

    void startShowing() override { enableDisplays(true); }

    void stopShowing() override {
        backlog.reset();
        counts = {};
        figures = {};
        openDefects.clear();
        enableDisplays(false);
    }

    void enableDisplays(bool on) {
        for (vorn::StrDisplay& display : displays) {
            display.enable(on);
            display.update();
        }
    }
};

} // namespace

const vorn::ApplClass class_zelinspstat = vorn::applclass<zelinspstat>("zelinspstat");
