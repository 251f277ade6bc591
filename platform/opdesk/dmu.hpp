// The operator panel of a framework object: `dmu_create` makes it for the object, `start` reads the panel's text
// file and attaches to the elements that it lists. The panel is drawn with GTK when the process runs the "gtk"
// user-interface back-end; otherwise it works undrawn, and says so once. docs/opdesk.md describes the text file.
//
//     std::unique_ptr<opdesk::dmu> panel = opdesk::dmu_create(this);
//     panel->start("opdesk_0", "operator.toml", "./", &origin, 0, 1.8, 1);
//     panel->define_unit("LENGTH", "mm", "%.1f", 1, 1000);
//     panel->define_unit_complete();
//
// Main thread only.
#pragma once

#include "platform/opdesk/desk.hpp"
#include "platform/vorn/objects/applobjct.hpp"

namespace opdesk {

class dmu {
public:
    explicit dmu(vorn::applobjct& object);
    dmu(const dmu&) = delete;
    dmu& operator=(const dmu&) = delete;
    ~dmu();

    /// Starts the panel anew from `textFile` under `mainPath`. `number` 0 to 15 tells the panels of one host apart:
    /// the elements see the key `number` + 1. -1, with a "file:line: ..." line on standard error and no panel, for a
    /// file that cannot be read or is not a panel file; the panel is refused later where an address stays unserved.
    int start(const Str& name, const Str& textFile, const Str& mainPath, const vorn::Lpnt* origin, int number,
              double gamma, int direction);
    /// Gathers the units of a definition; `define_unit_complete` puts them in place of the last definition's.
    void define_unit(const Str& type, const Str& text, const Str& format, double baseValue, double unitValue);
    void define_unit_complete();
    void set_gamma(double gamma);
    void set_dspldir(int direction);
    /// The default is offered first and chosen.
    void set_keyboards(const Mstr* keyboards, const Str* preset);
    void set_languages(const Mstr* languages, const Str* preset);
    void set_machstate(std::int32_t state);

    /// The running panel; null before a good `start`.
    Desk* desk() const { return desk_.get(); }
    vorn::applobjct& object() const { return object_; }

private:
    /// What holds while no panel runs, and is handed to the next one.
    struct Held {
        double gamma = 0;
        int direction = 1;
        std::vector<Unit> units;
        std::vector<Unit> definedUnits;
        std::optional<std::pair<Mstr, Str>> keyboards;
        std::optional<std::pair<Mstr, Str>> languages;
        std::int32_t machineState = 1;
    };

    vorn::applobjct& object_;
    Held held_;
    std::unique_ptr<Desk> desk_;
};

/// Nothing without an object.
std::unique_ptr<dmu> dmu_create(vorn::applobjct* object);

/// Whether this process draws panels: it runs the "gtk" back-end.
bool drawsPanels();

} // namespace opdesk
