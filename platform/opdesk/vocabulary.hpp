// How the panel words and measures what it shows: the texts of the chosen language, the chosen keyboard, and the
// physical units in which values are read and typed. One table serves every element.
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <map>
#include <optional>

namespace opdesk {

using vorn::Mstr;
using vorn::Str;

/// A value of the unit's type is shown as value x `unitValue` / `baseValue`, in `format`, followed by `text`.
struct Unit {
    Str type;
    Str text;
    Str format; ///< printf's, for one double
    double baseValue = 1;
    double unitValue = 1;
};

/// Whether `format` is text around exactly one conversion of a double (%f, %e, %g, %a and their capitals, with
/// flags, width, precision and the "l" that printf ignores there); "%%" stands for itself.
bool isNumberFormat(std::string_view format);

/// The offered names, the default first, and the chosen one.
class Choice {
public:
    /// The default leads the list, also when `offered` lacks it, and is chosen.
    void offer(const Mstr& offered, const Str& preset);
    /// False, and no change, for a name that is not offered.
    bool choose(const Str& name);

    const Mstr& offered() const { return offered_; }
    const Str& chosen() const { return chosen_; }

private:
    Mstr offered_;
    Str chosen_;
};

class Vocabulary {
public:
    using Texts = std::map<Str, std::map<Str, Str>, std::less<>>;

    explicit Vocabulary(Texts texts = {});

    Choice languages;
    Choice keyboards;

    /// The text of the key in the chosen language, else in English, else the key itself.
    Str text(const Str& key) const;
    /// The same, with `otherwise` in place of a key that no language has.
    Str text(const Str& key, const Str& otherwise) const;

    /// Gathers the units of one definition, which `completeUnits` puts in place of the last one. False, and the unit
    /// left out, where its format or its values would show wrong numbers.
    bool defineUnit(const Unit& unit);
    void completeUnits();
    const Unit* unit(const Str& type) const;

    /// A value's text in the unit, as the operator reads it; the text as it stands when it is no number or the unit
    /// is not defined. The unit's text is not added.
    Str show(const Str& unitType, const Str& value) const;
    /// What the operator typed, as the value's text for the element; nothing if it is no number of the unit.
    std::optional<Str> read(const Str& unitType, const Str& typed) const;

private:
    Texts texts_;
    std::map<Str, Unit> units_;
    std::map<Str, Unit> definedUnits_;
};

/// The shortest text that reads back as the same double.
Str numberText(double value);
/// The whole text as a number, blanks around it allowed.
std::optional<double> numberIn(std::string_view text);

} // namespace opdesk
