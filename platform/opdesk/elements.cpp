/*
 * Connects the elements of a panel to their servers and keeps what they show. Port queues requests
 * and has one out at a time, since an answer brings a status but no mark of the request it belongs
 * to. An element sends through its port, stores the result when the status comes back and then
 * calls changed to tell its listener. When a port opens or is shown again it runs opened, where
 * elements with rows or pages read everything anew.
 */
#include "platform/opdesk/elements.hpp"

#include "platform/vorn/values/text.hpp"

namespace opdesk {

// The port sets the connection, enable, open, close and respond handlers itself, replacing what
// the caller put there, and leaves the others, such as cbValue, to the element.
template <class Client>
Port<Client>::Port(vorn::PanelKey key, const Str& address, Handlers handlers, std::function<void()> opened,
                   std::function<void()> changed)
    : key_(key),
      opened_(std::move(opened)),
      changed_(std::move(changed)),
      client_(
          key,
          [&] {
              handlers.cbConnect = [this] { changed_(); };
              handlers.cbDisconn = [this] { changed_(); };
              handlers.cbAbort = [this] { changed_(); };
              handlers.cbEnable = [this](bool) { changed_(); };
              handlers.cbOpen = [this] {
                  // The port was hidden before this open, so it asks to be unregistered first,
                  // ahead of whatever opened_ queues.
                  if (!shown_)
                      send([](Client& client) { return client.unregister(); });
                  opened_();
                  sendNext();
                  changed_();
              };
              handlers.cbClose = [this] {
                  failAll();
                  changed_();
              };
              handlers.cbRespond = [this](std::int16_t status) {
                  if (awaited_) {
                      // Taken out before the call, because the answer may send again, and sendNext
                      // starts nothing while awaited_ is set. An empty function still counts as
                      // set: it marks a request whose sender wants no answer.
                      const Answered answered = std::move(*std::exchange(awaited_, std::nullopt));
                      if (answered)
                          answered(status);
                  }
                  sendNext();
              };
              return handlers;
          }(),
          vorn::Delivery::MainLoop) {
    // Attached last, when the members that the handlers use exist.
    client_.attach(address);
}

template <class Client>
void Port<Client>::send(std::function<int(Client&)> request, Answered answered) {
    // Nothing is queued without a registration, and the caller gets its -1 before send returns.
    if (!registered()) {
        if (answered)
            answered(-1);
        return;
    }
    pending_.push_back({std::move(request), std::move(answered)});
    sendNext();
}

// The flag changes even if the request cannot be sent; the handler for the next open then acts on
// it.
template <class Client>
void Port<Client>::show(bool shown) {
    if (std::exchange(shown_, shown) == shown)
        return;
    if (!shown)
        return send([](Client& client) { return client.unregister(); });
    // Everything is read anew, as after an open.
    send([this](Client& client) { return client.register_(key_); },
         [this](int status) {
             // After a failure nothing is read here; the next open does that.
             if (status < 0)
                 return;
             opened_();
             changed_();
         });
}

// Goes on until a request is out: if the first of three fails at once and the second is accepted,
// the first is answered with -1 and the third waits for the second's response.
template <class Client>
void Port<Client>::sendNext() {
    while (!awaited_ && !pending_.empty() && registered()) {
        Pending next = std::move(pending_.front());
        pending_.pop_front();
        // Set before the request runs, so that an answer coming within the call would find it. It
        // is a copy, since next.answered is still needed if the request fails.
        awaited_ = next.answered;
        if (next.request(client_) >= 0)
            return;
        awaited_.reset();
        if (next.answered)
            next.answered(-1);
    }
}

// Empties the port before it answers, because an answer may send again and would change the queue
// during the walk. The request that is out is answered first, then the waiting ones in their
// order.
template <class Client>
void Port<Client>::failAll() {
    std::vector<Answered> unanswered;
    if (awaited_)
        unanswered.push_back(std::move(*std::exchange(awaited_, std::nullopt)));
    for (Pending& pending : pending_)
        unanswered.push_back(std::move(pending.answered));
    pending_.clear();
    for (const Answered& answered : unanswered)
        if (answered)
            answered(-1);
}

// The bodies of the template are in this source file, so a client type used elsewhere needs its
// line here to link.
template class Port<iactivator::Client>;
template class Port<istrdisplay::Client>;
template class Port<istrfillin::Client>;
template class Port<idisplay::Client>;
template class Port<ipointer::Client>;
template class Port<ilistbrowser::Client>;
template class Port<isheet::Client>;
template class Port<iseqviewer::Client>;

ActivatorElement::ActivatorElement(const ElementSpec& spec, const Look& look, vorn::PanelKey key)
    : ElementWith(spec, look, key) {}

void ActivatorElement::press(Answered answered) {
    port_.send([](iactivator::Client& client) { return client.activate(); }, std::move(answered));
}

void FillinElement::type(const Str& typed, Answered answered) {
    const std::optional<Str> value = look_.vocabulary.read(spec_.unit, typed);
    if (!value) {
        // Nothing is sent, but the listener is told, so that the old value can replace the typed
        // text.
        changed();
        if (answered)
            answered(-1);
        return;
    }
    port_.send([value = *value](istrfillin::Client& client) { return client.setValue(value); },
               [this, answered = std::move(answered)](int status) {
                   changed(); // a refusal shows the old text again
                   if (answered)
                       answered(status);
               });
}

DisplayElement::DisplayElement(const ElementSpec& spec, const Look& look, vorn::PanelKey key)
    : ElementWith(spec, look, key, {.cbValue = [this](const vorn::image&) {
                      convert();
                      changed();
                  }}) {
    // Without a pointer address pointer_ stays empty, and deliver answers -1. The pointer has
    // nothing to read on opening, hence the empty function.
    if (!spec.pointer.empty())
        pointer_.emplace(
            key, spec.pointer, ipointer::Client::Handlers{}, [] {}, [this] { changed(); });
}

void DisplayElement::relook() {
    convert();
    changed();
}

// Without a value an empty image is converted, so the last picture does not stay as if it were
// current.
void DisplayElement::convert() {
    toScreen(port_.client().getValue().value_or(vorn::image{}), look_.gamma, look_.turned, picture_);
}

// The point is given on the picture as it is shown, and pictureAt leads it back through the turn
// before it is sent. A point outside is answered with -1 and not sent.
void DisplayElement::mark(vorn::Lpnt shown, Answered answered) {
    const vorn::Lpnt size{picture_.width, picture_.height};
    if (!vorn::Lrect{0, 0, size.x, size.y}.contains(shown)) {
        if (answered)
            answered(-1);
        return;
    }
    deliver(vorn::toText(pictureAt(shown, size, look_.turned)), std::move(answered));
}

void DisplayElement::drag(vorn::Lpnt from, vorn::Lpnt to, Answered answered) {
    const vorn::Lpnt size{picture_.width, picture_.height};
    const vorn::Lrect whole{0, 0, size.x, size.y};
    if (!whole.contains(from) || !whole.contains(to)) {
        if (answered)
            answered(-1);
        return;
    }
    const vorn::Lpnt a = pictureAt(from, size, look_.turned);
    const vorn::Lpnt b = pictureAt(to, size, look_.turned);
    // Turning or dragging backwards can swap the corners, so they are sorted, and the + 1 takes in
    // the last pixel: unturned, a drag from (10, 20) to (4, 8) covers 4, 8, 11, 21.
    const vorn::Lrect covered{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1};
    deliver(vorn::toText(covered), std::move(answered));
}

// A point and a rectangle go the same way, as text.
void DisplayElement::deliver(const Str& text, Answered answered) {
    if (!pointer_) {
        if (answered)
            answered(-1);
        return;
    }
    pointer_->send([text](ipointer::Client& client) { return client.deliver_(text); }, std::move(answered));
}

// Leaves items to the caller. A name without a row does no harm, so a name may come twice.
void ItemRows::remove(const Mstr& names) {
    for (const Str& name : names) {
        states.erase(name);
        values.erase(name);
    }
}

namespace {

const vorn::Rcrddscr stateColumns("ItemName:string,ItemState:int16");

/// The items of `items` that `list` holds.
Mstr present(const Mstr& items, const Mstr& list) {
    // Keeps the order of items: a, c against the list a, b gives a. The diffs pass through here,
    // so that nothing is asked about an item that is not listed.
    Mstr found;
    for (const Str& item : items)
        if (std::find(list.begin(), list.end(), item) != list.end())
            found.push_back(item);
    return found;
}

/// Keeps the rows of listed items only.
void keepListed(ItemRows& rows, const Mstr& list) {
    // Collected first, since erasing from a map during the walk would invalidate the iterator in
    // use.
    Mstr gone;
    for (const auto& [item, state] : rows.states)
        if (std::find(list.begin(), list.end(), item) == list.end())
            gone.push_back(item);
    for (const auto& [item, values] : rows.values)
        if (std::find(list.begin(), list.end(), item) == list.end())
            gone.push_back(item);
    rows.remove(gone);
    rows.items = list;
}

// Rows are added or overwritten; an item that the answer omits keeps its state.
void storeStates(ItemRows& rows, const vorn::Mrcrd& answer) {
    for (std::size_t row = 0; row < answer.size(); ++row)
        rows.states[answer.get(row, vorn::ItemName)] = answer.get(row, vorn::ItemState);
}

// Each item gets a table of one row with the answer's columns, so its values are read at row 0.
void storeValues(ItemRows& rows, const vorn::Mrcrd& answer) {
    for (std::size_t row = 0; row < answer.size(); ++row) {
        vorn::Mrcrd one(answer.descriptor());
        one.append(answer[row]);
        rows.values[answer.get(row, vorn::ItemName)] = std::move(one);
    }
}

// With the name, it comes first, because storeValues finds the item by it; a column of the file
// with that name is then skipped, so that it is not asked for twice.
vorn::Mrcrd columnsOf(const ElementSpec& spec, bool withName) {
    std::vector<vorn::Column> columns;
    if (withName)
        columns.emplace_back(vorn::ItemName.name, vorn::FieldType::String);
    for (const Column& column : spec.columns)
        if (!withName || column.name != vorn::ItemName.name)
            columns.emplace_back(column.name, column.type);
    return vorn::Mrcrd(vorn::Rcrddscr(std::move(columns)));
}

} // namespace

template <class Client>
ItemsElement<Client>::ItemsElement(const ElementSpec& spec, const Look& look, vorn::PanelKey key,
                                   typename Client::Handlers handlers)
    : ElementWith<Client>(spec, look, key, [&] {
          // A new list by itself prunes the rows and asks for nothing; the states and values of
          // additions are queried from the list diff.
          handlers.cbItemlist = [this](const Mstr& items) {
              keepListed(rows_, items);
              this->changed();
          };
          handlers.cbListdiff = [this](const iitems::Listdiff& diff) { applyDiff(diff); };
          handlers.cbStatediff = [this](const Mstr& items) { queryStates(present(items, rows_.items)); };
          handlers.cbValuediff = [this](const Mstr& items) { queryValues(present(items, rows_.items)); };
          return handlers;
      }()) {}

template <class Client>
void ItemsElement<Client>::opened() {
    // Starts with no states and values, so nothing from before the opening passes for current;
    // they fill in as the two queries are answered.
    rows_ = {.items = this->port_.client().getItemlist().value_or(Mstr{})};
    queryStates(rows_.items);
    queryValues(rows_.items);
}

template <class Client>
void ItemsElement<Client>::applyDiff(const iitems::Listdiff& diff) {
    // An item removed and added again is still in the list, so keepListed alone would keep its old
    // rows. Removing it first makes it start empty.
    rows_.remove(diff.Removed);
    keepListed(rows_, this->port_.client().getItemlist().value_or(Mstr{}));
    queryStates(present(diff.Added, rows_.items));
    queryValues(present(diff.Added, rows_.items));
    this->changed();
}

template <class Client>
void ItemsElement<Client>::queryStates(const Mstr& items) {
    if (items.empty())
        return;
    // The items are copied into the request, which may have to wait in the queue.
    this->port_.send([items](Client& client) { return client.querystate(items, vorn::Mrcrd(stateColumns)); },
                     [this](int status) {
                         if (status < 0)
                             return;
                         // Read inside the answer, before the port sends its next request.
                         storeStates(rows_, this->port_.client().querystate_readres());
                         this->changed();
                     });
}

template <class Client>
void ItemsElement<Client>::queryValues(const Mstr& items) {
    if (items.empty() || !showsValues())
        return;
    this->port_.send([this, items](Client& client) { return askValues(client, items); },
                     [this](int status) {
                         if (status < 0)
                             return;
                         storeValues(rows_, this->port_.client().queryvalue_readres());
                         this->changed();
                     });
}

template <class Client>
void ItemsElement<Client>::select(const Str& item, Answered answered) {
    this->port_.send([item](Client& client) { return client.select(item); }, std::move(answered));
}

ListElement::ListElement(const ElementSpec& spec, const Look& look, vorn::PanelKey key)
    : ItemsElement(spec, look, key, {.cbCursor = [this](const Str&) { changed(); }}), columns_(columnsOf(spec, true)) {}

// Without columns in the panel file there is nothing to ask for, and queryValues sends no request.
bool ListElement::showsValues() const {
    return !spec_.columns.empty();
}

int ListElement::askValues(ilistbrowser::Client& client, const Mstr& items) const {
    return client.queryvalue(items, spec_.table, columns_);
}

void ListElement::selectAll(Answered answered) {
    port_.send([](ilistbrowser::Client& client) { return client.selectall(true); }, std::move(answered));
}

void ListElement::clear(Answered answered) {
    port_.send([](ilistbrowser::Client& client) { return client.selectall(false); }, std::move(answered));
}

SheetElement::SheetElement(const ElementSpec& spec, const Look& look, vorn::PanelKey key)
    : ItemsElement(spec, look, key,
                   {.cbSheetDim = [this](const vorn::Dpnt&) { changed(); },
                    .cbSheetOffs = [this](double) { changed(); },
                    .cbCylWidth = [this](double) { changed(); }}) {}

int SheetElement::askValues(isheet::Client& client, const Mstr& items) const {
    return client.queryvalue(items, vorn::Mrcrd({vorn::ItemName, SheetElement::Rect}));
}

// Gives nothing until the item's values have been answered.
std::optional<vorn::Drect> SheetElement::rectOf(const Str& item) const {
    const auto found = rows().values.find(item);
    return found == rows().values.end() ? std::nullopt : found->second.tryGet(0, Rect);
}

// Goes backwards, so of overlapping rectangles the later item's is hit. The edges x1 and y1 are
// outside: with neighbours from 0 to 10 and from 10 to 20, x = 10 hits the second.
std::optional<Str> SheetElement::itemAt(vorn::Dpnt point) const {
    for (auto item = rows().items.rbegin(); item != rows().items.rend(); ++item)
        if (const std::optional<vorn::Drect> rect = rectOf(*item))
            if (rect->x0 <= point.x && point.x < rect->x1 && rect->y0 <= point.y && point.y < rect->y1)
                return *item;
    return std::nullopt;
}

// The new place is not stored here. Whether the request succeeds or fails, the item's values are
// queried again, and that query is queued before the caller is answered.
void SheetElement::drag(const Str& item, const vorn::Drect& rect, Answered answered) {
    vorn::Mrcrd rows({vorn::ItemName, Rect});
    rows.append().set(vorn::ItemName, item).set(Rect, rect);
    port_.send([rows](isheet::Client& client) { return client.updvalue(rows); },
               [this, item, answered = std::move(answered)](int status) {
                   queryValues({item}); // shows where the owner has put it
                   if (answered)
                       answered(status);
               });
}

SeqElement::SeqElement(const ElementSpec& spec, const Look& look, vorn::PanelKey key)
    : ElementWith(spec, look, key,
                  {.cbSeqList = [this](const Mstr&) { changed(); },
                   .cbFirst = [this](std::int32_t) { changed(); },
                   .cbLast = [this](std::int32_t) { changed(); },
                   .cbSequence =
                       [this](const Mstr&) {
                           // A user who has turned back is left on the page; cbData then queries
                           // that same page again.
                           if (following_)
                               newest();
                       },
                   .cbData = [this] { following_ ? newest() : query(); }}),
      columns_(columnsOf(spec, false)) {}

// Zeros stand in where the client has no value.
vorn::Lpair SeqElement::range() const {
    return {port_.client().getFirst().value_or(0), port_.client().getLast().value_or(0)};
}

void SeqElement::opened() {
    newest();
}

// With a range of 0 to 25 and pages of 10 this asks for 15 to 25; a range of 0 to 4 gives 0 to 4.
// From here on the element follows new sequences.
void SeqElement::newest(Answered answered) {
    const vorn::Lpair all = range();
    following_ = true;
    page_ = {std::max(all.first, all.second - spec_.pageSize), all.second};
    query(std::move(answered));
}

// With a range of 0 to 25, pages of 10 and 15 to 25 shown, turn(-1) gives 5 to 15, and a second
// one wants -5 and is held at 0 to 10. Reaching the last start, 15, goes through newest, which
// resumes following.
void SeqElement::turn(int pages, Answered answered) {
    const vorn::Lpair all = range();
    // Computed in 64 bits, since pages times the page size may exceed 32.
    const std::int64_t wanted = std::int64_t(page_.first) + std::int64_t(pages) * spec_.pageSize;
    // Not below all.first, as std::clamp needs its bounds in order. A range that fits on one page
    // has this single start, so turning it keeps following.
    const std::int32_t lastStart = std::max(all.first, all.second - spec_.pageSize);
    const auto first = static_cast<std::int32_t>(std::clamp<std::int64_t>(wanted, all.first, lastStart));
    if (first == lastStart)
        return newest(std::move(answered));
    following_ = false;
    page_ = {first, std::min(first + spec_.pageSize, all.second)};
    query(std::move(answered));
}

// The page is copied into the request, as page_ may move on before its turn comes. Until a good
// answer arrives values_ holds the rows of the earlier page, and after a failed one it keeps them;
// changed is called either way.
void SeqElement::query(Answered answered) {
    port_.send(
        [this, page = page_](iseqviewer::Client& client) { return client.query(page.first, page.second, columns_); },
        [this, answered = std::move(answered)](int status) {
            if (status >= 0)
                values_ = port_.client().query_readres();
            changed();
            if (answered)
                answered(status);
        });
}

template class ItemsElement<ilistbrowser::Client>;
template class ItemsElement<isheet::Client>;

std::unique_ptr<Element> makeElement(const ElementSpec& spec, const Look& look, vorn::PanelKey key) {
    // A kind added to the enumeration needs a case here, since the desk uses the returned element
    // straight away.
    switch (spec.kind) {
    case Kind::activator: return std::make_unique<ActivatorElement>(spec, look, key);
    case Kind::strdisplay: return std::make_unique<StrDisplayElement>(spec, look, key);
    case Kind::fillin: return std::make_unique<FillinElement>(spec, look, key);
    case Kind::display: return std::make_unique<DisplayElement>(spec, look, key);
    case Kind::listbrowser: return std::make_unique<ListElement>(spec, look, key);
    case Kind::sheet: return std::make_unique<SheetElement>(spec, look, key);
    case Kind::seqviewer: return std::make_unique<SeqElement>(spec, look, key);
    }
    return nullptr;
}

} // namespace opdesk
