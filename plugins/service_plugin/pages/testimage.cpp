// The test image page: a list of bitmap files that the operator browses; the selected one is shown and offered to
// image clients at `spOverlay` in the place of a camera's image, turned by half a turn with `DsplDir` -1. It has no
// database and no edit session.
#include "ifaces/vistral_ifc/iimagesvr.hpp"
#include "platform/vorn/images/geometry.hpp"
#include "platform/vorn/images/operator.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "platform/vorn/values/bmp.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/service_plugin/classes.hpp"

namespace service {
namespace {

using vorn::Mstr;
using vorn::Str;

// Columns of the rows that `BrowseIf_onQryValue` fills: `JobName` and `Text` for `ItemTbl`,
// `Thumbnail` for `ImageTbl` and `Rectangle1` for `RectTbl`.
constexpr vorn::Field<Str> JobName{"JobName"};
constexpr vorn::Field<Str> Text{"Text"};
constexpr vorn::Field<vorn::image> Thumbnail{"Thumbnail"};
constexpr vorn::Field<vorn::Lrect> Rectangle1{"Rectangle1"};

} // namespace

// `displayed_` is the one image behind both the display and `spOverlay`. A selection or a clear
// replaces it first and then raises `evImgChg`, which makes `image_changed` notify both sides.
// `items_` is rebuilt whenever `stOperational` is entered.
class testimage : public vorn::applobjct {
public:
    testimage()
        : BrowseIf(this, "BrowseIf",
                   {.onClear = on(&testimage::BrowseIf_onClear),
                    .onQryState = on(&testimage::BrowseIf_onQryState),
                    .onQryValue = on(&testimage::BrowseIf_onQryValue),
                    .onSelect = on(&testimage::BrowseIf_onSelect),
                    .onGetItemList = on(&testimage::BrowseIf_onGetItemList),
                    .onGetListDiff =
                        [this] {
                            // No differences are reported: the list changes only on entering
                            // `stOperational`, which calls `list()` itself.
                            diagn(".BrowseIf_onGetListDiff()\n");
                            return vorn::ListDiff{};
                        },
                    .onGetStateDiff = on(&testimage::BrowseIf_onGetStateDiff)},
                   vorn::startsDisabled) {}

private:
    enum State { stIni, stRscFault, stRscReady, stOperational, stIdle };
    // Own events are numbered from `firstClassEvent` so that they do not collide with those of the
    // base class, such as `evRscChange`.
    enum Event { evUpdAttr = vorn::firstClassEvent, evImgChg };

    // `name` is the key the browser uses and `image` the file that a selection loads. `state` is 1
    // for the selected item and 0 otherwise; `oldState` keeps the last state above 0 until the
    // list is rebuilt.
    struct Item {
        Str name;
        Str image;
        std::int16_t state = 0;
        std::int16_t oldState = 0;
    };

    /// The file read into `target`, turned when `DsplDir` is -1; on any failure `target` stays as it was.
    void imgfile_read(const std::filesystem::path& file, vorn::image& target) {
        diagn(".testimage_imgfile_read\n");
        // All work is done on local images, and `target` is assigned only as the last step; that
        // is what preserves it when a step fails.
        vorn::bmpstore store;
        if (!store.open(file))
            return diagn(".testimage_imgfile_read Error bmpstore_open()\n");
        diagn(".testimage_imgfile_read width: %i height: %i\n", store.width(), store.height());
        vorn::image read;
        // The image needs the kind and size of the file before the pixels can be read into it.
        if (!read.redef(store.kind(), store.width(), store.height()))
            return diagn(".testimage_imgfile_read Error image_redef()\n");
        if (!vorn::image_read(read, store))
            return diagn(".testimage_imgfile_read Error image_read()\n");
        // Only -1 turns the picture; 0, which the attribute's range also admits, behaves like 1.
        if (*DsplDir != -1) {
            target = std::move(read);
            return;
        }
        // Half a turn keeps width and height, so 640 by 480 stays 640 by 480 and the result can
        // have the size of the source.
        vorn::image turned(read.kind(), read.width(), read.height());
        vorn::rgbturnop turn;
        // The kind is tested first, so the filter runs on `Bgr` images only. With `DsplDir` -1 a
        // file of another kind counts as a failure, while without turning it is accepted.
        if (read.kind() != vorn::ImageKind::Bgr || vorn::image_filter(turn, read, {}, turned) < 0)
            return diagn(".testimage_imgfile_read Error image_filter()\n");
        target = std::move(turned);
    }

    // Items already at 0 are passed over, so their `oldState` survives and a second call changes
    // nothing. The browser is not told here; the callers do that with `BrowseIf.state()`.
    void deselect_all() {
        for (Item& item : items_) {
            diagn(".testimage_itemSelect State: %i\n", item.state);
            if (item.state > 0) {
                item.oldState = item.state;
                item.state = 0;
            }
        }
    }

    /// Counted from 1.
    std::int64_t position(const Item& item) const { return &item - items_.data() + 1; }

    // The pointer leads into `items_` and is valid only until the list is rebuilt. Among equal
    // names the first one is found; an unknown name gives null.
    Item* find(const Str& name) {
        const auto found = std::ranges::find(items_, name, &Item::name);
        return found == items_.end() ? nullptr : &*found;
    }

    Mstr BrowseIf_onGetItemList() {
        diagn(".BrowseIf_onGetItemList() size of m_Items: %i\n", items_.size());
        Mstr names;
        for (const Item& item : items_) {
            diagn(".BrowseIf_onGetItemList() ItemName: %s\n", item.name);
            names.push_back(item.name);
        }
        return names;
    }

    void BrowseIf_onSelect(const Str& name) {
        diagn(".BrowseIf_onSelect(%s)\n", name);
        // Clearing the old selection first keeps at most one item selected. If `name` is unknown,
        // nothing is selected afterwards and `displayed_` stays as it was.
        deselect_all();
        if (Item* item = find(name)) {
            item->state = 1;
            // The two parts are joined as plain text without a separator, so `ImagePath` has to
            // end with one: "img/" and "a.bmp" give "img/a.bmp", but "img" would give "imga.bmp".
            imgfile_read(std::filesystem::path(*ImagePath + item->image), displayed_);
        }
        BrowseIf.state();
        fsm_event(evImgChg);
    }

    void BrowseIf_onClear() {
        diagn(".BrowseIf_onClear()\n");
        // The image is emptied before the event, so that whoever reads it on the notice already
        // gets the empty one.
        displayed_ = {};
        fsm_event(evImgChg);
        deselect_all();
        BrowseIf.state();
    }

    /// Every item ever deselected stays named, by its old state.
    Mstr BrowseIf_onGetStateDiff() {
        diagn(".BrowseIf_onGetStateDiff()\n");
        diagn(".testimage_getStateDiff \n");
        Mstr names;
        for (const Item& item : items_)
            if (item.state > 0) {
                diagn(".testimage_getStateDiff ItemState: %s State: %i\n", item.name, item.state);
                names.push_back(item.name);
            }
        // After A and then B have been selected, the first loop names B and this one adds A, so
        // the browser learns of the item that lost the selection as well as of the one that gained
        // it.
        for (const Item& item : items_)
            if (item.oldState > 0) {
                diagn(".testimage_getStateDiff OldItemState: %s\n", item.name);
                names.push_back(item.name);
            }
        return names;
    }

    void BrowseIf_onQryState(const Mstr& keys, vorn::Mrcrd& rows) {
        diagn(".BrowseIf_onQryState()\n");
        for (const Str& key : keys) {
            // A row is appended for an unknown key too and stays unset, so that row n belongs to
            // key n.
            auto row = rows.append();
            if (const Item* item = find(key)) {
                diagn(".BrowseIf_onQryState() Item: %s found at pos %i with state: %i\n", key, position(*item),
                      item->state);
                row.set(vorn::ItemName, item->name).set(vorn::ItemState, item->state);
            }
        }
    }

    // The table name decides which columns are filled. As in the state query there is one row for
    // each key, and it stays unset for an unknown key or table.
    void BrowseIf_onQryValue(const Mstr& keys, const Str& table, vorn::Mrcrd& rows) {
        diagn(".BrowseIf_onQryValue()\n");
        if (table == *ImageTbl)
            diagn(".BrowseIf_onQryValue() hier irgendwie Bilder rein\n");
        for (const Str& key : keys) {
            auto row = rows.append();
            const Item* item = find(key);
            if (!item)
                continue;
            if (table == *ItemTbl) {
                diagn(".BrowseIf_onQryValue() Item: %s found at pos: %i\n", key, position(*item));
                diagn(".BrowseIf_onQryValue() ItemName: %s\n", key);
                diagn(".BrowseIf_onQryValue() JobName: %s\n", item->name);
                row.set(vorn::ItemName, key).set(JobName, item->name).set(Text, vorn::toText(position(*item)));
            } else if (table == *ImageTbl) {
                diagn(".BrowseIf_onQryValue() Image for Item: %s\n", key);
                // The picture is read from disk again for each key in each query, at full size and
                // turned like the displayed one. If reading fails, the row gets an empty image.
                vorn::image thumbnail;
                imgfile_read(std::filesystem::path(*ImagePath + item->name), thumbnail);
                row.set(vorn::ItemName, key).set(Thumbnail, thumbnail);
            } else if (table == *RectTbl) {
                diagn(".BrowseIf_onQryValue() Rechtecke gibts nicht\n");
                // Items have no rectangles, so a default one is returned to complete the row.
                row.set(vorn::ItemName, key).set(Rectangle1, vorn::Lrect{});
            }
        }
    }

    void enter_stOperational() {
        diagn(".testimage_enter_stOperational\n");
        svrp_open();
        BrowseIf.enable(true);
        items_.clear();
        for (const auto& [name, image] : *ImageList)
            items_.push_back({name, image});
        // The browser is told only after `items_` is complete, since its callbacks answer from
        // that list. The new items all start with state 0, which is why the image of the former
        // selection is dropped as well.
        BrowseIf.list();
        BrowseIf.state();
        BrowseIf.value();
        displayed_ = {};
        DisplayIf.update();
    }

    void leave_stOperational() {
        diagn(".testimage_leave_stOperational cltp_abort thrown\n");
        // The reverse of the order on entering: the browser is disabled before the server port
        // closes.
        BrowseIf.enable(false);
        svrp_close();
    }

    void enter_stIdle() {
        diagn(".testimage_enter_stIdle\n");
        run();
    }

    void leave_stIdle() {
        diagn(".testimage_leave_stIdle\n");
        halt();
    }

    void image_changed() {
        DisplayIf.update();
        spOverlay.cbImage();
    }

    // The direction matters only when a file is read, so the picture on display is not turned in
    // place. The change is handled as a resource change, which enters `stOperational` afresh with
    // nothing selected.
    void attr_postupd() override {
        diagn(".__testimage_attr_postupd()\n");
        if (DsplDir.changed())
            rsc_change();
    }

    // `stIdle` lies inside `stOperational` and is its initial state, so the page rests there once
    // its resources are ready.
    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = testimage;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stOperational}), rowsOf<S>({
            {stOperational, stRscReady,    initial(stIdle), &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,            &T::enter_stIdle,        &T::leave_stIdle},
        }));
        // A resource change names `stOperational` as its own target in order to leave and enter it
        // again, which rebuilds the list. `evImgChg` is internal instead, so a new picture does
        // not cause a `halt` and `run`.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stRscReady,    evUpdAttr,   stRscReady},
            {stOperational, evRscChange, stOperational},
            {stIdle,        evImgChg,    internal,   then(&T::image_changed)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }

    Attr<vorn::Mstrpair> ImageList{this, "ImageList", required};
    Attr<Str> ImageTbl{this, "ImageTbl", required};
    Attr<Str> RectTbl{this, "RectTbl", required};
    Attr<Str> ItemTbl{this, "ItemTbl", required};
    Attr<Str> ImagePath{this, "ImagePath", required};
    Attr<std::int16_t> DsplDir{this, "DsplDir", {.init = 1, .min = -1, .max = 1}};
    Port<iimagesvr::Server> spOverlay{this,
                                      "spOverlay",
                                      {.getImage =
                                           [this] {
                                               diagn(".spOverlay_getImage()\n");
                                               return displayed_;
                                           },
                                       .getSrckey =
                                           [this] {
                                               // The key is the same for every picture, so a client
                                               // cannot tell from it which file is selected.
                                               diagn(".spOverlay_getSrckey() ACHTUNG !!! liefert immer camTop "
                                                     "zurueck\n");
                                               return Str("camTop");
                                           }}};

    std::vector<Item> items_;
    vorn::image displayed_;

    vorn::Display DisplayIf{this, "DisplayIf", {.onGetValue = [this] {
                                diagn(".DisplayIf_onGetValue()\n");
                                return displayed_;
                            }}};
    // Declared last, so the list and the image that its callbacks read are constructed before it
    // and destroyed after it.
    vorn::ListBrowser BrowseIf;
};

} // namespace service

const vorn::ApplClass class_testimage = vorn::applclass<service::testimage>("testimage");
