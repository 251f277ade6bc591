// The job list's text rules, by ICU: names are ordered by the collator of a locale and searched without regard to case
// by full case folding, so that "STRASSE" finds "Straße".
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <memory>
#include <string>

struct UCollator;

namespace jobs {

/// UTF-16 as ICU takes it; nothing for a text that is not UTF-8.
std::optional<std::u16string> utf16(const vorn::Str& text);

class Collator {
public:
    enum class Opened { Exactly, Fallback, Default, Failed };

    /// `locale` such as "de_DE"; the empty text is ICU's root.
    static std::pair<std::unique_ptr<Collator>, Opened> open(const vorn::Str& locale);
    ~Collator();

    /// -1, 0 or 1.
    int compare(const std::u16string& a, const std::u16string& b) const;

private:
    explicit Collator(UCollator* collator) : collator_(collator) {}
    UCollator* collator_;
};

/// Where `pattern` lies in `text`, both folded: 0 at the start, 1 further on, -1 nowhere; nothing when folding fails.
std::optional<int> findFolded(const std::u16string& text, const std::u16string& pattern);

} // namespace jobs
