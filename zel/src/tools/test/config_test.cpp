/*
 * Checks the configuration parser on two levels: cfgfile, which walks through groups, labels and
 * values, and ConfigReader, which loads a set of registered labels and converts their values. The
 * cfgfile tests parse strings in memory; the ConfigReader tests share a fixture that writes each
 * text to a temporary file and captures the log. Together they fix the syntax, the return codes,
 * the range errors and the line numbers in messages.
 */
#include "zel/src/tools/config_reader.hpp"

#include "platform/testing/files.hpp"
#include "zel/src/tools/testing/log_capture.hpp"
#include "zel/src/tools/zel_exception.hpp"

#include <gmock/gmock.h>

namespace zel::tools {
namespace {

using namespace ::testing;
using Texts = std::vector<std::string>;

TEST(Cfgfile, SplitsTheValuesOfALabel) {
    // Labels match in any case, '$' separates values and ';' ends them, except inside quotes. A
    // list goes on after '$' on the next line, past comments and blank lines, but not past a group
    // header. A line that ends without '$' or ';' gives way to the next one, hence "b = 2". The
    // long cases mark a boundary at 255 characters: 2 + 252 + 1 still includes the ';', while 2 +
    // 253 does not, and "rest" is taken as the next line.
    const std::pair<std::string, std::optional<Texts>> cases[] = {
        {"A = 1 $\t2 ; 3;", Texts{"1", "2"}},
        {"a:;", Texts{""}},
        {"#a=0;\r\n\r\n a\t= x$\r\n#no;\r\ny;\r\n", Texts{"x", "y"}},
        {"a=\"x;\"\"$y\" z;", Texts{"\"x;\"\"$y\" z"}},
        {"\"a=\"=0;\na=\"open;\nclosed;", Texts{"closed"}},
        {"a = 1\nb = 2;", Texts{"b = 2"}},
        {"a=1$\n[g]\n2;", Texts{"1"}},
        {"a=" + std::string(253, 'x') + "rest;", Texts{"rest"}},
        {"a=" + std::string(252, 'x') + ";\r\n", Texts{std::string(252, 'x')}},
        {"ab=1;\n[g]\na=1;", std::nullopt},
    };
    for (const auto& [text, values] : cases)
        EXPECT_EQ(cfgfile(text).getArray("a"), values) << text;
}

TEST(Cfgfile, FindsLabelsWithinTheCurrentGroupAndConvertsLikeC) {
    cfgfile file("n=1;\n[ One ] text\nN = 0x1F $ 017 $ 300 $ 2.5e1;\n[broken\nm=5;\n  [two]\nn=-3;\n");
    EXPECT_EQ(file.seek_group("one"), "One");
    // Prefixes choose the base, so 0x1F is 31 and 017 is 15, and 300 wraps to 300 - 256 = 44 in a
    // uint8_t. The array stops after three values, and next() goes on with the fourth.
    EXPECT_THAT(*file.getArray<uint8_t>("n", 3), ElementsAre(31, 15, 44));
    EXPECT_EQ(file.next<double>(), 25);
    EXPECT_EQ(file.get("n", 4), std::nullopt);
    EXPECT_EQ(file.get("n", -1), std::nullopt);
    // The unclosed "[broken" still ends group One, so m is out of reach, yet next_group() below
    // passes over it to "two".
    EXPECT_EQ(file.get("m"), std::nullopt);
    // rewind() goes back to the start of the current group, whereas reset() goes back to the start
    // of the file.
    file.rewind();
    EXPECT_EQ(file.next_label(), "N");
    EXPECT_EQ(file.next_group(), "two");
    EXPECT_EQ(file.get<int32_t>("n"), -3);
    EXPECT_EQ(file.next_group(), std::nullopt);
    file.reset();
    EXPECT_EQ(file.get<int32_t>("n"), 1);
}

struct ConfigReaderTest : Test {
    ConfigReaderTest() {
        // read() returns 0 only if the file has all six, so each successful text below must set
        // them all.
        for (const char* label : {"Hex", "Big", "On", "Word", "Huge", "Low"})
            reader.addLabel(label);
    }
    int read(const std::string& text) { return reader.read(dir.write("x.cfg", text)); }

    testing::LogCapture log;
    test::TempDir dir;
    ConfigReader reader;
};

TEST_F(ConfigReaderTest, ReadsDecimalsAndEndsTheProcessOnMisuse) {
    ASSERT_EQ(read("word=yes;\r\nHEX=0x10;\r\nbig=70000$1;\r\non=TRUE;\r\nHuge=5000000000;\r\nLow=-5000000000;\r\n"),
              0);
    // ConfigReader reads decimals, unlike cfgfile: parsing 0x10 stops at the x and leaves 0.
    EXPECT_EQ(reader.get<uint32_t>("Hex"), 0U);
    EXPECT_EQ(reader.get<int32_t>("Big"), 70000);
    EXPECT_EQ(reader.get<int64_t>("Huge"), 5000000000);
    EXPECT_EQ(reader.get<int64_t>("Low"), -5000000000);
    const std::string at = (dir / "x.cfg").string();
    // A value that does not fit the requested type throws instead of wrapping, and the message
    // gives the file and the label's line.
    const std::pair<std::function<void()>, std::string> refused[] = {
        {[&] { reader.get<int16_t>("Big"); }, at + ":3: ConfigReader::get<...>(Big) value=70000 is out of the range "
                                                   "-32768 to 32767."},
        {[&] { reader.get<int32_t>("Huge"); }, ":5: ConfigReader::get<...>(Huge) value=5000000000"},
        {[&] { reader.get<int32_t>("Low"); }, ":6: ConfigReader::get<...>(Low) value=-5000000000"},
        {[&] { reader.get<uint64_t>("Low"); },
         "(Low) value=-5000000000 is out of the range 0 to 18446744073709551615."},
    };
    for (const auto& [get, message] : refused)
        EXPECT_THAT(get, ThrowsMessage<ZelException>(HasSubstr(message))) << message;
    EXPECT_TRUE(reader.get<bool>("On"));
    EXPECT_EQ(reader.getString("On"), "true");
    // EXPECT_EXIT runs the call in a child process, so the exit with code 1 does not end the test.
    // The second call fails on the case of the name: "Word" was registered, although the file may
    // spell it "word".
    EXPECT_EXIT(reader.get<bool>("Word"), ExitedWithCode(1), "");
    EXPECT_EXIT(reader.getString("word"), ExitedWithCode(1), "");
}

TEST_F(ConfigReaderTest, TellsAMissingLabelFromAMissingFile) {
    // Big stands inside a group, where the reader does not look for it.
    EXPECT_EQ(read("Hex=1;\n[group]\nBig=1;"), -1);
    EXPECT_TRUE(log.contains((dir / "x.cfg").string() + ": ConfigReader::read(): can't find Label <Big>!!"));
    EXPECT_EQ(reader.read(dir / "none.cfg"), -2);
    EXPECT_EQ(reader.read(dir.path()), -2);
}

TEST_F(ConfigReaderTest, NamesEachLabelsLineAndWarnsOfLabelsThatNobodyReads) {
    const std::string file = (dir / "x.cfg").string();
    ASSERT_EQ(read("# a comment\n\nHex=1;\nOld = a:b $\n c=d;\n" + std::string(300, 'x') +
                   "\r\nbig=\n 2;\n"
                   "On=1;\nWord=w;\nhuge=3;\nLOW=4;\nNew=5;\n[group]\nLater=6;\n"),
              0);
    for (const auto& [label, line] : {std::pair{"Hex", 3}, {"Big", 7}, {"Huge", 11}})
        EXPECT_EQ(reader.where(label), file + ":" + std::to_string(line)) << label;
    EXPECT_EQ(reader.get<int16_t>("Big"), 2);

    const std::string_view others[] = {"NEW"};
    reader.warnUnknownLabels(others);
    EXPECT_THAT(log.lines(), Contains(HasSubstr(file + ":4: ConfigReader::read(): unknown Label <Old>, ignored")));
    // c=d continues the values of Old, the long line has no label, Later is in a group, and New is
    // excused by "NEW" in another case.
    for (const char* unknown : {"<c>", "<x", "<Later>", "<New>"})
        EXPECT_FALSE(log.contains(unknown)) << unknown;
}

} // namespace
} // namespace zel::tools
