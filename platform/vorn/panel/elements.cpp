// Joins each kind of element to its interface.
#include "platform/vorn/panel/element.hpp"

#include "platform/vorn/panel/iactivator.hpp"
#include "platform/vorn/panel/idisplay.hpp"
#include "platform/vorn/panel/ilistbrowser.hpp"
#include "platform/vorn/panel/ipointer.hpp"
#include "platform/vorn/panel/iseqviewer.hpp"
#include "platform/vorn/panel/isheet.hpp"
#include "platform/vorn/panel/istrfillin.hpp"

namespace vorn {

namespace {

/// Lets `svrp_open` and `svrp_close` go through the element.
class ElementAddress : public ServerAddress {
public:
    ElementAddress(applobjct* owner, Str name, Role role, Svrp& port, PanelElement::Core& element)
        : ServerAddress(owner, std::move(name), role, port), element_(element) {}

private:
    void serve(bool open) override { element_.serve(open); }

    PanelElement::Core& element_;
};

struct Declaration {
    applobjct* owner;
    Str name;
    ElementOptions options;
};

/// An element with its port. The most derived constructor completes `handlers()` and sets them.
template <class Server, class Base = PanelElement::Core>
class Served : public Base {
protected:
    template <class Handlers>
    Served(const Declaration& as, const Handlers& handlers)
        : Base(as.owner, as.options, handlers.onAbort),
          server(ServerAddress::queueOf(as.owner), {}),
          address_(as.owner, as.name, as.options.role, server, *this) {}

    typename Server::Handlers common() { return Base::template commonHandlers<typename Server::Handlers>(); }

    template <class T>
    Shown<T> shown(const OnRead<T>& handler, void (Server::*callback)(const cltpctxt&)) {
        return {*this, handler, [this, callback](const cltpctxt& client) { (server.*callback)(client); }};
    }

    Difference<Mstr> names(const OnRead<Mstr>& handler, void (Server::*callback)(const cltpctxt&, const Mstr&)) {
        return {*this, handler,
                [this, callback](const cltpctxt& client, const Mstr& changed) { (server.*callback)(client, changed); }};
    }

    Server server;

private:
    ServerAddress& address() override { return address_; }
    Svrp& port() override { return server; }
    void announceEnable(const cltpctxt& client) override { server.cbEnable(client); }

    ElementAddress address_;
};

struct ActivatorCore : Served<iactivator::Server> {
    ActivatorCore(const Declaration& as, const Activator::Handlers& on) : Served(as, on) {
        auto handlers = common();
        handlers.activate = change(on.onActivate);
        server.setHandlers(handlers);
    }
};

struct PointerCore : Served<ipointer::Server> {
    PointerCore(const Declaration& as, const Pointer::Handlers& on) : Served(as, on) {
        auto handlers = common();
        handlers.deliver_ = change(on.onDeliver);
        server.setHandlers(handlers);
    }
};

template <class Server>
struct TextCore : Served<Server> {
    template <class Handlers>
    TextCore(const Declaration& as, const Handlers& on)
        : Served<Server>(as, on),
          info(this->shown(on.onGetInfo, &Server::cbInfo)),
          value(this->shown(on.onGetValue, &Server::cbValue)) {
        auto handlers = this->common();
        handlers.getInfo = info.getter();
        handlers.getValue = value.getter();
        if constexpr (std::same_as<Server, istrfillin::Server>)
            handlers.setValue = this->change(on.onSetValue);
        this->server.setHandlers(handlers);
    }

    void update(PanelKey key) { this->notify(key, {&info, &value}); }

    Shown<Str> info;
    Shown<Str> value;
};

struct DisplayCore : Served<idisplay::Server> {
    DisplayCore(const Declaration& as, const Display::Handlers& given) : Served(as, given), on(given) {
        auto handlers = common();
        handlers.getValue = value.getter();
        server.setHandlers(handlers);
    }

    void onShow(const PanelSession& panel) override {
        if (audience() == 0 && on.onFirstSubscr)
            on.onFirstSubscr(panel);
    }

    void onHide(const PanelSession& panel) override {
        if (audience() == 0 && on.onLastSubscr)
            on.onLastSubscr(panel);
    }

    const Display::Handlers on;
    Shown<image> value = shown(on.onGetValue, &idisplay::Server::cbValue);
};

class ItemNotices : public PanelElement::Core {
public:
    virtual void list(PanelKey key) = 0;
    virtual void state(PanelKey key) = 0;
    virtual void value(PanelKey key) = 0;

protected:
    using Core::Core;
};

template <class Server, class Handlers>
class ItemCore : public Served<Server, ItemNotices> {
public:
    void list(PanelKey key) override { this->notify(key, {&listdiff_}); }
    void state(PanelKey key) override { this->notify(key, {&statediff_}); }
    void value(PanelKey key) override { this->notify(key, {&valuediff_}); }

protected:
    ItemCore(const Declaration& as, const Handlers& given) : Served<Server, ItemNotices>(as, given), on(given) {}

    typename Server::Handlers itemHandlers() {
        auto handlers = this->common();
        handlers.getItemlist = items_.getter();
        handlers.querystate = [this](const cltpctxt& client, const Mstr& items, const Mrcrd& columns) {
            this->query(client, columns, &Server::querystate_setres, on.onQryState, items);
        };
        handlers.select = this->change(on.onSelect);
        handlers.selectall = this->change(on.onSelectAll);
        return handlers;
    }

    const Handlers on;

private:
    /// Renews the item list on the way.
    ListDiff readListDiff(const PanelSession& panel) {
        const Mstr before = items_.valueFor(panel.client()).value_or(Mstr{});
        items_.read(panel);
        if constexpr (requires { on.onGetListDiff; }) {
            const std::optional<ListDiff> told = readFrom(on.onGetListDiff, panel);
            if (told && !(told->added.empty() && told->removed.empty()))
                return *told;
        }
        const Mstr after = items_.valueFor(panel.client()).value_or(Mstr{});
        return {mstr_diff(after, before), mstr_diff(before, after)};
    }

    Shown<Mstr> items_ = this->shown(on.onGetItemList, &Server::cbItemlist);
    Difference<ListDiff> listdiff_{*this, method(this, &ItemCore::readListDiff),
                                   [this](const cltpctxt& client, const ListDiff& diff) {
                                       this->server.cbListdiff(client, {diff.added, diff.removed});
                                   }};
    Difference<Mstr> statediff_ = this->names(on.onGetStateDiff, &Server::cbStatediff);
    Difference<Mstr> valuediff_ = this->names(on.onGetValueDiff, &Server::cbValuediff);
};

struct ListBrowserCore : ItemCore<ilistbrowser::Server, ListBrowser::Handlers> {
    ListBrowserCore(const Declaration& as, const ListBrowser::Handlers& given) : ItemCore(as, given) {
        auto handlers = itemHandlers();
        handlers.getCursor = cursor.getter();
        handlers.queryvalue = [this](const cltpctxt& client, const Mstr& items, const Str& table,
                                     const Mrcrd& columns) {
            query(client, columns, &ilistbrowser::Server::queryvalue_setres, on.onQryValue, items, table);
        };
        handlers.setCursor = change(on.onSetCursor);
        server.setHandlers(handlers);
    }

    void onHide(const PanelSession& panel) override {
        if (on.onClear)
            on.onClear(panel);
    }

    Shown<Str> cursor = shown(on.onGetCursor, &ilistbrowser::Server::cbCursor);
};

struct SheetCore : ItemCore<isheet::Server, Sheet::Handlers> {
    SheetCore(const Declaration& as, const Sheet::Handlers& given) : ItemCore(as, given) {
        auto handlers = itemHandlers();
        handlers.getSheetDim = dim.getter();
        handlers.getSheetOffs = offs.getter();
        handlers.getCylWidth = cylWidth.getter();
        handlers.queryvalue = [this](const cltpctxt& client, const Mstr& items, const Mrcrd& columns) {
            query(client, columns, &isheet::Server::queryvalue_setres, on.onQryValue, items);
        };
        handlers.updvalue = change(on.onUpdValue);
        server.setHandlers(handlers);
    }

    Shown<Dpnt> dim = shown(on.onGetSheetDim, &isheet::Server::cbSheetDim);
    Shown<double> offs = shown(on.onGetSheetOffs, &isheet::Server::cbSheetOffs);
    Shown<double> cylWidth = shown(on.onGetCylWidth, &isheet::Server::cbCylWidth);
};

struct SeqViewerCore : Served<iseqviewer::Server> {
    using Server = iseqviewer::Server;

    SeqViewerCore(const Declaration& as, const SeqViewer::Handlers& given) : Served(as, given), on(given) {
        auto handlers = common();
        handlers.getSeqList = list.getter();
        handlers.getSeqInfo = info.getter();
        handlers.getFirst = first.getter();
        handlers.getLast = last.getter();
        handlers.query = [this](const cltpctxt& client, std::int32_t from, std::int32_t end, const Mrcrd& columns) {
            query(client, columns, &Server::query_setres, on.onQuery, from, end);
        };
        server.setHandlers(handlers);
    }

    const SeqViewer::Handlers on;
    Shown<Mstr> list = shown(on.onGetSeqList, &Server::cbSeqList);
    Shown<Mrcrd> info = shown(on.onGetSeqInfo, &Server::cbSeqInfo);
    Shown<std::int32_t> first = shown(on.onGetFirst, &Server::cbFirst);
    Shown<std::int32_t> last = shown(on.onGetLast, &Server::cbLast);
    Difference<Mstr> appended = names(on.onGetSeqDiff, &Server::cbSequence);
    Difference<Mstr> replaced{*this, {}, [this](const cltpctxt& client, const Mstr&) { server.cbData(client); }};
};

template <class Kind, class Handlers>
std::unique_ptr<PanelElement::Core> make(applobjct* owner, Str& name, const Handlers& handlers,
                                         ElementOptions options) {
    return std::make_unique<Kind>(Declaration{owner, std::move(name), options}, handlers);
}

} // namespace

Activator::Activator(applobjct* owner, Str name, Handlers handlers, ElementOptions options)
    : PanelElement(make<ActivatorCore>(owner, name, handlers, options)) {}

Pointer::Pointer(applobjct* owner, Str name, Handlers handlers, ElementOptions options)
    : PanelElement(make<PointerCore>(owner, name, handlers, options)) {}

StrDisplay::StrDisplay(applobjct* owner, Str name, Handlers handlers, ElementOptions options)
    : PanelElement(make<TextCore<istrdisplay::Server>>(owner, name, handlers, options)) {}

void StrDisplay::update(PanelKey key) {
    core<TextCore<istrdisplay::Server>>().update(key);
}

StrFillin::StrFillin(applobjct* owner, Str name, Handlers handlers, ElementOptions options)
    : PanelElement(make<TextCore<istrfillin::Server>>(owner, name, handlers, options)) {}

void StrFillin::update(PanelKey key) {
    core<TextCore<istrfillin::Server>>().update(key);
}

Display::Display(applobjct* owner, Str name, Handlers handlers, ElementOptions options)
    : PanelElement(make<DisplayCore>(owner, name, handlers, options)) {}

void Display::update(PanelKey key) {
    auto& display = core<DisplayCore>();
    display.notify(key, {&display.value});
}

void ItemElement::list(PanelKey key) {
    core<ItemNotices>().list(key);
}

void ItemElement::state(PanelKey key) {
    core<ItemNotices>().state(key);
}

void ItemElement::value(PanelKey key) {
    core<ItemNotices>().value(key);
}

ListBrowser::ListBrowser(applobjct* owner, Str name, Handlers handlers, ElementOptions options)
    : ItemElement(make<ListBrowserCore>(owner, name, handlers, options)) {}

void ListBrowser::cursor(PanelKey key) {
    auto& browser = core<ListBrowserCore>();
    browser.notify(key, {&browser.cursor});
}

Sheet::Sheet(applobjct* owner, Str name, Handlers handlers, ElementOptions options)
    : ItemElement(make<SheetCore>(owner, name, handlers, options)) {}

void Sheet::sheetdim(PanelKey key) {
    auto& sheet = core<SheetCore>();
    sheet.notify(key, {&sheet.dim, &sheet.cylWidth});
}

void Sheet::sheetoffs(PanelKey key) {
    auto& sheet = core<SheetCore>();
    sheet.notify(key, {&sheet.offs});
}

SeqViewer::SeqViewer(applobjct* owner, Str name, Handlers handlers, ElementOptions options)
    : PanelElement(make<SeqViewerCore>(owner, name, handlers, options)) {}

void SeqViewer::sequence(PanelKey key) {
    auto& viewer = core<SeqViewerCore>();
    viewer.notify(key, {&viewer.first, &viewer.last, &viewer.appended});
}

void SeqViewer::data(PanelKey key) {
    auto& viewer = core<SeqViewerCore>();
    viewer.notify(key, {&viewer.list, &viewer.first, &viewer.last, &viewer.replaced});
}

void SeqViewer::seqinfo(PanelKey key) {
    auto& viewer = core<SeqViewerCore>();
    viewer.notify(key, {&viewer.info});
}

} // namespace vorn
