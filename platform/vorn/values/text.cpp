/*
 * Turns values into text and back through a family of `write` and `read` overloads. `toText` and
 * `fromText` pick the overload by the static type, or by visiting a `Value`, and larger forms are
 * built from smaller ones: the cells of a record list go through `toText` again. Each level of
 * nesting in pairs and lists adds its own escapes, which reading removes in the reverse order. A
 * `read` may leave its target half filled when it fails, so `fromText` gives it a fresh value and
 * passes that on only after success.
 */
#include "platform/vorn/values/text.hpp"

#include "platform/vorn/values/components.hpp"

#include <charconv>

namespace vorn {
namespace {

using std::string_view;

constexpr char escapeMark = '\\';
/// What the escape mark protects in the elements of pairs and lists, and in the cells of record lists.
constexpr string_view elementSpecials = "\\,:";
// The colon is left out because a cell ends only at a comma or a brace; a point inside a cell
// stays plain, as in -1:2.
constexpr string_view cellSpecials = "\\,{}";
/// The list of one empty text, which would otherwise read as the empty list.
constexpr string_view loneEmptyElement = "\\e";

bool isAmong(char c, string_view set) {
    return set.find(c) != string_view::npos;
}

Str escape(string_view text, string_view specials) {
    Str escaped;
    for (char c : text) {
        if (isAmong(c, specials))
            escaped += escapeMark;
        escaped += c;
    }
    return escaped;
}

/// A mark before an ordinary character stands for itself, so that hand-written paths need no doubling.
Str unescape(string_view text, string_view specials) {
    Str plain;
    for (size_t i = 0; i < text.size(); ++i) {
        // A mark is dropped only before a special character. In C:\temp it stays, as t is not
        // special, and a mark that ends the text stays too.
        if (text[i] == escapeMark && i + 1 < text.size() && isAmong(text[i + 1], specials))
            ++i;
        plain += text[i];
    }
    return plain;
}

/// The position of the first unescaped separator, or the length of the text.
size_t findSeparator(string_view text, string_view separators) {
    for (size_t i = 0; i < text.size(); ++i) {
        // Whatever follows a mark is stepped over, special or not. A mark at the very end moves
        // `i` past the length, which ends the loop.
        if (text[i] == escapeMark)
            ++i;
        else if (isAmong(text[i], separators))
            return i;
    }
    return text.size();
}

/// The pieces between unescaped separators; none for the empty text.
std::vector<string_view> split(string_view text, string_view separator) {
    std::vector<string_view> pieces;
    // `start` may equal the length, so a trailing separator still yields a last, empty piece: "a,"
    // gives "a" and "". The pieces keep their escapes and point into `text`.
    for (size_t start = 0; !text.empty() && start <= text.size(); start += pieces.back().size() + 1)
        pieces.push_back(text.substr(start, findSeparator(text.substr(start), separator)));
    return pieces;
}

// Used for numbers and truth values only; blanks in strings are content and must survive.
string_view trim(string_view text) {
    while (!text.empty() && isAmong(text.front(), " \t"))
        text.remove_prefix(1);
    while (!text.empty() && isAmong(text.back(), " \t"))
        text.remove_suffix(1);
    return text;
}

bool skip(string_view& text, char expected) {
    const bool found = text.starts_with(expected);
    if (found)
        text.remove_prefix(1);
    return found;
}

template <class T>
concept Number = std::is_arithmetic_v<T> && !std::same_as<T, bool>;

Str write(bool value) {
    return value ? "1" : "0";
}

bool read(string_view text, bool& value) {
    text = trim(text);
    value = text == "1";
    return value || text == "0";
}

Str write(Number auto value) {
    return fmt::to_string(value);
}

bool read(string_view text, Number auto& value) {
    text = trim(text);
    // `from_chars` knows no plus sign, so one is removed here. Without the second test "+-5" would
    // then read as -5.
    if (skip(text, '+') && text.starts_with('-'))
        return false;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // Both tests are needed: 300 for a uint8_t sets an error code, while "12x" reads well but
    // stops before the x.
    return result.ec == std::errc() && result.ptr == end;
}

Str write(detail::Compound auto value) {
    // The fold puts a colon before each component but the first, so -1 and 2 become -1:2.
    const auto join = [](auto first, auto... rest) { return (write(first) + ... + (':' + write(rest))); };
    return std::apply(join, detail::components(value));
}

// Being no template, this is preferred to the compound form above and pads with zeros, as in
// 2024:02:29. Reading needs no counterpart, since the compound `read` accepts leading zeros.
Str write(ymddate date) {
    return fmt::format("{:04}:{:02}:{:02}", date.year, date.month, date.day);
}

Str write(hmstime time) {
    return fmt::format("{:02}:{:02}:{:02}", time.hour, time.minute, time.second);
}

bool read(string_view text, detail::Compound auto& value) {
    const auto pieces = split(text, ":");
    const auto readAll = [&](auto&... components) {
        auto piece = pieces.begin();
        // The count is compared first, so `piece` cannot run past the end. The && then reads from
        // left to right and stops at the first failure.
        return pieces.size() == sizeof...(components) && (read(*piece++, components) && ...);
    };
    return std::apply(readAll, detail::components(value));
}

Str write(const Str& value) {
    return value;
}

bool read(string_view text, Str& value) {
    value = text;
    return true;
}

Str write(const Strpair& pair) {
    return escape(pair.first, elementSpecials) + ':' + escape(pair.second, elementSpecials);
}

bool read(string_view text, Strpair& pair) {
    // Only the first unescaped colon divides the pair: a:b:c reads as a and b:c.
    const size_t colon = findSeparator(text, ":");
    if (colon == text.size())
        return false;
    pair = {unescape(text.substr(0, colon), elementSpecials), unescape(text.substr(colon + 1), elementSpecials)};
    return true;
}

Str joinList(const auto& list, auto writeElement) {
    Str text;
    for (size_t i = 0; i < list.size(); ++i)
        text += (i ? "," : "") + writeElement(list[i]);
    return text;
}

Str write(const Mstr& list) {
    // No other list can produce this text: a lone element \e is written with its mark doubled.
    if (list.size() == 1 && list[0].empty())
        return Str(loneEmptyElement);
    return joinList(list, [](const Str& element) { return escape(element, elementSpecials); });
}

bool read(string_view text, Mstr& list) {
    // The whole text is compared before unescaping, because `unescape` would leave \e as two
    // characters. The empty text has no pieces and leaves the list empty.
    for (string_view piece : split(text, ","))
        list.push_back(text == loneEmptyElement ? "" : unescape(piece, elementSpecials));
    return true;
}

Str write(const Mstrpair& list) {
    return joinList(list, [](const Strpair& pair) { return write(pair); });
}

bool read(string_view text, Mstrpair& list) {
    return std::ranges::all_of(split(text, ","), [&](string_view piece) { return read(piece, list.emplace_back()); });
}

Str write(const Rcrddscr& descriptor) {
    return write(descriptor.toPairs());
}

bool read(string_view text, Rcrddscr& descriptor) {
    Mstrpair pairs;
    const auto parsed = read(text, pairs) ? Rcrddscr::fromPairs(pairs) : std::nullopt;
    descriptor = parsed.value_or(Rcrddscr());
    return parsed.has_value();
}

Str write(std::span<const uint8_t> bytes) {
    return fmt::format("{:02x}", fmt::join(bytes, ""));
}

bool read(string_view text, mdata& bytes) {
    // Exactly two hex digits must be consumed per byte, so "1g" fails on the pointer. An odd digit
    // is left over and fails the final test.
    for (; text.size() >= 2; text.remove_prefix(2))
        if (std::from_chars(text.data(), text.data() + 2, bytes.emplace_back(), 16).ptr != text.data() + 2)
            return false;
    return text.empty();
}

Str write(const image& picture) {
    return fmt::format("{}:{}:{}:{}", int(picture.kind()), picture.width(), picture.height(), write(picture.bytes()));
}

bool read(string_view text, image& picture) {
    const auto pieces = split(text, ":");
    int16_t kind = 0;
    Lpnt size;
    mdata pixels;
    // An image without bytes ends in a colon; `split` still returns the empty fourth piece, which
    // reads as no pixels.
    if (pieces.size() != 4 || !read(pieces[0], kind) || !read(pieces[1], size.x) || !read(pieces[2], size.y) ||
        !read(pieces[3], pixels))
        return false;
    try {
        picture = image(ImageKind(kind), size.x, size.y, pixels);
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

Str write(const Mrcrd& list) {
    // A column is escaped twice, first as a pair and then as a cell. The name a,b of a string
    // column thus appears as a\\\,b:string.
    Str text = '{' +
               joinList(list.descriptor().toPairs(),
                        [](const Strpair& column) { return escape(write(column), cellSpecials); }) +
               '}';
    for (size_t row = 0; row < list.size(); ++row) {
        text += '{';
        for (size_t column = 0; column < list.descriptor().size(); ++column) {
            const Value cell = *list.value(row, column);
            text += column ? "," : "";
            // A nested list goes in unescaped, since its own braces mark where it ends. Escaping
            // it would multiply the marks at each level.
            text += typeOf(cell) == FieldType::Mrcrd ? toText(cell) : escape(toText(cell), cellSpecials);
        }
        text += '}';
    }
    return text;
}

// The take... functions read from the front of `text` and leave the rest in it.

Str takeCellText(string_view& text) {
    const string_view cell = text.substr(0, findSeparator(text, ",{}"));
    text.remove_prefix(cell.size());
    return unescape(cell, cellSpecials);
}

std::optional<Rcrddscr> takeDescriptor(string_view& text) {
    if (!skip(text, '{'))
        return std::nullopt;
    Mstrpair columns;
    // No comma is expected before the first column. On a text that ends early the pair lacks its
    // colon, so the loop cannot run on forever.
    while (!skip(text, '}'))
        if ((!columns.empty() && !skip(text, ',')) || !read(takeCellText(text), columns.emplace_back()))
            return std::nullopt;
    return Rcrddscr::fromPairs(columns);
}

std::optional<Value> takeList(string_view& text, int depth) {
    // The depth is tested before anything is read, which bounds the recursion however many braces
    // the text opens.
    const auto descriptor = depth <= Mrcrd::maxNesting ? takeDescriptor(text) : std::nullopt;
    if (!descriptor)
        return std::nullopt;
    Mrcrd list(*descriptor);
    // Rows follow the descriptor without a separator, so the list ends at the first character that
    // is not an opening brace. For a nested list that is the comma or brace of the outer row.
    while (skip(text, '{')) {
        const size_t row = list.append().index();
        for (size_t column = 0; column < descriptor->size(); ++column) {
            if (column > 0 && !skip(text, ','))
                return std::nullopt;
            const FieldType type = (*descriptor)[column].type;
            auto cell = type == FieldType::Mrcrd ? takeList(text, depth + 1) : fromText(takeCellText(text), type);
            if (!cell)
                return std::nullopt;
            list.setValue(row, column, std::move(*cell));
        }
        if (!skip(text, '}'))
            return std::nullopt;
    }
    return list;
}

bool read(string_view text, Mrcrd& list) {
    // The empty text leaves the list as the caller made it, which is the zero value when
    // `fromText` calls.
    if (text.empty())
        return true;
    const auto taken = takeList(text, 1);
    if (taken)
        list = std::get<Mrcrd>(*taken);
    return taken && text.empty();
}

} // namespace

template <HasTextForm T>
Str toText(const T& value) {
    return write(value);
}

template <HasTextForm T>
bool fromText(std::string_view text, T& value) {
    T parsed{};
    if (!read(text, parsed))
        return false;
    value = std::move(parsed);
    return true;
}

Str toText(const Value& value) {
    return std::visit([](const auto& content) { return write(content); }, value);
}

std::optional<Value> fromText(std::string_view text, FieldType type) {
    Value value = zeroValue(type);
    if (!std::visit([&](auto& content) { return read(text, content); }, value))
        return std::nullopt;
    return value;
}

// clang-format off
#define TEXT_FORM(T) template Str toText<T>(const T&); template bool fromText<T>(std::string_view, T&);
// The header only declares these templates, so a type must be instantiated here as well as
// admitted by `HasTextForm`; otherwise its callers compile but do not link.
TEXT_FORM(bool)     TEXT_FORM(float)    TEXT_FORM(double)
TEXT_FORM(int8_t)   TEXT_FORM(int16_t)  TEXT_FORM(int32_t)  TEXT_FORM(int64_t)
TEXT_FORM(uint8_t)  TEXT_FORM(uint16_t) TEXT_FORM(uint32_t) TEXT_FORM(uint64_t)
TEXT_FORM(Str)      TEXT_FORM(Strpair)  TEXT_FORM(Mstr)     TEXT_FORM(Mstrpair)
TEXT_FORM(Lpnt)     TEXT_FORM(Dpnt)     TEXT_FORM(Lrect)    TEXT_FORM(Drect)
TEXT_FORM(Spair)    TEXT_FORM(Lpair)    TEXT_FORM(Dpair)
TEXT_FORM(rgb24)    TEXT_FORM(ymddate)  TEXT_FORM(hmstime)
TEXT_FORM(mdata)    TEXT_FORM(image)    TEXT_FORM(Rcrddscr) TEXT_FORM(Mrcrd)
#undef TEXT_FORM
// clang-format on

} // namespace vorn
