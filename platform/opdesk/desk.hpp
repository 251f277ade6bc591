// A running panel: the elements of its pages, attached with the panel's key, and how it words and shows them. It is
// shown once a server has answered at every address of its file, and refused if one stays silent.
#pragma once

#include "platform/opdesk/elements.hpp"
#include "platform/vorn/loop/timer.hpp"

namespace opdesk {

class Desk;

/// What draws a panel, or stands in for a drawing.
class Screen {
public:
    virtual ~Screen() = default;

    /// The panel is accepted: from now on it is shown.
    virtual void show() = 0;
    /// Texts, units, the machine state or the look have changed.
    virtual void refresh() = 0;
    /// The element's rectangle on the screen; nothing where nothing is drawn.
    virtual std::optional<vorn::Lrect> placeOf(const Element&) const { return std::nullopt; }
};

/// What `dmu_start` gives.
struct DeskSettings {
    Str name;
    vorn::Lpnt origin;
    vorn::PanelKey key = 1;
    double gamma = 0;
    int direction = 1;
};

class Desk {
public:
    enum class Status { waiting, shown, refused };
    using ScreenMaker = std::function<std::unique_ptr<Screen>(Desk&)>;

    /// Throws `PanelFileError` where an element's address is served by an element of another kind.
    Desk(PanelFile file, DeskSettings settings, const ScreenMaker& makeScreen);
    Desk(const Desk&) = delete;
    Desk& operator=(const Desk&) = delete;
    ~Desk();

    Status status() const { return status_; }
    /// Why the panel was refused: one "file:line: ..." line for each address that no element serves.
    const Mstr& refusal() const { return refusal_; }

    const PanelFile& file() const { return file_; }
    const DeskSettings& settings() const { return settings_; }
    std::size_t pageCount() const { return pages_.size(); }
    const std::vector<std::unique_ptr<Element>>& page(std::size_t index) const { return pages_.at(index); }
    /// The first element at the address, of any page; null if there is none.
    Element* element(std::string_view address) const;
    template <class Kind>
    Kind& element(std::string_view address) const {
        return dynamic_cast<Kind&>(*element(address));
    }
    Screen& screen() const { return *screen_; }
    /// The panel shows this page and hides the others; until it is called, every page counts as shown.
    void showPage(std::size_t index);

    const Look& look() const { return look_; }
    Str text(const Str& key) const { return look_.vocabulary.text(key); }

    void setGamma(double gamma);
    void setDirection(int direction);
    void offerLanguages(const Mstr& offered, const Str& preset);
    void offerKeyboards(const Mstr& offered, const Str& preset);
    /// False for one that is not offered.
    bool chooseLanguage(const Str& language);
    bool chooseKeyboard(const Str& keyboard);
    /// False, with a line on standard error, for a unit that would show wrong numbers.
    bool defineUnit(const Unit& unit);
    void completeUnits();

    void setMachineState(std::int32_t state);
    std::int32_t machineState() const { return machineState_; }
    /// The text "machine.N" of the state N, or the number.
    Str machineText() const;

private:
    void check();
    void accept();
    void refuse();
    void relook();

    PanelFile file_;
    DeskSettings settings_;
    Look look_;
    std::vector<std::vector<std::unique_ptr<Element>>> pages_;
    std::int32_t machineState_ = 1;
    Status status_ = Status::waiting;
    Mstr refusal_;
    std::unique_ptr<Screen> screen_;
    vorn::Timer patience_{[this] { refuse(); }};
};

} // namespace opdesk
