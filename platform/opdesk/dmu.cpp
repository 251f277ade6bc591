/*
 * Remembers what the panel was told and passes it on: each setter stores its value in held_ and
 * hands it to the running Desk if there is one, and start builds a new Desk and replays held_ into
 * it. Settings may thus come before start and outlast a restart, except that gamma and direction
 * are replaced by those given to start.
 */
#include "platform/opdesk/dmu.hpp"

#include "platform/opdesk/gtk/screen.hpp"
#include "platform/vorn/app/app.hpp"

#include <fmt/format.h>

namespace opdesk {

namespace {

/// Keeps the panel working where nothing draws it.
class Undrawn : public Screen {
public:
    explicit Undrawn(const Desk& desk) {
        // One flag for the whole process, so later panels and restarts stay quiet.
        static bool told = false;
        if (!std::exchange(told, true))
            fmt::print("{}: the panel is not drawn, since this process runs no gtk user-interface back-end\n",
                       desk.settings().name);
    }

    void show() override {}
    void refresh() override {}
};

// Called from the Desk constructor: the settings can be read, but there are no pages yet.
std::unique_ptr<Screen> makeScreen(Desk& desk) {
    if (drawsPanels())
        return gtk::makeScreen(desk);
    return std::make_unique<Undrawn>(desk);
}

} // namespace

bool drawsPanels() {
    return vorn::vornapp_getuif() == "gtk";
}

dmu::dmu(vorn::applobjct& object) : object_(object) {}

dmu::~dmu() = default;

std::unique_ptr<dmu> dmu_create(vorn::applobjct* object) {
    return object ? std::make_unique<dmu>(*object) : nullptr;
}

int dmu::start(const Str& name, const Str& textFile, const Str& mainPath, const vorn::Lpnt* origin, int number,
               double gamma, int direction) {
    // The old panel goes first, so its elements have let go of their addresses before the new ones
    // attach, perhaps with the same key. It is gone even if this start fails.
    desk_.reset();
    if (number < 0 || number > 15) {
        fmt::print(stderr, "{}: the panel number {} is not one of 0 to 15\n", name, number);
        return -1;
    }
    held_.gamma = gamma;
    held_.direction = direction;
    // An absolute textFile replaces mainPath, as std::filesystem joins paths.
    const std::filesystem::path path = std::filesystem::path(mainPath.empty() ? "." : mainPath) / textFile;
    try {
        desk_ = std::make_unique<Desk>(readPanelFile(path),
                                       DeskSettings{.name = name,
                                                    .origin = origin ? *origin : vorn::Lpnt{},
                                                    .key = number + 1,
                                                    .gamma = gamma,
                                                    .direction = direction},
                                       makeScreen);
    } catch (const PanelFileError& error) {
        fmt::print(stderr, "{}\n", error.what());
        return -1;
    }
    // Replays the last completed definition; units still being gathered are not part of it.
    for (const Unit& unit : held_.units)
        desk_->defineUnit(unit);
    desk_->completeUnits();
    if (held_.keyboards)
        desk_->offerKeyboards(held_.keyboards->first, held_.keyboards->second);
    if (held_.languages)
        desk_->offerLanguages(held_.languages->first, held_.languages->second);
    desk_->setMachineState(held_.machineState);
    return 0;
}

void dmu::define_unit(const Str& type, const Str& text, const Str& format, double baseValue, double unitValue) {
    const Unit unit{.type = type, .text = text, .format = format, .baseValue = baseValue, .unitValue = unitValue};
    // Held even if the desk leaves it out, so once the definition is completed the complaint comes
    // again at the next start.
    held_.definedUnits.push_back(unit);
    if (desk_)
        desk_->defineUnit(unit);
}

void dmu::define_unit_complete() {
    // Leaves the gathering list empty for the next definition; completing without a gathered unit
    // clears the held ones.
    held_.units = std::exchange(held_.definedUnits, {});
    if (desk_)
        desk_->completeUnits();
}

void dmu::set_gamma(double gamma) {
    held_.gamma = gamma;
    if (desk_)
        desk_->setGamma(gamma);
}

void dmu::set_dspldir(int direction) {
    held_.direction = direction;
    if (desk_)
        desk_->setDirection(direction);
}

void dmu::set_keyboards(const Mstr* keyboards, const Str* preset) {
    // A null list is held as an empty offer, which differs from no offer: start passes it to the
    // next desk.
    held_.keyboards = {keyboards ? *keyboards : Mstr{}, preset ? *preset : Str{}};
    if (desk_)
        desk_->offerKeyboards(held_.keyboards->first, held_.keyboards->second);
}

void dmu::set_languages(const Mstr* languages, const Str* preset) {
    held_.languages = {languages ? *languages : Mstr{}, preset ? *preset : Str{}};
    if (desk_)
        desk_->offerLanguages(held_.languages->first, held_.languages->second);
}

void dmu::set_machstate(std::int32_t state) {
    held_.machineState = state;
    if (desk_)
        desk_->setMachineState(state);
}

} // namespace opdesk
