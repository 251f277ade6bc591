/*
 * Turns keys into texts and values into physical units and back. Units are gathered by defineUnit
 * and take effect together in completeUnits; show and read then look them up and convert in
 * opposite directions. Both parse numbers with numberIn, while isNumberFormat makes sure
 * beforehand that a unit's format suits the one double that show hands to printf.
 */
#include "platform/opdesk/vocabulary.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <regex>

namespace opdesk {

bool isNumberFormat(std::string_view format) {
    // "%.2f mm" and "%g %%" match; "%d", "%f %f" and "%*f" do not, as they would take other
    // arguments than one double.
    static const std::regex pattern(R"(([^%]|%%)*%[-+ #0]*[0-9]{0,3}(\.[0-9]{0,3})?l?[feEgGaA]([^%]|%%)*)");
    return std::regex_match(format.begin(), format.end(), pattern);
}

void Choice::offer(const Mstr& offered, const Str& preset) {
    // Neither argument may refer into this list, which is emptied before they are read. With the
    // preset "en", the names "de", "en" and "" give the list "en", "de".
    offered_.clear();
    if (!preset.empty())
        offered_.push_back(preset);
    for (const Str& name : offered)
        if (!name.empty() && std::find(offered_.begin(), offered_.end(), name) == offered_.end())
            offered_.push_back(name);
    chosen_ = offered_.empty() ? Str() : offered_.front();
}

bool Choice::choose(const Str& name) {
    if (std::find(offered_.begin(), offered_.end(), name) == offered_.end())
        return false;
    chosen_ = name;
    return true;
}

Vocabulary::Vocabulary(Texts texts) : texts_(std::move(texts)) {
    languages.offer({}, "en");
}

Str Vocabulary::text(const Str& key) const {
    // A language without a table, or a table without the key, falls through to the next; an entry
    // with an empty text counts as found.
    for (const Str& language : {languages.chosen(), Str("en")})
        if (const auto entries = texts_.find(language); entries != texts_.end())
            if (const auto found = entries->second.find(key); found != entries->second.end())
                return found->second;
    return key;
}

Str Vocabulary::text(const Str& key, const Str& otherwise) const {
    Str found = text(key);
    return found == key ? otherwise : found;
}

bool Vocabulary::defineUnit(const Unit& unit) {
    const bool finite = std::isfinite(unit.baseValue) && std::isfinite(unit.unitValue);
    // Zero is refused for both values because show divides by baseValue and read by unitValue.
    if (unit.type.empty() || !finite || unit.baseValue == 0 || unit.unitValue == 0 || !isNumberFormat(unit.format))
        return false;
    definedUnits_[unit.type] = unit;
    return true;
}

void Vocabulary::completeUnits() {
    // The exchange leaves the gathering map empty for the next definition. Pointers that unit()
    // gave out before are invalid from here on.
    units_ = std::exchange(definedUnits_, {});
}

const Unit* Vocabulary::unit(const Str& type) const {
    const auto found = units_.find(type);
    return found == units_.end() ? nullptr : &found->second;
}

// With baseValue 1000, unitValue 1 and the format "%.1f", the value "1500" is shown as "1.5", and
// read turns "1.5" back into "1500".
Str Vocabulary::show(const Str& unitType, const Str& value) const {
    const Unit* unit = this->unit(unitType);
    const std::optional<double> number = numberIn(value);
    if (!unit || !number)
        return value;
    std::array<char, 128> shown{};
    const int length =
        std::snprintf(shown.data(), shown.size(), unit->format.c_str(), *number * unit->unitValue / unit->baseValue);
    // snprintf returns the length that the whole text would have, and a format may ask for a width
    // of up to 999; the length is therefore cut to the 127 characters that fit.
    return length < 0 ? value : Str(shown.data(), std::min<std::size_t>(length, shown.size() - 1));
}

std::optional<Str> Vocabulary::read(const Str& unitType, const Str& typed) const {
    const Unit* unit = this->unit(unitType);
    // Without a unit there is nothing to check against, so the typed text passes unchanged, even
    // if it is no number.
    if (!unit)
        return typed;
    const std::optional<double> number = numberIn(typed);
    if (!number)
        return std::nullopt;
    return numberText(*number * unit->baseValue / unit->unitValue);
}

Str numberText(double value) {
    std::array<char, 32> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
    return Str(text.data(), end);
}

std::optional<double> numberIn(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t");
    if (first == std::string_view::npos)
        return std::nullopt;
    text = text.substr(first, last - first + 1);
    // from_chars accepts a leading minus but no plus.
    if (text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses "12 mm", and isfinite refuses "inf" and "nan", which from_chars
    // accepts.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace opdesk
