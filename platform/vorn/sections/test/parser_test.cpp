#include "platform/vorn/sections/parser.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace vorn {
namespace {

/// The handler calls, as "<section (name=value,...)... >", and "!line" after a failure. A handler fails where it meets
/// its own name.
std::string trace(std::string_view text) {
    std::string calls;
    std::string section;
    const auto failIf = [](bool condition) {
        if (condition)
            throw SectionError("refused");
    };
    const auto begin = [&](std::string_view name) {
        section = name;
        failIf(section == "cbSectBeg");
        calls += '<' + section;
    };
    const auto data = [&](const DataLine& line) {
        failIf(line.value(0) == "cbData");
        calls += fmt::format(" {}", line.index);
        for (size_t i = 0; i < line.values.size(); ++i)
            calls += fmt::format("({}={})", line.names[i], line.values[i]);
    };
    const auto end = [&] {
        failIf(section == "cbSectEnd");
        calls += '>';
    };
    const auto names = [&](std::span<const std::string> line) { failIf(std::ranges::count(line, "cbNames") > 0); };
    const auto failure = parseSections(text, {begin, data, end, names});
    return failure ? fmt::format("{}!{}", calls, failure->line) : calls;
}

TEST(SectionParser, ReadsEveryLayoutOfASoundText) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"[]\nA B\n1 x\n2 *", "< 0(A=1)(B=x) 1(A=2)(B=*)>"},
        {"[T]\r\nA B \r\n1 2 \r\n", "<T 0(A=1)(B=2)>"},
        {"\n  [my table] \n\n A \t B\n \n  1   2\n", "<my table 0(A=1)(B=2)>"},
        {"[T]\n[U]\nA\n[V]\nB\n1\n[W]\nC D\n2", "<T><U><V 0(B=1)><W 0(C=2)>"},
        {"[T]\nA B\n\\[a\\ b\\;c\\] \\\\\\t\\ \n", "<T 0(A=[a b;c])(B=\\\t )>"},
        {"[T]\nA B\na\\,b ;c\\", "<T 0(A=a\\,b)(B=;c\\)>"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(trace(text), expected) << text;
}

TEST(SectionParser, StopsAtTheFirstFailureAndNamesItsLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"\nA B\n[T]", "!2"},
        {"[T]\nA\n[U\nA\n", "<T!3"},
        {"[", "!1"},
        {"[T]\nA\n1\n1 2\n3", "<T 0(A=1)!4"},
        {"[T]\n[cbSectBeg]\nA\n1", "<T>!2"},
        {"[T]\nA\n\ncbData\n2", "<T!4"},
        {"\n[cbSectEnd]\nA\n1\n[U]", "<cbSectEnd 0(A=1)!2"},
        {"[cbSectEnd]", "<cbSectEnd!1"},
        {"[T]\n\nA cbNames\n1 2", "<T!3"},
        {"[T]\nA\n1\n[U]\ncbNames", "<T 0(A=1)><U!5"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(trace(text), expected) << text;
}

TEST(SectionParser, ALineSaysWhatItLacks) {
    const auto reason = [](std::string_view text) {
        const auto read = [](const DataLine& line) {
            line.requireNames({"Archiv", "State"});
            line.value(1);
        };
        return parseSections(text, {.cbData = read}).value_or(ParseFailure()).reason;
    };
    EXPECT_EQ(reason("[]\nArchiv State More\na 1"), "");
    EXPECT_EQ(reason("[]\nArchiv State\na"), "value 2 is missing");
    EXPECT_EQ(reason("[]\nState Archiv\n1 a"), "the names must begin with 'Archiv State'");
    EXPECT_EQ(reason("[]\nArchiv\na"), "the names must begin with 'Archiv State'");
}

TEST(SectionParser, UndoesTheEscapeOfEveryByte) {
    EXPECT_EQ(escapeField("a b;c\n\r\t[\\]\x01"), "a\\ b\\;c\\n\\r\\t\\[\\\\\\]\x01");
    for (int byte = 0; byte < 256; ++byte) {
        const std::string value{char(byte), 'n', char(byte)};
        EXPECT_EQ(trace("[]\nA\n" + escapeField(value) + "\n"), "< 0(A=" + value + ")>") << byte;
    }
}

} // namespace
} // namespace vorn
