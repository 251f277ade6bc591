// A fill-in of one number of an edit session, bounded by a range.
#pragma once

#include "platform/vorn/values/text.hpp"
#include "plugins/jobman_plugin/frame/edittool.hpp"
#include "plugins/jobman_plugin/frame/number_text.hpp"

#include <cmath>

namespace edit {

/// How an operator's text becomes a number.
enum class Reading { decimal, integer };

/// The value that an element shows and stores, of the session that the panel works on. A value is refused with -1
/// when the text holds no finite number, when it lies outside the range or fails the check, and when it does not fit
/// where it is stored; the session then keeps its value. An accepted one is stored, shown, and written.
template <class Proc>
class NumberFillin : public vorn::StrFillin {
public:
    struct Spec {
        Reading reading = Reading::decimal;
        /// Inclusive bounds, also shown as the info text; with no session, those that depend on none. Without it
        /// nothing bounds the value and the info text is empty.
        std::function<std::optional<Range>(const Proc*)> range;
        /// A further condition on an accepted value.
        std::function<bool(const Proc&, double)> accepts;
        std::function<double(const Proc&)> shown;
        /// Stores an accepted value; false when it does not fit.
        std::function<bool(Proc&, double)> store;
        /// The other elements that show what it changes.
        std::function<void(vorn::PanelKey)> refresh;
    };

    NumberFillin(edittool<Proc>* tool, vorn::Str name, Spec spec)
        : StrFillin(tool, name, handlers(tool, name, std::move(spec)), vorn::startsDisabled) {}

private:
    vorn::StrFillin::Handlers handlers(edittool<Proc>* tool, const vorn::Str& name, Spec spec) {
        auto shared = std::make_shared<Spec>(std::move(spec));
        return {.onGetInfo = [tool, shared](vorn::PanelKey key) -> vorn::Str {
                    if (!shared->range)
                        return "";
                    const std::optional<Range> range = shared->range(tool->procOf(key));
                    return range ? range->text() : "";
                },
                .onGetValue = [tool, shared, name](vorn::PanelKey key) -> vorn::Str {
                    const Proc* proc = tool->procOf(key);
                    if (!proc)
                        return "";
                    const double value = shared->shown(*proc);
                    vorn::Str text = shared->reading == Reading::integer
                                         ? vorn::toText(static_cast<std::int64_t>(value))
                                         : vorn::toText(value);
                    tool->diagn(".%s_onGetValue() obj=%p val=%s\n", name, static_cast<const void*>(proc), text);
                    return text;
                },
                .onSetValue =
                    [this, tool, shared](vorn::PanelKey key, const vorn::Str& text) {
                        Proc* proc = tool->procOf(key);
                        if (!proc)
                            return 0;
                        const std::optional<double> value = read(shared->reading, text);
                        if (!value)
                            return -1;
                        if (shared->range) {
                            const std::optional<Range> range = shared->range(proc);
                            if (range && !range->holds(*value))
                                return -1;
                        }
                        if (shared->accepts && !shared->accepts(*proc, *value))
                            return -1;
                        if (!shared->store(*proc, *value))
                            return -1;
                        update(key);
                        if (shared->refresh)
                            shared->refresh(key);
                        tool->user_change(key);
                        return 0;
                    }};
    }

    static std::optional<double> read(Reading reading, const vorn::Str& text) {
        if (reading == Reading::decimal)
            return leadingDecimal(text);
        const std::optional<std::int64_t> value = leadingInteger(text);
        return value ? std::optional<double>(static_cast<double>(*value)) : std::nullopt;
    }
};

/// Stores `value` in `target` if that type holds it exactly; an integer type takes only whole numbers.
template <class T>
bool storeExactly(T& target, double value) {
    if constexpr (std::is_integral_v<T>) {
        if (!(value >= static_cast<double>(std::numeric_limits<T>::min()) &&
              value <= static_cast<double>(std::numeric_limits<T>::max())) ||
            value != std::trunc(value))
            return false;
        target = static_cast<T>(value);
    } else {
        if (!std::isfinite(value))
            return false;
        target = value;
    }
    return true;
}

} // namespace edit
