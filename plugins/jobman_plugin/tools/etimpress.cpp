/*
 * Edits how impressions are placed on the format: counts, offsets, bounds, width, automatic type
 * and timer. At the start get_edata loads format and stored values into the session, fills in a
 * default type, computes the state and then answers the start. The number fields read and write
 * the session's current values through small accessors, and their limits are worked out from the
 * session or the attributes whenever they are asked for. A write sends all current values as a
 * single row, inserted or updated according to `newRecord`. A change of the product's format takes
 * a separate, shorter path that refreshes only the limits.
 */
#include "plugins/jobman_plugin/classes.hpp"
#include "plugins/jobman_plugin/frame/catalogue.hpp"
#include "plugins/jobman_plugin/frame/choice_list.hpp"
#include "plugins/jobman_plugin/frame/number_fillin.hpp"
#include "plugins/jobman_plugin/frame/onoff_switch.hpp"
#include "plugins/jobman_plugin/tables/job_tables.hpp"

namespace {

using edit::Range;
using vorn::Str;
namespace Impress = tables::PrintImpress;
namespace Product = tables::ProductDscr;

inline constexpr vorn::Field<Str> AutoTypId{"AutoTypId"};

// State of one session. The initial values matter: for a job without a row they stay in `current`
// and are what the first write stores.
struct etimpressproc : edit::editproc {
    // The order of the members is relied upon by valuesOf, which fills them by position.
    struct Values {
        Str AutoTyp;
        std::int32_t NumX = 1;
        std::int32_t NumY = 1;
        double OffsetX = 0;
        double OffsetY = 0;
        double BoundLeft = 0;
        double BoundRight = 0;
        double ChaWidth = 0;
        std::int32_t AutoTimer = 5000; ///< ms
        bool operator==(const Values&) const = default;
    };
    Values current;
    Values saved;
    // Chooses between insert and update in write_edata. It is false once a row has been found or a
    // write has been confirmed.
    bool newRecord = true;
    // Holds both names because a selection changes the state of two items: the old one goes off
    // and the new one comes on.
    vorn::Mstr selChange; ///< the automatic type before and after the last selection
    Str itemList;
    Str selText; ///< the automatic type shown as selected
    // With no product row these stay at 1, so the offsets are limited to 0..1 and the halved
    // limits to 0..0.5.
    double formatWidth = 1;
    double formatLength = 1;
};

/// How the impressions lie on the format, in `PrintImpress`; the format of `ProductDscr` bounds the offsets, the
/// bounds and the width, and is followed when another tool changes it. Every start writes the row, with the defaults
/// where the job has none; every accepted entry writes it again.
class etimpress : public edit::edittool<etimpressproc> {
public:
    etimpress() : edittool("etimpress") {}

private:
    using Proc = etimpressproc;
    using Spec = edit::NumberFillin<Proc>::Spec;

    // Used in get_edata only when the session has no automatic type; if it is empty too, the state
    // stays below complete.
    Attr<Str> DefaultAuto{this, "DefaultAuto"};
    Attr<Mrcrd> AutoTypList{this, "AutoTypList", {.columns = {AutoTypId}}};
    // A point serves as a pair of limits here: x is the lower and y the upper one, so the initial
    // range is 1 to 99.
    Attr<vorn::Lpnt> NumXRange{this, "NumXRange", {.init = {1, 99}}};
    Attr<vorn::Lpnt> NumYRange{this, "NumYRange", {.init = {1, 99}}};
    // Compared with the seconds entered, before the conversion to ms; the upper limit of 99 is
    // thus stored as 99000.
    Attr<vorn::Lpnt> AutoTimeRange{this, "AutoTimeRange", {.init = {0, 99}}}; ///< s

    static Range rangeOf(const vorn::Lpnt& limits) { return {double(limits.x), double(limits.y)}; }

    // Builds the accessors of one number field from a pointer to its member. The type is deduced,
    // so integer counts and floating-point lengths share this code; both pass through double on
    // their way to and from the field.
    template <class T>
    static Spec field(T Proc::Values::*member, std::function<std::optional<Range>(const Proc*)> range,
                      edit::Reading reading = edit::Reading::decimal) {
        return {
            .reading = reading,
            .range = std::move(range),
            .shown = [member](const Proc& proc) { return double(proc.current.*member); },
            .store = [member](Proc& proc, double value) { return edit::storeExactly(proc.current.*member, value); }};
    }
    /// Bounded by the session's format; no range without a session.
    static std::function<std::optional<Range>(const Proc*)> ofFormat(double Proc::*dimension, double share) {
        // Captures which dimension to use, not its value, so a format that arrives later through
        // copy_udata applies at the next query. With a width of 700 and a share of 0.5 the range
        // is 0 to 350.
        return [dimension, share](const Proc* proc) -> std::optional<Range> {
            if (!proc)
                return std::nullopt;
            return Range{0, share * (proc->*dimension)};
        };
    }

    // The counts depend on attributes and not on the format, so their range exists even without a
    // session.
    edit::NumberFillin<Proc> NumXIf{
        this, "NumXIf",
        field(
            &Proc::Values::NumX, [this](const Proc*) { return rangeOf(NumXRange); }, edit::Reading::integer)};
    edit::NumberFillin<Proc> NumYIf{
        this, "NumYIf",
        field(
            &Proc::Values::NumY, [this](const Proc*) { return rangeOf(NumYRange); }, edit::Reading::integer)};
    edit::NumberFillin<Proc> OffsetXIf{this, "OffsetXIf",
                                       field(&Proc::Values::OffsetX, ofFormat(&Proc::formatWidth, 1))};
    edit::NumberFillin<Proc> OffsetYIf{this, "OffsetYIf",
                                       field(&Proc::Values::OffsetY, ofFormat(&Proc::formatLength, 1))};
    // Each bound may take up to half the width, so two bounds entered under the same format cannot
    // overlap: at a width of 800 each ends at 400.
    edit::NumberFillin<Proc> BoundLeftIf{this, "BoundLeftIf",
                                         field(&Proc::Values::BoundLeft, ofFormat(&Proc::formatWidth, 0.5))};
    edit::NumberFillin<Proc> BoundRightIf{this, "BoundRightIf",
                                          field(&Proc::Values::BoundRight, ofFormat(&Proc::formatWidth, 0.5))};
    // Limited by half the format's length, whereas the two bounds above go by its width.
    edit::NumberFillin<Proc> ChaWidthIf{this, "ChaWidthIf",
                                        field(&Proc::Values::ChaWidth, ofFormat(&Proc::formatLength, 0.5))};
    vorn::ListBrowser AutoTypIf{
        this, "AutoTypIf",
        edit::tracingRest(*this, "AutoTypIf",
                          {.onQryState = on(&etimpress::AutoTypIf_onQryState),
                           .onSelect = on(&etimpress::AutoTypIf_onSelect),
                           .onGetItemList = [this] { return edit::itemsOf(itemText); },
                           .onGetListDiff =
                               [this] {
                                   // Hands over the list on offer and the one last sent, both
                                   // complete; no difference is computed here.
                                   return vorn::ListDiff{edit::itemsOf(itemText), edit::itemsOf(itemTextSent)};
                               },
                           .onGetStateDiff =
                               [this](PanelKey key) {
                                   const Proc* proc = procOf(key);
                                   return proc ? proc->selChange : vorn::Mstr();
                               },
                           .onAbort = [this] { diagn(".AutoTypIf_onAbort\n"); }}),
        vorn::startsDisabled};
    /// Whole seconds on the panel, ms in the table.
    edit::NumberFillin<Proc> AutoTimerIf{
        this,
        "AutoTimerIf",
        {.reading = edit::Reading::integer,
         .range = [this](const Proc*) { return rangeOf(AutoTimeRange); },
         .shown = [](const Proc& proc) { return double(proc.current.AutoTimer / 1000); },
         .store = [](Proc& proc, double seconds) { return edit::storeExactly(proc.current.AutoTimer, seconds * 1000); },
         .refresh = [this](PanelKey key) { AutoTimerDsp.update(key); }}};
    vorn::StrDisplay TimerStateDsp{this, "TimerStateDsp", {.onGetValue = [this](PanelKey key) -> std::optional<Str> {
                                       const Proc* proc = procOf(key);
                                       if (!proc)
                                           return std::nullopt;
                                       // Reflects whether the session may write; the value of
                                       // `AutoTimer` plays no part.
                                       return edit::onOffText(!proc->readonly());
                                   }}};
    vorn::StrDisplay AutoTimerDsp{this, "AutoTimerDsp", {.onGetValue = [this](PanelKey key) -> std::optional<Str> {
                                      const Proc* proc = procOf(key);
                                      if (!proc)
                                          return std::nullopt;
                                      // Integer division drops the remainder: 5000 gives 5, and a
                                      // stored 8500 is shown as 8.
                                      Str text = vorn::toText(proc->current.AutoTimer / 1000);
                                      diagn(".AutoTimerDsp_onGetValue Value:%s\n", text);
                                      return text;
                                  }}};

    Str itemText;     ///< the automatic types on offer, joined by ","
    // Belongs to the tool and not to a session, like the list above; get_edata brings it up to
    // date only after set-up.
    Str itemTextSent; ///< as the panel was last told

    int AutoTypIf_onQryState(PanelKey key, const vorn::Mstr& items, Mrcrd& rows) {
        diagn(".AutoTypIf_onQryState()\n");
        const Proc* proc = procOf(key);
        if (!proc)
            return 0;
        // Compares with `selText` and not with the stored row, so a type that has just been
        // selected shows at once, before it is written.
        vorn::fillItemStates(items, rows, [&](const Str& item) { return item == proc->selText; });
        return 0;
    }

    void AutoTypIf_onSelect(PanelKey key, const Str& item) {
        diagn(".AutoTypIf_onSelect\n");
        Proc* proc = procOf(key);
        if (!proc)
            return;
        diagn(".etimpressproc_autotyp_select oitem:%s nitem_%s\n", proc->current.AutoTyp, item);
        // Must come before the assignment below, which overwrites the old type. Going from A to B
        // records {A, B}; in the other order it would be {B, B}, and A would not be reported as
        // changed.
        proc->selChange = {proc->current.AutoTyp, item};
        proc->current.AutoTyp = item;
        proc->selText = item;
        // By now `selChange` and `selText` both describe the new selection, which the state
        // callbacks read.
        AutoTypIf.state(key);
        user_change(key);
    }

    // Complete needs an automatic type and two counts other than zero. Type A with counts 1 and 1
    // is complete; the same counts without a type are only sufficient. Offsets, bounds, width and
    // timer have no influence. Archive checks and open sessions share this rule.
    static std::int16_t stateOf(const Proc::Values& values) {
        return !values.AutoTyp.empty() && values.NumX != 0 && values.NumY != 0 ? edit::stateComplete
                                                                               : edit::stateSufficient;
    }

    // Reads row 0 only, and both callers first make sure that there is one. The values are matched
    // to `Values` by position, so a swap of two neighbours of the same type would compile and
    // silently exchange them.
    static Proc::Values valuesOf(const Mrcrd& rows) {
        return {rows.get(0, Impress::AutoTyp),    rows.get(0, Impress::NumX),     rows.get(0, Impress::NumY),
                rows.get(0, Impress::OffsetX),    rows.get(0, Impress::OffsetY),  rows.get(0, Impress::BoundLeft),
                rows.get(0, Impress::BoundRight), rows.get(0, Impress::ChaWidth), rows.get(0, Impress::AutoTimer)};
    }

    dbacccont read_qdata(const Str& archive) override {
        diagn(".etimpress_dm_read_qdata() arch=%s\n", archive);
        return read(archive);
    }

    // The order of the two queries fixes the result numbers used elsewhere: 0 is the product's
    // format, 1 the impression row. Both collect in the same `access`, which is why the first
    // return value can be ignored.
    static dbacccont read(const Str& archive) {
        dbacccont access;
        tables::queryAll(access, archive, Product::name, Product::format());
        return tables::queryAll(access, archive, Impress::name, Impress::columns());
    }

    std::int16_t check_qdata(std::int16_t, const dbacccont& answer) override {
        const Mrcrd& rows = answer.result(1);
        // A job without a row counts as sufficient, since a start can still supply the defaults.
        return rows.empty() ? std::int16_t(edit::stateSufficient) : stateOf(valuesOf(rows));
    }

    // Names the table whose changes matter here; read_udata and copy_udata then fetch and take
    // over the format.
    Mstr watched() const override { return {Product::name}; }

    dbacccont read_edata(const Proc& proc) override {
        diagn(".etimpress_dm_read_edata() tan=%ld arch=%s\n", proc.tan, proc.dbname);
        return read(proc.dbname);
    }

    /// The format bounds the offsets whether or not the job has a row of its own yet.
    void copy_edata(Proc& proc, const dbacccont& answer) override {
        takeFormat(proc, answer.result(0));
        const Mrcrd& rows = answer.result(1);
        // Set on each read, before the early return. Without a row, `current` and `selText` are
        // left as they were, which at a first start means the defaults.
        proc.newRecord = rows.empty();
        if (proc.newRecord)
            return;
        proc.current = valuesOf(rows);
        proc.selText = proc.current.AutoTyp;
        diagn(".etimpress_dm_copy_edata(AutoTyp=%s)\n", proc.current.AutoTyp);
    }

    static void takeFormat(Proc& proc, const Mrcrd& product) {
        // Without a product row the dimensions already known stay in force, so the limits do not
        // collapse to zero.
        if (product.empty())
            return;
        proc.formatLength = product.get(0, Product::FormatLength);
        proc.formatWidth = product.get(0, Product::FormatWidth);
    }

    // Carries out the whole start, and the order counts: offered types first, then the stored
    // data, set-up, the default type, the state, and the answer last.
    void get_edata(Proc& proc, const dbacccont& answer) override {
        itemText.clear();
        for (const auto row : *AutoTypList)
            edit::appendItem(itemText, row[AutoTypId]);
        diagn(".etimpress_autotyp_item\n");
        proc.itemList = itemText;
        copy_edata(proc, answer);
        diagn(".etimpress_setup_proc()\n");
        setup_proc(proc);
        // Assigned after set-up, so a list difference asked for during set-up still compares with
        // the list sent before.
        itemTextSent = itemText;
        TimerStateDsp.update(proc.sess);
        copyData(proc);
        // Fills both members, so the type shown as selected is also the one that gets written. It
        // must precede calc_state: a new job with a default type and counts of 1 is then complete
        // instead of just sufficient.
        if (proc.selText.empty())
            proc.selText = proc.current.AutoTyp = *DefaultAuto;
        if (!proc.current.AutoTyp.empty())
            proc.selText = proc.current.AutoTyp;
        proc.state = calc_state(proc);
        cb_state(proc);
        TimerStateDsp.update(proc.sess);
        AutoTimerDsp.update(proc.sess);
        answer_start(0);
    }

    // True for existing jobs as well, so a type filled in by get_edata reaches the table without
    // an entry by the user.
    bool mode_new(const Proc&) const override { return true; }
    std::int16_t calc_state(const Proc& proc) const override { return stateOf(proc.current); }

    /// Every accepted entry is written, also one that repeats the stored value.
    bool prep_ewrite(Proc&) override {
        diagn(".etimpress_prep_ewrite()\n");
        return true;
    }

    dbacccont write_edata(Proc& proc) override {
        diagn(".etimpress_dm_write_edata() tan=%ld arch=%s\n", proc.tan, proc.dbname);
        const Proc::Values& values = proc.current;
        // One row with every column set from `current`, so an update also rewrites the values that
        // did not change.
        Mrcrd row(Impress::columns(), 1);
        row[0]
            .set(Impress::AutoTyp, values.AutoTyp)
            .set(Impress::NumX, values.NumX)
            .set(Impress::NumY, values.NumY)
            .set(Impress::OffsetX, values.OffsetX)
            .set(Impress::OffsetY, values.OffsetY)
            .set(Impress::BoundLeft, values.BoundLeft)
            .set(Impress::BoundRight, values.BoundRight)
            .set(Impress::ChaWidth, values.ChaWidth)
            .set(Impress::AutoTimer, values.AutoTimer);
        diagn(proc.newRecord ? ".etimpress_dm_write_edata() insert\n" : ".etimpress_dm_write_edata() update\n");
        dbacccont access;
        return tables::writeSingle(access, proc.dbname, Impress::name, row, proc.newRecord);
    }

    // Cleared here and not in write_edata, so as long as an insert is unconfirmed the next write
    // inserts again.
    void write_edata_ok(Proc& proc) override { proc.newRecord = false; }

    bool update_supp() const override { return true; }

    // Asks for the product alone, which puts the format at result 0, the same number as in read.
    dbacccont read_udata(const Proc& proc) override {
        diagn(".etimpress_dm_read_udata() tan=%ld arch=%s\n", proc.tan, proc.dbname);
        dbacccont access;
        return tables::queryAll(access, proc.dbname, Product::name, Product::format());
    }

    /// Values already stored are not checked against the new format.
    void copy_udata(Proc& proc, const dbacccont& answer) override {
        // Affects later entries only. If the width drops from 600 to 400, a stored offset of 500
        // remains until someone enters another.
        takeFormat(proc, answer.result(0));
        diagn(".etimpress_dm_copy_udata() Length:%f Width:%f\n", proc.formatLength, proc.formatWidth);
    }

    // The input elements only; the two displays are left out because they take no entry.
    std::vector<vorn::PanelElement*> editables() override {
        return {&NumXIf,       &NumYIf,     &OffsetXIf, &OffsetYIf,  &BoundLeftIf,
                &BoundRightIf, &ChaWidthIf, &AutoTypIf, &AutoTimerIf};
    }

    void update_elements(PanelKey key) override {
        // The number fields can be handled through their common base type; the type list is
        // refreshed by its own call below.
        for (vorn::StrFillin* fillin :
             {&NumXIf, &NumYIf, &OffsetXIf, &OffsetYIf, &BoundLeftIf, &BoundRightIf, &ChaWidthIf, &AutoTimerIf})
            fillin->update(key);
        AutoTypIf.list(key);
    }

    void delete_obj(Proc& proc) override { TimerStateDsp.update(proc.sess); }
};

} // namespace

const vorn::ApplClass class_etimpress = vorn::applclass<etimpress>("etimpress");
