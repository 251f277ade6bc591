// The operator panel's elements, declared as members of an application object with their handlers:
//
//     vorn::StrFillin NameIf{this, "NameIf", {.onGetValue = [this] { return name; },
//                                             .onSetValue = on(&editor::NameIf_onSetValue)}};
//
// Each is a server port and an attribute that holds its address. docs/framework/panel.md has the rules.
#pragma once

#include "platform/vorn/panel/session.hpp"

namespace vorn {

/// The columns of a state query; the first is also that of every value query.
inline constexpr Field<Str> ItemName{"ItemName"};
inline constexpr Field<std::int16_t> ItemState{"ItemState"};

/// Answers a state query with one row per item.
template <class StateOf>
void fillItemStates(const Mstr& items, Mrcrd& rows, StateOf stateOf) {
    for (const Str& item : items)
        rows.append().set(ItemName, item).set(ItemState, static_cast<std::int16_t>(stateOf(item)));
}

struct ListDiff {
    Mstr added;
    Mstr removed;
};

struct ElementOptions {
    bool enabled = true;
    /// Requests are answered through their `PanelSession`, not by what their handlers return.
    bool answersExplicitly = false;
    Role role = Role::plain;
};

inline constexpr ElementOptions startsDisabled{.enabled = false};
inline constexpr ElementOptions answersExplicitly{.answersExplicitly = true};

/// What all elements share. A `key` names the one panel that is meant. A notice reads its handlers inside the call.
class PanelElement {
public:
    class Core;

    ~PanelElement();

    /// Holds while the port is closed and for panels that come later. For all panels, it overrides what single
    /// ones were told.
    void enable(bool on, PanelKey key = allPanels);

    void open();
    void close();
    const Attr<Str>& address() const;

protected:
    explicit PanelElement(std::unique_ptr<Core> core);

    template <class Kind>
    Kind& core() const {
        return static_cast<Kind&>(*core_);
    }

private:
    std::unique_ptr<Core> core_;
};

class Activator : public PanelElement {
public:
    struct Handlers {
        OnRequest<> onActivate;
        OnRequest<> onAbort;
    };

    Activator(applobjct* owner, Str name, Handlers handlers, ElementOptions options = {});
};

class Pointer : public PanelElement {
public:
    struct Handlers {
        OnRequest<const Str&> onDeliver;
        OnRequest<> onAbort;
    };

    Pointer(applobjct* owner, Str name, Handlers handlers, ElementOptions options = {});
};

class StrDisplay : public PanelElement {
public:
    struct Handlers {
        OnRead<Str> onGetInfo;
        OnRead<Str> onGetValue;
        OnRequest<> onAbort;
    };

    StrDisplay(applobjct* owner, Str name, Handlers handlers, ElementOptions options = {});

    void update(PanelKey key = allPanels);
};

class StrFillin : public PanelElement {
public:
    struct Handlers {
        OnRead<Str> onGetInfo;
        OnRead<Str> onGetValue;
        OnRequest<const Str&> onSetValue;
        OnRequest<> onAbort;
    };

    StrFillin(applobjct* owner, Str name, Handlers handlers, ElementOptions options = {});

    void update(PanelKey key = allPanels);
};

class Display : public PanelElement {
public:
    struct Handlers {
        OnRequest<> onFirstSubscr; ///< the first panel shows the element
        OnRequest<> onLastSubscr;  ///< the last one no longer does
        OnRead<image> onGetValue;
        OnRequest<> onAbort;
    };

    Display(applobjct* owner, Str name, Handlers handlers, ElementOptions options = {});

    void update(PanelKey key = allPanels);
};

/// The notices of list browsers and sheets.
class ItemElement : public PanelElement {
public:
    /// Items came or went.
    void list(PanelKey key = allPanels);
    /// The items that `onGetStateDiff` names have other states.
    void state(PanelKey key = allPanels);
    /// The items that `onGetValueDiff` names have other values.
    void value(PanelKey key = allPanels);

protected:
    using PanelElement::PanelElement;
};

class ListBrowser : public ItemElement {
public:
    struct Handlers {
        OnRequest<> onClear; ///< a panel no longer shows the list
        OnRequest<const Mstr&, Mrcrd&> onQryState;
        OnRequest<const Mstr&, const Str&, Mrcrd&> onQryValue; ///< items, table name, answer
        OnRequest<const Str&> onSelect;
        OnRequest<bool> onSelectAll;
        OnRead<Mstr> onGetItemList;
        OnRead<ListDiff> onGetListDiff; ///< where it names nothing, the item lists are compared
        OnRead<Mstr> onGetStateDiff;
        OnRead<Mstr> onGetValueDiff;
        OnRequest<const Str&> onSetCursor;
        OnRead<Str> onGetCursor;
        OnRequest<> onAbort;
    };

    ListBrowser(applobjct* owner, Str name, Handlers handlers, ElementOptions options = {});

    void cursor(PanelKey key = allPanels);
};

class Sheet : public ItemElement {
public:
    struct Handlers {
        OnRequest<const Mstr&, Mrcrd&> onQryState;
        OnRequest<const Mstr&, Mrcrd&> onQryValue;
        OnRequest<const Mrcrd&> onUpdValue;
        OnRequest<const Str&> onSelect;
        OnRequest<bool> onSelectAll;
        OnRead<Mstr> onGetItemList;
        OnRead<Mstr> onGetStateDiff;
        OnRead<Mstr> onGetValueDiff;
        OnRead<Dpnt> onGetSheetDim;
        OnRead<double> onGetSheetOffs;
        OnRead<double> onGetCylWidth;
        OnRequest<> onAbort;
    };

    Sheet(applobjct* owner, Str name, Handlers handlers, ElementOptions options = {});

    /// The sheet's size or the cylinder's width changed.
    void sheetdim(PanelKey key = allPanels);
    void sheetoffs(PanelKey key = allPanels);
};

class SeqViewer : public PanelElement {
public:
    struct Handlers {
        OnRequest<std::int32_t, std::int32_t, Mrcrd&> onQuery; ///< first, end, answer
        OnRead<Mstr> onGetSeqList;
        OnRead<Mstr> onGetSeqDiff;
        OnRead<Mrcrd> onGetSeqInfo;
        OnRead<std::int32_t> onGetFirst;
        OnRead<std::int32_t> onGetLast;
        OnRequest<> onAbort;
    };

    SeqViewer(applobjct* owner, Str name, Handlers handlers, ElementOptions options = {});

    /// Values were appended.
    void sequence(PanelKey key = allPanels);
    /// All values, and perhaps the sequences, are new.
    void data(PanelKey key = allPanels);
    void seqinfo(PanelKey key = allPanels);
};

} // namespace vorn
