// An operator at a panel, for tests. Elements are named by their address, in this process or another.
//
//     test::Operator panel;
//     panel.listBrowser("sets").select("zel_1");
//     panel.fillin("flaw").type("12");
//     EXPECT_EQ(panel.activator("store").press(), 0);
//     EXPECT_EQ(panel.text("state").value(), "ACTIVE");
//
// Every call runs the main loop to rest before and after what it does. An action waits for its answer and returns
// its status. A reading gives what the element last announced, as a panel would show it; `refresh()` asks anew.
// Both first wait for the element to be open, and throw if it does not open or answer.
#pragma once

#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/panel/client.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "platform/vorn/panel/iactivator.hpp"
#include "platform/vorn/panel/idisplay.hpp"
#include "platform/vorn/panel/ilistbrowser.hpp"
#include "platform/vorn/panel/ipointer.hpp"
#include "platform/vorn/panel/iseqviewer.hpp"
#include "platform/vorn/panel/isheet.hpp"
#include "platform/vorn/panel/istrfillin.hpp"
#include "platform/vorn/testing/ports.hpp"

#include <map>

namespace test {

template <class Self, class Client>
class Control {
public:
    Control(vorn::PanelKey key, const vorn::Str& address, typename Client::Handlers handlers = {});

    /// Does not wait.
    bool isopen() const;
    bool enabled() const { return ready().getEnable().value_or(false); }
    Self& refresh();
    /// Takes the element off the screen and puts it back, which clears a list browser.
    Self& reopen();

    /// For what is not to be waited for, such as a request to a halted object.
    vorn::PanelClient<Client>& port() { return port_; }

protected:
    const Client& ready() const;
    int act(const std::function<int(Client&)>& request);
    /// Nothing if the query fails.
    std::optional<vorn::Mrcrd> ask(const std::function<int(Client&)>& query, vorn::Mrcrd (Client::*rows)() const);

private:
    typename Client::Handlers withOutcome(typename Client::Handlers handlers);

    std::optional<int> outcome_; ///< of the latest request
    vorn::PanelClient<Client> port_;
};

class ActivatorControl : public Control<ActivatorControl, iactivator::Client> {
public:
    using Control::Control;

    int press();
};

class PointerControl : public Control<PointerControl, ipointer::Client> {
public:
    using Control::Control;

    int deliver(const vorn::Str& text);
};

template <class Self, class Client>
class TextControlBase : public Control<Self, Client> {
public:
    TextControlBase(vorn::PanelKey key, const vorn::Str& address);

    /// Empty if the owner's handler failed.
    vorn::Str value() const { return this->ready().getValue().value_or(""); }
    vorn::Str info() const { return this->ready().getInfo().value_or(""); }
    /// All values announced since the last call.
    vorn::Mstr takeValues();

private:
    vorn::Mstr values_;
};

class TextControl : public TextControlBase<TextControl, istrdisplay::Client> {
public:
    using TextControlBase::TextControlBase;
};

class FillinControl : public TextControlBase<FillinControl, istrfillin::Client> {
public:
    using TextControlBase::TextControlBase;

    int type(const vorn::Str& text);
};

class DisplayControl : public Control<DisplayControl, idisplay::Client> {
public:
    using Control::Control;

    vorn::image picture() const { return ready().getValue().value_or(vorn::image{}); }
};

template <class Self, class Client>
class ItemControl : public Control<Self, Client> {
public:
    ItemControl(vorn::PanelKey key, const vorn::Str& address);

    vorn::Mstr items() const { return this->ready().getItemlist().value_or(vorn::Mstr{}); }
    int select(const vorn::Str& item);
    int selectAll(bool selected = true);
    /// `ItemState` by `ItemName`, from one state query. Throws if that fails.
    std::map<vorn::Str, int> states(const vorn::Mstr& items);
    std::map<vorn::Str, int> states() { return states(items()); }

    /// What the notices have named since the last call.
    vorn::ListDiff takeListDiff();
    vorn::Mstr takeStateDiff();
    vorn::Mstr takeValueDiff();

private:
    vorn::ListDiff listDiff_;
    vorn::Mstr stateDiff_;
    vorn::Mstr valueDiff_;
};

/// In the queries, `columns` is a descriptor's text: "ItemName:string,Rect:drect". A failed one gives nothing.
class ListBrowserControl : public ItemControl<ListBrowserControl, ilistbrowser::Client> {
public:
    using ItemControl::ItemControl;

    std::optional<vorn::Mrcrd> values(const vorn::Mstr& items, const vorn::Str& table, std::string_view columns);
    vorn::Str cursor() const { return ready().getCursor().value_or(""); }
    int setCursor(const vorn::Str& item);
};

class SheetControl : public ItemControl<SheetControl, isheet::Client> {
public:
    using ItemControl::ItemControl;

    std::optional<vorn::Mrcrd> values(const vorn::Mstr& items, std::string_view columns);
    int update(const vorn::Mrcrd& rows);
    /// Moves or resizes one item.
    int drag(const vorn::Str& item, const vorn::Drect& rect);
    vorn::Dpnt dim() const { return ready().getSheetDim().value(); }
    double offs() const { return ready().getSheetOffs().value(); }
    double cylWidth() const { return ready().getCylWidth().value(); }
};

class SeqViewerControl : public Control<SeqViewerControl, iseqviewer::Client> {
public:
    using Control::Control;

    vorn::Mstr sequences() const { return ready().getSeqList().value(); }
    vorn::Mrcrd info() const { return ready().getSeqInfo().value(); }
    /// The numbers of the oldest value and of the one after the newest.
    vorn::Lpair range() const { return {ready().getFirst().value(), ready().getLast().value()}; }
    std::optional<vorn::Mrcrd> values(std::int32_t first, std::int32_t end, std::string_view columns);
};

/// Attaches to an element when it is first named, and stays attached.
class Operator {
public:
    explicit Operator(vorn::PanelKey key = 1) : key_(key) {}

    ActivatorControl& activator(const vorn::Str& address);
    PointerControl& pointer(const vorn::Str& address);
    TextControl& text(const vorn::Str& address);
    FillinControl& fillin(const vorn::Str& address);
    DisplayControl& display(const vorn::Str& address);
    ListBrowserControl& listBrowser(const vorn::Str& address);
    SheetControl& sheet(const vorn::Str& address);
    SeqViewerControl& seqViewer(const vorn::Str& address);

    /// Detaches from all elements.
    void leave();

private:
    template <class Kind>
    Kind& control(const vorn::Str& address);

    vorn::PanelKey key_;
    std::map<std::pair<vorn::Str, std::string_view>, std::shared_ptr<void>> controls_; ///< by address and kind
};

} // namespace test
