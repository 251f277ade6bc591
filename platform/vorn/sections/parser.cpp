#include "platform/vorn/sections/parser.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace vorn {
namespace {

using std::string_view;

constexpr string_view blanks = " \t";
constexpr char escapeMark = '\\';
/// The characters that need an escape, and what follows the mark for each of them.
constexpr string_view specials = "\n\r\t ;[\\]";
constexpr string_view escapes = "nrt ;[\\]";

/// Takes the first line off `text` and returns it without its line end and leading blanks.
string_view takeLine(string_view& text) {
    string_view line = text.substr(0, text.find('\n'));
    text.remove_prefix(std::min(line.size() + 1, text.size()));
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return line.substr(std::min(line.find_first_not_of(blanks), line.size()));
}

std::vector<std::string> splitFields(string_view line) {
    std::vector<std::string> fields;
    bool inField = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (blanks.find(c) != string_view::npos) {
            inField = false;
            continue;
        }
        if (c == escapeMark && i + 1 < line.size() && escapes.find(line[i + 1]) != string_view::npos)
            c = specials[escapes.find(line[++i])];
        if (!inField)
            fields.emplace_back();
        inField = true;
        fields.back() += c;
    }
    return fields;
}

class Parser {
public:
    explicit Parser(const SectionHandlers& handlers) : handlers_(handlers) {}

    void parse(string_view text) {
        for (size_t number = 1; !text.empty(); ++number) {
            const string_view line = takeLine(text);
            if (line.starts_with('['))
                readHeader(line, number);
            else if (!line.empty())
                readFields(line, number);
        }
        endSection();
    }

    /// The line to which a failure belongs.
    size_t currentLine() const { return currentLine_; }

private:
    void readHeader(string_view line, size_t number) {
        currentLine_ = number;
        const size_t last = line.find_last_not_of(blanks);
        if (line[last] != ']')
            throw SectionError("the section header does not end with ']'");
        endSection();
        currentLine_ = headerLine_ = number;
        names_.clear();
        dataLines_ = 0;
        if (handlers_.cbSectBeg)
            handlers_.cbSectBeg(line.substr(1, last - 1));
    }

    void readFields(string_view line, size_t number) {
        currentLine_ = number;
        if (headerLine_ == 0)
            throw SectionError("text before the first section header");
        auto fields = splitFields(line);
        if (names_.empty()) {
            names_ = std::move(fields);
            if (handlers_.cbNames)
                handlers_.cbNames(names_);
            return;
        }
        if (fields.size() > names_.size())
            throw SectionError(fmt::format("{} values for {} names", fields.size(), names_.size()));
        if (handlers_.cbData)
            handlers_.cbData({names_, fields, dataLines_++});
    }

    void endSection() {
        currentLine_ = headerLine_;
        if (headerLine_ != 0 && handlers_.cbSectEnd)
            handlers_.cbSectEnd();
    }

    const SectionHandlers& handlers_;
    std::vector<std::string> names_;
    size_t currentLine_ = 0;
    size_t headerLine_ = 0; ///< 0 before the first section
    size_t dataLines_ = 0;
};

} // namespace

const std::string& DataLine::value(size_t position) const {
    if (position >= values.size())
        throw SectionError(fmt::format("value {} is missing", position + 1));
    return values[position];
}

void DataLine::requireNames(std::initializer_list<std::string_view> expected) const {
    vorn::requireNames(names, expected);
}

void requireNames(std::span<const std::string> names, std::initializer_list<std::string_view> expected) {
    if (names.size() < expected.size() || !std::equal(expected.begin(), expected.end(), names.begin()))
        throw SectionError(fmt::format("the names must begin with '{}'", fmt::join(expected, " ")));
}

std::optional<ParseFailure> parseSections(std::string_view text, const SectionHandlers& handlers) {
    Parser parser(handlers);
    try {
        parser.parse(text);
    } catch (const SectionError& error) {
        return ParseFailure{parser.currentLine(), error.what()};
    }
    return std::nullopt;
}

std::string escapeField(std::string_view field) {
    std::string escaped;
    for (const char c : field) {
        if (const size_t special = specials.find(c); special != string_view::npos)
            escaped += {escapeMark, escapes[special]};
        else
            escaped += c;
    }
    return escaped;
}

} // namespace vorn
