/*
 * Takes the place of the panel library in the tests and draws nothing: creating a panel and
 * calling its methods each add one line of text to a single list. The arguments are formatted and
 * handed to note, which appends to the list that panelCalls gives out by reference, so the list
 * keeps the order of the calls. The tests compare these lines word for word, so a changed format
 * must be changed there too.
 */
#include "plugins/opdeskclt_plugin/test/calls/recording_dmu.hpp"

#include "platform/opdesk/dmu.hpp"
#include "platform/vorn/values/text.hpp"

namespace test {

vorn::Mstr& panelCalls() {
    static vorn::Mstr calls;
    return calls;
}

} // namespace test

namespace opdesk {

namespace {

void note(const std::string& call) {
    test::panelCalls().push_back(call);
}

// Puts a comma after each name, the last included, then a space and the preset: en and de with the
// preset en give "en,de, en". Both pointers must be non-null.
std::string listed(const Mstr* names, const Str* preset) {
    std::string text;
    for (const Str& name : *names)
        text += name + ",";
    return text + " " + *preset;
}

} // namespace

dmu::dmu(vorn::applobjct& object) : object_(object) {}
dmu::~dmu() = default;

int dmu::start(const Str& name, const Str& textFile, const Str& mainPath, const vorn::Lpnt* origin, int number,
               double gamma, int direction) {
    note(fmt::format("start {} {} {} {}:{} {} {} {}", name, textFile, mainPath, origin->x, origin->y, number, gamma,
                     direction));
    return 0;
}

void dmu::define_unit(const Str& type, const Str& text, const Str& format, double baseValue, double unitValue) {
    note(fmt::format("unit {} {} {} {} {}", type, text, format, baseValue, unitValue));
}

void dmu::define_unit_complete() {
    note("complete");
}

void dmu::set_gamma(double gamma) {
    note(fmt::format("gamma {}", gamma));
}

void dmu::set_dspldir(int direction) {
    note(fmt::format("dspldir {}", direction));
}

void dmu::set_keyboards(const Mstr* keyboards, const Str* preset) {
    note("keyboards " + listed(keyboards, preset));
}

void dmu::set_languages(const Mstr* languages, const Str* preset) {
    note("languages " + listed(languages, preset));
}

void dmu::set_machstate(std::int32_t state) {
    note(fmt::format("machstate {}", state));
}

std::unique_ptr<dmu> dmu_create(vorn::applobjct* object) {
    note("create");
    return std::make_unique<dmu>(*object);
}

} // namespace opdesk
