/*
 * Lets a test work panel elements as a person at the panel would, turning asynchronous answers
 * into return values. An Operator keeps one control per address and kind, and each control owns a
 * port attached to its element. An action goes through act(), which waits for the element to be
 * open, sends the request and runs the main loop until a respond or close handler fills outcome_;
 * queries then read the rows. Announced values and differences pile up in the control until a take
 * method empties them.
 */
#include "platform/vorn/panel/testing/operator.hpp"

#include "platform/vorn/panel/element.hpp"

#include <typeinfo>

namespace test {

using vorn::Mrcrd, vorn::Mstr, vorn::PanelKey, vorn::Str;

namespace {

Mrcrd question(std::string_view columns) {
    return Mrcrd(vorn::Rcrddscr(columns));
}

void await(const vorn::Cltp& port, std::string_view what, const std::function<bool()>& done) {
    if (!runUntil(done))
        throw std::runtime_error("the panel element '" + port.getName() + "' " + Str(what));
    settle();
}

// Settles first, because notices still waiting in the loop would otherwise turn up only in the
// next take.
template <class T>
T take(T& collected) {
    settle();
    return std::exchange(collected, {});
}

} // namespace

// The handlers capture this, so a control must not move while its port lives. outcome_ is declared
// before port_ and so exists before a handler can write to it.
template <class Self, class Client>
Control<Self, Client>::Control(PanelKey key, const Str& address, typename Client::Handlers handlers)
    : port_(key, withOutcome(std::move(handlers))) {
    port_.attach(address);
}

// Replaces any cbClose and cbRespond passed in, since act() depends on both. A close ends a wait
// too, but keeps a status that came before it: 0 followed by a close stays 0.
template <class Self, class Client>
typename Client::Handlers Control<Self, Client>::withOutcome(typename Client::Handlers handlers) {
    handlers.cbClose = [this] { outcome_ = outcome_.value_or(unanswered); };
    handlers.cbRespond = [this](int status) { outcome_ = status; };
    return handlers;
}

template <class Self, class Client>
bool Control<Self, Client>::isopen() const {
    settle();
    return port_.isregistered();
}

template <class Self, class Client>
const Client& Control<Self, Client>::ready() const {
    // Lets a pending close take effect, or the wait could end at once on a registration about to
    // be lost.
    settle();
    await(port_, "does not open", [&] { return port_.isregistered(); });
    return port_;
}

template <class Self, class Client>
int Control<Self, Client>::act(const std::function<int(Client&)>& request) {
    ready();
    if (request(port_) < 0)
        return -1;
    // Drops the outcome of an earlier request or close. As this follows the sending, the answer
    // must come through the loop and not from within the request.
    outcome_.reset();
    await(port_, "does not answer", [&] { return outcome_.has_value(); });
    return *outcome_;
}

template <class Self, class Client>
std::optional<Mrcrd> Control<Self, Client>::ask(const std::function<int(Client&)>& query,
                                                Mrcrd (Client::*rows)() const) {
    // Covers the -1 of an unsent request as well; the rows could then be those of an earlier
    // answer.
    return act(query) != 0 ? std::nullopt : std::optional((port_.*rows)());
}

template <class Self, class Client>
Self& Control<Self, Client>::refresh() {
    act([&](Client&) { return port_.refresh(); });
    return static_cast<Self&>(*this);
}

// Waits twice: for the unregister to be answered or the element to close, then in refresh() for it
// to be open again.
template <class Self, class Client>
Self& Control<Self, Client>::reopen() {
    act(&Client::unregister);
    return refresh();
}

int ActivatorControl::press() {
    return act(&iactivator::Client::activate);
}

int PointerControl::deliver(const Str& text) {
    return act([&](auto& port) { return port.deliver_(text); });
}

// The handler writes to values_, which is constructed after the base that attaches the port, so it
// must not run before this constructor ends.
template <class Self, class Client>
TextControlBase<Self, Client>::TextControlBase(PanelKey key, const Str& address)
    : Control<Self, Client>(key, address, {.cbValue = [this](const Str& text) { values_.push_back(text); }}) {}

template <class Self, class Client>
Mstr TextControlBase<Self, Client>::takeValues() {
    return take(values_);
}

int FillinControl::type(const Str& text) {
    return act([&](auto& port) { return port.setValue(text); });
}

template <class Self, class Client>
ItemControl<Self, Client>::ItemControl(PanelKey key, const Str& address)
    : Control<Self, Client>(key, address,
                            {.cbListdiff =
                                 [this](const iitems::Listdiff& diff) {
                                     accumulate(listDiff_, {diff.Added, diff.Removed});
                                 },
                             .cbStatediff = [this](const Mstr& items) { vorn::accumulate(stateDiff_, items); },
                             .cbValuediff = [this](const Mstr& items) { vorn::accumulate(valueDiff_, items); }}) {}

template <class Self, class Client>
int ItemControl<Self, Client>::select(const Str& item) {
    return this->act([&](Client& port) { return port.select(item); });
}

template <class Self, class Client>
int ItemControl<Self, Client>::selectAll(bool selected) {
    return this->act([&](Client& port) { return port.selectall(selected); });
}

// An item absent from the answer is absent from the map, and if a name comes twice the later row
// wins.
template <class Self, class Client>
std::map<Str, int> ItemControl<Self, Client>::states(const Mstr& items) {
    const Mrcrd columns({vorn::ItemName, vorn::ItemState});
    const Mrcrd rows =
        this->ask([&](Client& port) { return port.querystate(items, columns); }, &Client::querystate_readres).value();
    std::map<Str, int> states;
    for (const auto row : rows)
        states[row[vorn::ItemName]] = row[vorn::ItemState];
    return states;
}

template <class Self, class Client>
vorn::ListDiff ItemControl<Self, Client>::takeListDiff() {
    return take(listDiff_);
}

template <class Self, class Client>
Mstr ItemControl<Self, Client>::takeStateDiff() {
    return take(stateDiff_);
}

template <class Self, class Client>
Mstr ItemControl<Self, Client>::takeValueDiff() {
    return take(valueDiff_);
}

std::optional<Mrcrd> ListBrowserControl::values(const Mstr& items, const Str& table, std::string_view columns) {
    return ask([&](auto& port) { return port.queryvalue(items, table, question(columns)); },
               &ilistbrowser::Client::queryvalue_readres);
}

int ListBrowserControl::setCursor(const Str& item) {
    return act([&](auto& port) { return port.setCursor(item); });
}

std::optional<Mrcrd> SheetControl::values(const Mstr& items, std::string_view columns) {
    return ask([&](auto& port) { return port.queryvalue(items, question(columns)); },
               &isheet::Client::queryvalue_readres);
}

int SheetControl::update(const Mrcrd& rows) {
    return act([&](auto& port) { return port.updvalue(rows); });
}

int SheetControl::drag(const Str& item, const vorn::Drect& rect) {
    Mrcrd rows = question("ItemName:string,Rect:drect");
    rows.append().set(vorn::ItemName, item).set("Rect", rect);
    return update(rows);
}

std::optional<Mrcrd> SeqViewerControl::values(std::int32_t first, std::int32_t end, std::string_view columns) {
    return ask([&](auto& port) { return port.query(first, end, question(columns)); },
               &iseqviewer::Client::query_readres);
}

// The type name in the key gives text("flaw") and fillin("flaw") separate controls, and makes the
// cast below fit the stored object. The map can hold a mere view of it because type names are
// static.
template <class Kind>
Kind& Operator::control(const Str& address) {
    std::shared_ptr<void>& control = controls_[{address, typeid(Kind).name()}];
    if (!control)
        control = std::make_shared<Kind>(key_, address);
    settle();
    return *static_cast<Kind*>(control.get());
}

ActivatorControl& Operator::activator(const Str& address) {
    return control<ActivatorControl>(address);
}

PointerControl& Operator::pointer(const Str& address) {
    return control<PointerControl>(address);
}

TextControl& Operator::text(const Str& address) {
    return control<TextControl>(address);
}

FillinControl& Operator::fillin(const Str& address) {
    return control<FillinControl>(address);
}

DisplayControl& Operator::display(const Str& address) {
    return control<DisplayControl>(address);
}

ListBrowserControl& Operator::listBrowser(const Str& address) {
    return control<ListBrowserControl>(address);
}

SheetControl& Operator::sheet(const Str& address) {
    return control<SheetControl>(address);
}

SeqViewerControl& Operator::seqViewer(const Str& address) {
    return control<SeqViewerControl>(address);
}

// References handed out earlier become invalid. Naming an element again makes a new control with
// nothing collected.
void Operator::leave() {
    controls_.clear();
    settle();
}

// The templates are defined in this source file, so a new control class needs its bases
// instantiated here, below the definitions. Item and text controls take two lines, since
// instantiating their direct base does not instantiate all members of Control.
template class Control<ActivatorControl, iactivator::Client>;
template class Control<PointerControl, ipointer::Client>;
template class Control<TextControl, istrdisplay::Client>;
template class Control<FillinControl, istrfillin::Client>;
template class Control<DisplayControl, idisplay::Client>;
template class Control<ListBrowserControl, ilistbrowser::Client>;
template class Control<SheetControl, isheet::Client>;
template class Control<SeqViewerControl, iseqviewer::Client>;
template class TextControlBase<TextControl, istrdisplay::Client>;
template class TextControlBase<FillinControl, istrfillin::Client>;
template class ItemControl<ListBrowserControl, ilistbrowser::Client>;
template class ItemControl<SheetControl, isheet::Client>;

} // namespace test
