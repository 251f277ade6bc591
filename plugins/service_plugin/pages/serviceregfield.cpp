// The register field page: the print-mark arrays (register fields) of the selected job (`PmArray` in `SelArch`), one
// of which the operator picks to see its marks of type `TypId` on the register display, and the names of the selected
// fields, which an edit may change. Only `PmArray` is written.
#include "plugins/service_plugin/classes.hpp"
#include "plugins/service_plugin/pages/cells.hpp"
#include "plugins/service_plugin/pages/rows.hpp"
#include "plugins/service_plugin/tables.hpp"

namespace service {
namespace {

namespace Array = tables::PmArray;
namespace Pattern = tables::PmPattern;
namespace Mark = tables::PmMark;

using vorn::Str;

// The one key that `RegDspIf` lists. Its item list, state diff and value diff all return it,
// however many marks the current field has; the marks themselves go out as rows of the value
// answer.
constexpr const char* displayItem = "CurReg";

} // namespace

// A load fills `fields` from `PmArray`, keyed by `PaId`. A selection sets the marks in `fields`
// and has `showMarks()` rebuild `marks`, `currentKey` and `currentName`, from which the register
// display answers its queries. A new name goes into the selected entries of `fields` and reaches
// the table rows only in `put_values()`.
class serviceregfield : public servicepage {
public:
    serviceregfield()
        : servicepage({.modifyTrace = ".DataPort_cbTaModify()\n",
                       .traceName = "serviceregfield",
                       .takeTraces = false,
                       .ctrlTrace = ".spCtrl_ctrl()cmd=%d\n"}) {}

private:
    // Loaded rows are merged into `fields`: an entry whose row is gone stays, and its name follows
    // the table. The three list notifications and the name update come after the loop, when all
    // entries hold the loaded data.
    void take_loaded() override {
        for (const auto row : arrays.rows) {
            const Str id = row[Array::PaId];
            diagn(".serviceregfield_get_loadeddata()OK! Pm: '%s', Name: '%s'\n", id, row[Array::Name]);
            // A row without `PaId` gets no entry, so `put_values()` finds none for it and leaves
            // its name as loaded.
            if (id.empty())
                continue;
            serviceregfielddscr& field = fields.findOrCreate(id);
            field.name = row[Array::Name];
            // The name is overwritten by every load, while the selection is kept unless
            // `resetSelection()` asks for a fresh start.
            if (resetSelection())
                field.selected = false;
        }
        RegFieldSetIf.list();
        RegFieldSetIf.value();
        RegFieldSetIf.state();
        RegNameIf.update();
    }

    // Rows are matched by `PaId`, not by position, so the order of the rows may change between
    // load and write.
    void put_values() override {
        diagn(".enter_stWriteUserData\n");
        for (auto row : arrays.rows)
            if (const serviceregfielddscr* field = fields.find(row[Array::PaId]))
                row.set(Array::Name, field->name);
    }

    std::vector<vorn::PanelElement*> editables() override { return {&RegNameIf}; }

    /// Selecting another field shows its marks; selecting the current one again keeps them.
    void RegFieldSetIf_onSelect(const Str& text) {
        diagn(".serviceregfield_regfield_select(): %s\n", text);
        // Keys without an entry in `fields` change no selection mark of their own.
        for (const Str& key : splitKeys(text)) {
            diagn(".serviceregfield_regfield_select(): Key= %s\n", key);
            // `currentKey` still names the field shown before this call, because `showMarks()`
            // moves it only after the loop. Going from A to B therefore clears A and sets B, while
            // picking A again leaves A set. Before the first selection `currentKey` is empty and
            // there is nothing to clear.
            if (key != currentKey)
                if (serviceregfielddscr* current = fields.find(currentKey))
                    current->selected = false;
            if (serviceregfielddscr* field = fields.find(key))
                field->selected = true;
        }
        if (text != currentKey)
            showMarks(text);
        // These follow `showMarks()` so that a query they raise already sees the new selection,
        // the new marks and the new current field.
        RegFieldSetIf.state();
        RegNameIf.update();
        RegDspIf.value();
    }

    // Joins the tables by hand: the array gives the name, its rows in `PmPattern` give the mark
    // ids, and each id is looked up in `PmMark`. The old marks are dropped first, so an array
    // without patterns ends up with an empty display.
    void showMarks(const Str& paId) {
        marks.clear();
        diagn(".serviceregfield_copy_selectdata \n");
        for (const auto row : arrays.rows) {
            diagn(".serviceregfield_copy_selectdata RpGroup=%s RegisterID=%s \n", row[Array::PaId], paId);
            // The current field moves only when a row of `PmArray` has this id; otherwise key and
            // name stay as they were.
            if (row[Array::PaId] == paId) {
                currentKey = paId;
                currentName = row[Array::Name];
            }
        }
        for (const auto pattern : patterns.rows) {
            if (pattern[Pattern::PaId] != paId)
                continue;
            const Str pmId = pattern[Pattern::PmId];
            diagn(".serviceregfield_copy_selectdata: PatternDaten PmId=%s \n", pmId);
            // The role is read from the row that the search over the whole table returns for this
            // `PmId`, which need not be `pattern` itself. There is at least one hit, since
            // `pattern` carries the id.
            const std::size_t first = patterns.rows.find(Pattern::PmId, pmId);
            const bool reference = patterns.rows.get(first, Pattern::Role) == *AlignId;
            for (const auto mark : markTable.rows)
                if (mark[Mark::PmId] == pmId) {
                    const Str typId = mark[Mark::TypId];
                    diagn(".serviceregfield_copy_selectdata: MarkDaten PmId=%s \n", pmId);
                    diagn(".serviceregfield_create_MarkItem\n");
                    // One entry per `PmId`, so a later `PmMark` row with the same id replaces an
                    // earlier one. Marks of other types are stored too and filtered out only in
                    // the display query. The last value, the compare flag, needs both the type
                    // `TypId` and a pattern with the role `AlignId`.
                    marks.findOrCreate(pmId) = {typId, mark[Mark::Position], typId == *TypId && reference};
                }
        }
    }

    // Runs over the marks twice, because each answer row carries the total in `MarkCount`. With
    // marks of types T1, T1 and T2 and `TypId` T1, the first pass counts 2 and the second appends
    // two rows, each with `MarkCount` 2.
    void RegDspIf_onQryValue(vorn::Mrcrd& answer) const {
        diagn(".RegDspIf_onQryValue\n");
        const auto shown = [this](const servicemarkdscr& mark) { return mark.typId == *TypId; };
        std::int16_t count = 0;
        for (const auto& [pmId, mark] : marks)
            count += shown(mark);
        diagn(".serviceregfield_regdsp_value_query\n");
        for (const auto& [pmId, mark] : marks) {
            if (!shown(mark))
                continue;
            diagn(".serviceregfield_regdsp_value_query. 1\n");
            // Positions go out divided by 10, so a stored x of 125 is answered as 12.5; the
            // divisor is a double to keep the fraction.
            answer.append()
                .set(vorn::Field<Str>{"RegId"}, currentKey)
                .set(vorn::Field<Str>{"RegName"}, currentName)
                .set(vorn::Field<std::int16_t>{"MarkCount"}, count)
                .set(vorn::Field<Str>{"ItemId"}, pmId)
                .set(vorn::ItemName, "")
                .set(vorn::Field<vorn::Dpnt>{"ItemPos"}, {mark.position.x / 10.0, mark.position.y / 10.0})
                .set(vorn::Field<Str>{"ItemColor"}, "150,150,150")
                .set(vorn::Field<std::int16_t>{"ItemTyp"}, 1)
                .set(vorn::Field<std::int16_t>{"ItemForm"}, 0)
                .set(vorn::Field<bool>{"Compare"}, mark.compare)
                .set(vorn::Field<bool>{"Select"}, false)
                .set(vorn::Field<bool>{"Direction"}, false)
                .set(vorn::Field<std::int16_t>{"RegState"}, 0);
        }
    }

    /// The name that all selected fields share.
    Str sharedName() const {
        std::vector<Str> names;
        for (const auto& [key, field] : fields)
            if (field.selected)
                names.push_back(field.name);
        // Without a common value the name field shows an empty text instead of one of the names.
        const Str name = commonValue(names).value_or("");
        diagn(".serviceregfield_regname(): Name:%s\n", name);
        return name;
    }

    // Returns -1 and changes nothing while the page takes no entries. Otherwise all selected
    // fields get the same name, an empty one included, as the text is not checked here.
    int RegNameIf_onSetValue(const Str& name) {
        if (!acceptsEntries())
            return -1;
        for (auto& [key, field] : fields)
            if (field.selected)
                field.name = name;
        RegNameIf.update();
        RegFieldSetIf.value();
        user_change();
        return 0;
    }

    // The three tables below get the address of this attribute; declared before them, it is
    // constructed first.
    Attr<Str> SelArch{this, "SelArch", required};
    // Read in two places: `showMarks()` uses it for the compare flag at selection time, the
    // display query uses it to choose the marks to show.
    Attr<Str> TypId{this, "TypId"};
    Attr<Str> AlignId{this, "AlignId"};

    vorn::objctreg<Str, serviceregfielddscr> fields;
    vorn::objctreg<Str, servicemarkdscr> marks; ///< of the current field
    // Empty until the first selection. It names the field whose marks are held, apart from the
    // `selected` flags, which a load may clear without touching it.
    Str currentKey;
    Str currentName;
    PageTable arrays{this, "PmArray", tables::rdfPmArray(), &SelArch};
    PageTable patterns{this, "PmPattern", tables::rdfPmPattern(), &SelArch};
    PageTable markTable{this, "PmMark", tables::rdfPmMark(), &SelArch};

    vorn::StrFillin RegNameIf{this,
                              "RegNameIf",
                              {.onGetInfo = [] { return Str(); },
                               .onGetValue = [this] { return sharedName(); },
                               .onSetValue = on(&serviceregfield::RegNameIf_onSetValue)},
                              vorn::startsDisabled};
    // The list diff is empty, while the state and value diffs name all fields, so a notification
    // covers the whole list without tracking what changed.
    vorn::ListBrowser RegFieldSetIf{
        this,
        "RegFieldSetIf",
        {.onQryState =
             [this](const vorn::Mstr& keys, vorn::Mrcrd& answer) {
                 // A key without an entry gets no row in the answer, rather than a row with a
                 // default state.
                 for (const Str& key : keys)
                     if (const serviceregfielddscr* field = fields.find(key))
                         answer.append().set(vorn::ItemName, key).set(vorn::ItemState, std::int16_t{field->selected});
             },
         .onQryValue =
             [this](const vorn::Mstr& keys, const Str&, vorn::Mrcrd& answer) {
                 for (const Str& key : keys)
                     if (const serviceregfielddscr* field = fields.find(key))
                         answer.append().set(vorn::ItemName, key).set(vorn::Field<Str>{"JobName"}, field->name);
             },
         .onSelect = on(&serviceregfield::RegFieldSetIf_onSelect),
         .onGetItemList = [this] { return fields.keys(); },
         .onGetListDiff = [] { return vorn::ListDiff{}; },
         .onGetStateDiff = [this] { return fields.keys(); },
         .onGetValueDiff = [this] { return fields.keys(); }}};
    // The query ignores the keys it is asked for, as there is only the one item.
    vorn::ListBrowser RegDspIf{
        this,
        "RegDspIf",
        {.onQryValue = [this](const vorn::Mstr&, const Str&, vorn::Mrcrd& answer) { RegDspIf_onQryValue(answer); },
         .onGetItemList = [] { return vorn::Mstr{displayItem}; },
         .onGetListDiff = [] { return vorn::ListDiff{}; },
         .onGetStateDiff = [] { return vorn::Mstr{displayItem}; },
         .onGetValueDiff = [] { return vorn::Mstr{displayItem}; }}};
};

} // namespace service

const vorn::ApplClass class_serviceregfield = vorn::applclass<service::serviceregfield>("serviceregfield");
