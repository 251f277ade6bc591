/*
 * Converts UTF-8 text to UTF-16 and orders or searches it through ICU. Text goes through utf16
 * first, since both compare and findFolded take UTF-16. The order depends on the locale that was
 * opened, whereas the folded search needs no collator.
 */
#include "plugins/jobman_plugin/index/collation.hpp"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

namespace jobs {

std::optional<std::u16string> utf16(const vorn::Str& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length = 0;
    // Without a buffer this call only measures: the overflow status is expected, and length
    // receives the units needed, 6 for "Straße".
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<std::int32_t>(text.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return std::nullopt;
    std::u16string converted(static_cast<std::size_t>(length), u'\0');
    // ICU functions do nothing when entered with a failure status, so the overflow must be
    // cleared. The exact-sized buffer leaves no room for a terminator, which ICU reports as a
    // warning, not a failure.
    status = U_ZERO_ERROR;
    u_strFromUTF8(converted.data(), length, &length, text.data(), static_cast<std::int32_t>(text.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    return converted;
}

std::pair<std::unique_ptr<Collator>, Collator::Opened> Collator::open(const vorn::Str& locale) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(locale.c_str(), &status);
    if (U_FAILURE(status) || !collator) {
        if (collator)
            ucol_close(collator);
        return {nullptr, Opened::Failed};
    }
    // These warnings pass U_FAILURE, so a substituted locale still yields a usable collator.
    const Opened opened = status == U_USING_DEFAULT_WARNING    ? Opened::Default
                          : status == U_USING_FALLBACK_WARNING ? Opened::Fallback
                                                               : Opened::Exactly;
    return {std::unique_ptr<Collator>(new Collator(collator)), opened};
}

Collator::~Collator() {
    // The object owns the handle, and open creates no object without one.
    ucol_close(collator_);
}

int Collator::compare(const std::u16string& a, const std::u16string& b) const {
    switch (ucol_strcoll(collator_, a.data(), static_cast<std::int32_t>(a.size()), b.data(),
                         static_cast<std::int32_t>(b.size()))) {
    case UCOL_LESS: return -1;
    case UCOL_GREATER: return 1;
    default: return 0;
    }
}

namespace {

// Measures and then folds, as utf16 does, because the length can grow: the 6 units of "Straße"
// become the 7 of "strasse".
std::optional<std::u16string> folded(const std::u16string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const auto size = static_cast<std::int32_t>(text.size());
    const std::int32_t length = u_strFoldCase(nullptr, 0, text.data(), size, U_FOLD_CASE_DEFAULT, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return std::nullopt;
    std::u16string result(static_cast<std::size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    u_strFoldCase(result.data(), length, text.data(), size, U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    return result;
}

} // namespace

std::optional<int> findFolded(const std::u16string& text, const std::u16string& pattern) {
    const std::optional<std::u16string> foldedText = folded(text);
    const std::optional<std::u16string> foldedPattern = folded(pattern);
    if (!foldedText || !foldedPattern)
        return std::nullopt;
    // Folding can shift positions, so the index is reduced to start or later: "SSE" in "Straße" is
    // found at 4 and gives 1.
    const std::size_t at = foldedText->find(*foldedPattern);
    return at == std::u16string::npos ? -1 : at == 0 ? 0 : 1;
}

} // namespace jobs
