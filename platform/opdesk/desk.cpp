/*
 * Builds a panel's elements from its file, waits until they are served and then shows the screen,
 * or refuses the panel if they are not served in time. The status leaves waiting once: through
 * check, which the elements' onChange runs, or through refuse, which the timer runs. The setters
 * change the look that the elements and the screen work from, and then have them follow.
 */
#include "platform/opdesk/desk.hpp"

#include "platform/vorn/ports/link.hpp"
#include "platform/vorn/ports/svrp.hpp"

#include <fmt/format.h>

namespace opdesk {

namespace {

/// Refuses an address that a server of this process serves with another interface.
void checkKind(const PanelFile& file, const Str& address, std::string_view interface, int line) {
    const vorn::Svrp* provider = vorn::findProvider(address);
    if (provider && provider->interface().name != interface)
        throw PanelFileError(
            file.path, line,
            fmt::format("\"{}\" is served as {}, not as {}", address, provider->interface().name, interface));
}

} // namespace

Desk::Desk(PanelFile file, DeskSettings settings, const ScreenMaker& makeScreen)
    : file_(std::move(file)), settings_(std::move(settings)), look_{.vocabulary = Vocabulary(file_.texts)} {
    // Checked before the first element is made, so a file that is refused here attaches nothing.
    for (const PageSpec& page : file_.pages)
        for (const ElementSpec& spec : page.elements) {
            checkKind(file_, spec.address, interfaceOf(spec.kind), spec.line);
            if (!spec.pointer.empty())
                checkKind(file_, spec.pointer, "ipointer", spec.pointerLine);
        }
    look_.gamma = gammaTable(settings_.gamma);
    look_.turned = turns(settings_.direction);
    // The screen gets a desk that has no pages yet. It must exist before check, since accept shows
    // it.
    screen_ = makeScreen(*this);
    for (const PageSpec& page : file_.pages) {
        auto& elements = pages_.emplace_back();
        for (const ElementSpec& spec : page.elements) {
            elements.push_back(makeElement(spec, look_, settings_.key));
            elements.back()->onChange = [this] { check(); };
        }
    }
    // Armed before check, because accept disarms it; a panel whose elements are served already, or
    // that has none, is accepted right here.
    patience_.arm(file_.wait);
    check();
}

Desk::~Desk() {
    // The elements may still report as their ports close, and find no one listening.
    status_ = Status::refused;
    screen_.reset();
    for (const auto& page : pages_)
        for (const auto& element : page)
            element->onChange = nullptr;
}

Element* Desk::element(std::string_view address) const {
    for (const auto& page : pages_)
        for (const auto& element : page)
            if (element->spec().address == address)
                return element.get();
    return nullptr;
}

void Desk::showPage(std::size_t index) {
    for (std::size_t page = 0; page < pages_.size(); ++page)
        for (const auto& element : pages_[page])
            element->show(page == index);
}

// Looks at the present state of the elements rather than counting answers, so one that is lost
// again while others are awaited holds the panel back.
void Desk::check() {
    if (status_ != Status::waiting)
        return;
    for (const auto& page : pages_)
        for (const auto& element : page)
            if (!element->served())
                return;
    accept();
}

void Desk::accept() {
    patience_.disarm();
    status_ = Status::shown;
    // From here on the desk no longer follows whether the elements stay served. Handlers that show
    // may set are kept, since the clearing comes first.
    for (const auto& page : pages_)
        for (const auto& element : page)
            element->onChange = nullptr;
    screen_->show();
}

void Desk::refuse() {
    if (status_ != Status::waiting)
        return;
    const auto unserved = [this](int line, const Str& address) {
        refusal_.push_back(fmt::format("{}:{}: no element serves \"{}\"", file_.path.string(), line, address));
    };
    for (const auto& page : pages_)
        for (const auto& element : page) {
            const ElementSpec& spec = element->spec();
            // A display has two addresses, and each that is unserved gets its own line.
            const auto* display = dynamic_cast<const DisplayElement*>(element.get());
            if (display ? !display->pictureServed() : !element->served())
                unserved(spec.line, spec.address);
            if (display && !display->pointerServed())
                unserved(spec.pointerLine, spec.pointer);
        }
    // Nothing is missing after all, so the panel is shown rather than refused without a reason.
    if (refusal_.empty())
        return accept();
    // Set before the pages are cleared: an element that reports while it closes then finds check
    // returning at once, instead of walking pages that are being destroyed.
    status_ = Status::refused;
    for (const Str& line : refusal_)
        fmt::print(stderr, "{}\n", line);
    pages_.clear();
}

void Desk::relook() {
    for (const auto& page : pages_)
        for (const auto& element : page)
            element->relook();
    screen_->refresh();
}

void Desk::setGamma(double gamma) {
    settings_.gamma = gamma;
    look_.gamma = gammaTable(gamma);
    relook();
}

void Desk::setDirection(int direction) {
    settings_.direction = direction;
    look_.turned = turns(direction);
    relook();
}

// New words leave the pictures alone, so a refresh without relook is enough.
void Desk::offerLanguages(const Mstr& offered, const Str& preset) {
    look_.vocabulary.languages.offer(offered, preset);
    screen_->refresh();
}

void Desk::offerKeyboards(const Mstr& offered, const Str& preset) {
    look_.vocabulary.keyboards.offer(offered, preset);
    screen_->refresh();
}

bool Desk::chooseLanguage(const Str& language) {
    if (!look_.vocabulary.languages.choose(language))
        return false;
    screen_->refresh();
    return true;
}

bool Desk::chooseKeyboard(const Str& keyboard) {
    if (!look_.vocabulary.keyboards.choose(keyboard))
        return false;
    screen_->refresh();
    return true;
}

// The screen is not refreshed here but once in completeUnits, after the last unit.
bool Desk::defineUnit(const Unit& unit) {
    if (look_.vocabulary.defineUnit(unit))
        return true;
    fmt::print(stderr, "{}: the unit \"{}\" with the format \"{}\", base {} and unit {} is left out\n", settings_.name,
               unit.type, unit.format, unit.baseValue, unit.unitValue);
    return false;
}

void Desk::completeUnits() {
    look_.vocabulary.completeUnits();
    screen_->refresh();
}

void Desk::setMachineState(std::int32_t state) {
    machineState_ = state;
    screen_->refresh();
}

Str Desk::machineText() const {
    const Str key = fmt::format("machine.{}", machineState_);
    const Str text = look_.vocabulary.text(key);
    // A key without a text comes back as itself: state 3 without a text for "machine.3" shows as
    // "3".
    return text == key ? std::to_string(machineState_) : text;
}

} // namespace opdesk
