// The panel's side of each element: its client port and what it last heard, and the operations that the widgets call.
// A widget only reads this state and calls these operations; `onChange` tells it to read again.
//
// All of it runs on the main thread. Requests of one element go out one at a time, in the order asked.
#pragma once

#include "platform/opdesk/panel_file.hpp"
#include "platform/opdesk/picture.hpp"
#include "platform/opdesk/vocabulary.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/panel/client.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "platform/vorn/panel/iactivator.hpp"
#include "platform/vorn/panel/idisplay.hpp"
#include "platform/vorn/panel/ilistbrowser.hpp"
#include "platform/vorn/panel/ipointer.hpp"
#include "platform/vorn/panel/iseqviewer.hpp"
#include "platform/vorn/panel/isheet.hpp"
#include "platform/vorn/panel/istrfillin.hpp"

#include <deque>

namespace opdesk {

/// What the panel's elements share: how it words, measures and shows.
struct Look {
    Vocabulary vocabulary;
    GammaTable gamma = gammaTable(0);
    bool turned = false;
};

/// Called with a request's status once it is answered, or with -1 when it could not be sent or the element closed.
using Answered = std::function<void(int status)>;

class Element {
public:
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;
    virtual ~Element() = default;

    const ElementSpec& spec() const { return spec_; }
    Str caption() const { return spec_.text.empty() ? Str() : look_.vocabulary.text(spec_.text); }

    /// Some server has the address.
    virtual bool served() const = 0;
    /// The server has taken the panel and told it everything.
    virtual bool registered() const = 0;
    /// Registered and enabled: the operator may use it. Otherwise it is shown grey.
    virtual bool usable() const = 0;

    /// The look has changed: pictures are converted again.
    virtual void relook() {}
    /// Whether the panel shows it now; all are shown until the panel says otherwise.
    virtual void show(bool shown) = 0;

    /// For the widget that shows the element.
    std::function<void()> onChange;

protected:
    Element(const ElementSpec& spec, const Look& look) : spec_(spec), look_(look) {}

    void changed() const {
        if (onChange)
            onChange();
    }

    const ElementSpec& spec_;
    const Look& look_;
};

/// One element's client port, registered with the panel's key, and its queue of requests.
template <class Client>
class Port {
public:
    using Handlers = typename Client::Handlers;

    /// `opened` runs when the port has registered, `changed` on every change of its state or its values.
    Port(vorn::PanelKey key, const Str& address, Handlers handlers, std::function<void()> opened,
         std::function<void()> changed);
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    bool served() const { return client_.isconnected(); }
    bool registered() const { return client_.isregistered(); }
    bool usable() const { return registered() && client_.getEnable().value_or(false); }
    const Client& client() const { return client_; }

    /// `request` sends on the client and returns its result; `answered` may be empty.
    void send(std::function<int(Client&)> request, Answered answered = {});
    /// Whether the panel shows the element, as the element counts its audience: a hidden one is unregistered, and
    /// registers again, reading everything anew, when it is shown.
    void show(bool shown);

private:
    struct Pending {
        std::function<int(Client&)> request;
        Answered answered;
    };

    void sendNext();
    void failAll();

    vorn::PanelKey key_;
    bool shown_ = true;
    std::deque<Pending> pending_;
    std::optional<Answered> awaited_;
    std::function<void()> opened_;
    std::function<void()> changed_;
    vorn::PanelClient<Client> client_;
};

/// An element with one port.
template <class Client>
class ElementWith : public Element {
public:
    bool served() const override { return port_.served(); }
    bool registered() const override { return port_.registered(); }
    bool usable() const override { return port_.usable(); }
    void show(bool shown) override { port_.show(shown); }

protected:
    ElementWith(const ElementSpec& spec, const Look& look, vorn::PanelKey key, typename Client::Handlers handlers = {})
        : Element(spec, look),
          port_(
              key, spec.address, std::move(handlers), [this] { opened(); }, [this] { changed(); }) {}

    virtual void opened() {}

    Port<Client> port_;
};

class ActivatorElement : public ElementWith<iactivator::Client> {
public:
    ActivatorElement(const ElementSpec& spec, const Look& look, vorn::PanelKey key);

    void press(Answered answered = {});
};

/// A text display, or a fill-in, whose values may be in a unit.
template <class Client>
class TextElement : public ElementWith<Client> {
public:
    TextElement(const ElementSpec& spec, const Look& look, vorn::PanelKey key)
        : ElementWith<Client>(spec, look, key,
                              {.cbInfo = [this](const Str&) { this->changed(); },
                               .cbValue = [this](const Str&) { this->changed(); }}) {}

    /// The value as the element gives it.
    Str value() const { return this->port_.client().getValue().value_or(""); }
    Str info() const { return this->port_.client().getInfo().value_or(""); }
    /// The value in the unit, as the operator reads it.
    Str shown() const { return this->look_.vocabulary.show(this->spec_.unit, value()); }
    /// The unit's text, if the element has a defined unit.
    Str unitText() const {
        const Unit* unit = this->look_.vocabulary.unit(this->spec_.unit);
        return unit ? unit->text : Str();
    }
};

using StrDisplayElement = TextElement<istrdisplay::Client>;

class FillinElement : public TextElement<istrfillin::Client> {
public:
    using TextElement::TextElement;

    /// Sends what the operator typed, converted from the unit. A text that is no number of the unit is refused at
    /// once. After a refusal the widget shows `shown()` again, the old text.
    void type(const Str& typed, Answered answered = {});
};

/// A picture, and the pointer that takes what the operator marks on it.
class DisplayElement : public ElementWith<idisplay::Client> {
public:
    DisplayElement(const ElementSpec& spec, const Look& look, vorn::PanelKey key);

    /// Also the pointer's address, where it has one.
    bool served() const override { return port_.served() && pointerServed(); }
    bool pictureServed() const { return port_.served(); }
    bool pointerServed() const { return !pointer_ || pointer_->served(); }
    /// The latest picture as the screen shows it.
    const ScreenPicture& picture() const { return picture_; }
    void relook() override;

    bool points() const { return pointer_.has_value(); }
    bool pointerUsable() const { return pointer_ && pointer_->usable(); }
    /// A pixel of the shown picture: delivers the picture's pixel there, as "x:y".
    void mark(vorn::Lpnt shown, Answered answered = {});
    /// Two corners of a rectangle on the shown picture, both inside it: delivers the picture's pixels that it
    /// covers, as "left:top:right:bottom" with right and bottom outside.
    void drag(vorn::Lpnt from, vorn::Lpnt to, Answered answered = {});

private:
    void convert();
    void deliver(const Str& text, Answered answered);

    ScreenPicture picture_;
    std::optional<Port<ipointer::Client>> pointer_;
};

/// The rows that a list browser or a sheet knows of its items: states and values by item name.
struct ItemRows {
    Mstr items;
    std::map<Str, int> states;
    std::map<Str, vorn::Mrcrd> values; ///< one row each, in the columns that were asked for

    void remove(const Mstr& names);
};

/// What a list browser and a sheet share: the item list, kept with the states and values queried for its items.
template <class Client>
class ItemsElement : public ElementWith<Client> {
public:
    const ItemRows& rows() const { return rows_; }

    /// A click on an item: the owner decides whether it is now selected or not.
    void select(const Str& item, Answered answered = {});

protected:
    /// `handlers` holds the kind's own callbacks; those of the items are added.
    ItemsElement(const ElementSpec& spec, const Look& look, vorn::PanelKey key, typename Client::Handlers handlers);

    /// Whether the element shows values of its items besides their states.
    virtual bool showsValues() const { return true; }
    /// Sends the query of the values of `items`, with the result of the send.
    virtual int askValues(Client& client, const Mstr& items) const = 0;
    void queryValues(const Mstr& items);

private:
    void opened() override;
    void applyDiff(const iitems::Listdiff& diff);
    void queryStates(const Mstr& items);

    ItemRows rows_;
};

class ListElement : public ItemsElement<ilistbrowser::Client> {
public:
    ListElement(const ElementSpec& spec, const Look& look, vorn::PanelKey key);

    Str cursor() const { return port_.client().getCursor().value_or(""); }

    void selectAll(Answered answered = {});
    void clear(Answered answered = {});

private:
    bool showsValues() const override;
    int askValues(ilistbrowser::Client& client, const Mstr& items) const override;

    vorn::Mrcrd columns_;
};

class SheetElement : public ItemsElement<isheet::Client> {
public:
    static constexpr vorn::Field<vorn::Drect> Rect{"Rect"};

    SheetElement(const ElementSpec& spec, const Look& look, vorn::PanelKey key);

    vorn::Dpnt dim() const { return port_.client().getSheetDim().value_or(vorn::Dpnt{}); }
    /// The sheet's top left corner: its coordinates have their origin at its centre, which lies `SheetOffs` across.
    vorn::Dpnt corner() const { return {port_.client().getSheetOffs().value_or(0) - dim().x / 2, -dim().y / 2}; }
    /// The item's rectangle in sheet units; nothing when it has none.
    std::optional<vorn::Drect> rectOf(const Str& item) const;
    /// The topmost item at a point of the sheet, the last one listed first.
    std::optional<Str> itemAt(vorn::Dpnt point) const;

    /// Moves or resizes an item (`onUpdValue`).
    void drag(const Str& item, const vorn::Drect& rect, Answered answered = {});

private:
    int askValues(isheet::Client& client, const Mstr& items) const override;
};

/// Shows a page of values at a time.
class SeqElement : public ElementWith<iseqviewer::Client> {
public:
    SeqElement(const ElementSpec& spec, const Look& look, vorn::PanelKey key);

    /// The numbers of the values on the page: first, and the one after the last.
    vorn::Lpair page() const { return page_; }
    const vorn::Mrcrd& values() const { return values_; }
    Mstr sequences() const { return port_.client().getSeqList().value_or(Mstr{}); }
    /// The numbers of the oldest value and of the one after the newest.
    vorn::Lpair range() const;

    /// Pages towards the oldest values (negative) or the newest; stops at either end.
    void turn(int pages, Answered answered = {});
    /// The newest values, and following them as they come.
    void newest(Answered answered = {});

private:
    void opened() override;
    void query(Answered answered = {});

    vorn::Mrcrd columns_;
    vorn::Mrcrd values_;
    vorn::Lpair page_;
    bool following_ = true;
};

/// The element of the kind that the panel file names.
std::unique_ptr<Element> makeElement(const ElementSpec& spec, const Look& look, vorn::PanelKey key);

} // namespace opdesk
