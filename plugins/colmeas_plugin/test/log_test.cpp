/*
 * Runs the measurement log inside a test host and compares the file it writes byte for byte. Two
 * scripted result ports play the measurement, one for field results and one for the alignment; a
 * field list and a position meter supply the values that the results do not carry. A test calls
 * `configure` first, which makes the log register at the ports, then sends rows and reads the file
 * back. The file name function is also tested alone with a fixed time.
 */
#include "ifaces/colmeas_ifc/icmresult.hpp"
#include "ifaces/machine_ifc/imcount.hpp"
#include "ifaces/vistral_ifc/ircrdlisten.hpp"
#include "platform/testing/files.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/testing/loop.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/colmeas_plugin/log/log_lines.hpp"
#include "plugins/colmeas_plugin/tables.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

namespace {

using vorn::Mrcrd;
using vorn::Str;
namespace Res = tables::ResultsAnaDef;

/// A result port of the measurement as the log hears it: the registered buffer is filled before each `cbResult`.
struct ResultSource {
    // Empty until the log has registered; `send` needs the context kept here to address its
    // callback.
    std::optional<vorn::cltpctxt> client;
    vorn::Buffer<icmresult::Result> buffer;
    icmresult::Server server{{.register_ =
                                  [this](const vorn::cltpctxt& c, const vorn::Buffer<icmresult::Result>& b) {
                                      client = c;
                                      buffer = b;
                                      c.respond(0);
                                  },
                              .unregister = [](const vorn::cltpctxt& c) { c.respond(0); }}};

    // The rows go into the buffer before the callback, since the callback itself carries no data.
    // Settling the loop afterwards lets the log finish its work, so a test may read the file as
    // soon as this returns.
    void send(const Mrcrd& rows, int16_t kind = icmresult::Kind::Measured) {
        ASSERT_TRUE(client && buffer);
        *buffer.get() = {rows, kind, 0};
        server.cbResult(*client);
        test::settle();
    }
};

// Builds one row per pair. Only the field and its dE vary; the colour and L* are the same in each
// row, and 52.25 is a tie that shows up as 52.2 with one decimal.
Mrcrd fieldResults(std::initializer_list<std::pair<Str, double>> rows) {
    Mrcrd results(tables::rdfResultsAnaDef());
    for (const auto& [field, dE] : rows)
        results.append()
            .set(Res::RefId, "1_3")
            .set(Res::FieldId, field)
            .set(Res::dE, dE)
            .set(Res::Act_RGB, vorn::rgb(10, 20, 30))
            .set(Res::Act_L, 52.25);
    return results;
}

// The values are chosen to show the rounding in the log: 0.876 is written as 0.88, and the shift
// (2.4, -3.6) as 2:-4, to the nearest pixel and not cut off.
Mrcrd alignment(int16_t bad) {
    Mrcrd log(tables::rdfLogData(), 1);
    log[0].set(tables::LogData::RefId, "1").set(tables::LogData::QualityCnt, bad);
    log[0].set(tables::LogData::Quality, 0.876).set(tables::LogData::CorRange, vorn::Dpnt{2.4, -3.6});
    return log;
}

// The ports are members declared before the host, so they are destroyed after it and the log never
// outlives what it is connected to. The constructor offers them before `configure` loads the
// plugin.
struct Log : testing::Test {
    test::TempDir folder;
    ResultSource results, log;
    // Only field 1_3_1_1 has a comment here; the Name column finds "blue" by this id.
    Mrcrd fields = [] {
        Mrcrd f(vorn::Rcrddscr("FieldId:string,Comment:string"));
        f.append().set("FieldId", "1_3_1_1").set("Comment", "blue");
        return f;
    }();
    ircrdlisten::Server fieldList{{.register_ = [this](const vorn::cltpctxt& c, const vorn::Buffer<Mrcrd>& mirror) {
        *mirror.get() = fields;
        c.respond(0);
    }}};
    imcount::Server meter{{.getPos = [](const Str&) { return int32_t(1234); }}};
    test::Host host;
    test::Operator panel;

    Log() {
        test::serveAt(results.server, "cm.result");
        test::serveAt(log.server, "cm.log");
        test::serveAt(fieldList, "cm.fields");
        test::serveAt(meter, "meter");
    }

    // `order` is pasted into the array as it stands, so it must hold quoted names separated by
    // commas. `extra` takes further settings, one per line. Without `cmLogOn` among them the log
    // starts switched off.
    void configure(const Str& order, const Str& extra = "") {
        host.configure(fmt::format(R"(
            modules = ["colmeas_plugin"]
            [cmlog.log]
            scpMeter = "meter"
            scpResult = "cm.result"
            scpFieldChg = "cm.fields"
            scpLog = "cm.log"
            cmLogOnIf = "log.on"
            cmLogOnStrIf = "log.state"
            JobDataBase = "job1"
            ProtOrder = [{}]
            LogPath = '{}/'
            Trennzeichen = ";"
            JobName = "A/12"
            FilenameWithDate = true
            FileExtension = ".txt"
            {}
        )",
                                   order, folder.path().string(), extra));
        ASSERT_TRUE(host.reaches("log", "stIdle"));
    }

    // The expected name: the slash of job A/12 becomes an underscore, and today's local date
    // follows because `FilenameWithDate` is set. `tm_year` counts from 1900 and `tm_mon` from 0,
    // hence the additions.
    std::filesystem::path file() const {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return folder / fmt::format("cm-logfile-A_12-{:04}-{:02}-{:02}.txt", local.tm_year + 1900, local.tm_mon + 1,
                                    local.tm_mday);
    }
    // "missing" keeps a file that was never created apart from one that is empty.
    std::string text() const { return std::filesystem::exists(file()) ? test::readFile(file()) : "missing"; }
};

// Both ports feed one file with one running number: the alignment takes row 1, the fields rows 2
// and 3. Columns without a value keep their separator, so the columns stay in line.
TEST_F(Log, WritesTheAlignmentAndEveryFieldInTheChosenColumns) {
    configure(R"("Nummer", "Messpunkt", "Messwert")", "cmLogOn = true");
    log.send(alignment(0));
    results.send(fieldResults({{"1_3_1_1", 1.26}, {"1_3_1_2", 0.44}}));
    const std::string written = text();
    EXPECT_EQ(written, "Nummer;Messpunkt;Messwert_dE;\r\n"
                       "1;;;\r\n"
                       "2;1_3_1_1;1.3;\r\n"
                       "3;1_3_1_2;0.4;\r\n");
    results.send(fieldResults({{"1_3_1_1", 0}}), icmresult::Kind::Started);
    EXPECT_EQ(text(), written) << "a start notice writes nothing";
}

// With `Texterkennung` on, headings and values are quoted but empty cells are not. The unknown
// name at the end gets neither a heading nor a cell, so nine names give eight columns.
TEST_F(Log, EveryColumnQuotedWhereItHasAValue) {
    configure(R"("Position", "Referenz", "Name", "Istfarbe", "Ist_dL", "Fehlmessungen", "Qualitaet", "Korrelation",
                 "Unbekannt")",
              "cmLogOn = true\nTexterkennungOn = true");
    results.send(fieldResults({{"1_3_1_1", 1.0}}));
    log.send(alignment(2));
    const std::string rgb = vorn::toText(vorn::rgb(10, 20, 30));
    EXPECT_EQ(text(), "\"Position [m]\";\"Referenz\";\"Name\";\"Istfarbe [RGB]\";\"Ist_dL\";\"Fehlmessungen\";"
                      "\"Qualitaet\";\"Korrelation [Pixel]\";\r\n"
                      "\"1234\";\"1_3\";\"blue\";\"" +
                          rgb +
                          "\";\"52.2\";;;;\r\n"
                          "\"1234\";\"1\";;;;\"2\";\"0.88\";\"2:-4\";\r\n");
}

TEST_F(Log, TheOperatorSwitchesTheLogAndANewJobStartsItsFileAgain) {
    configure(R"("Nummer", "Messpunkt")");
    results.send(fieldResults({{"1_3_1_1", 1.0}}));
    EXPECT_EQ(text(), "missing") << "off until switched on";
    EXPECT_EQ(panel.text("log.state").refresh().value(), "INACTIVE");
    EXPECT_EQ(panel.activator("log.on").press(), 0);
    EXPECT_EQ(panel.text("log.state").refresh().value(), "ACTIVE");
    results.send(fieldResults({{"1_3_1_1", 1.0}}));
    EXPECT_EQ(text(), "Nummer;Messpunkt;\r\n1;1_3_1_1;\r\n");

    // A new job restarts the numbering and writes the header again, while the log stays switched
    // on. `JobName` is unchanged, so the file name is too.
    ASSERT_TRUE(host.update("log", {{"JobDataBase", "job2"}}));
    ASSERT_TRUE(host.reaches("log", "stIdle"));
    results.send(fieldResults({{"1_3_1_2", 1.0}}));
    log.send(alignment(1));
    EXPECT_EQ(text(), "Nummer;Messpunkt;\r\n1;1_3_1_1;\r\n"
                      "Nummer;Messpunkt;\r\n1;1_3_1_2;\r\n2;;\r\n")
        << "the same name without the time: the header is appended";
}

// The month counts from 0 and the year from 1900, so 2 and 109 mean March 2009. Separators and
// colons are replaced in the job name but not in the folder, and an empty job leaves out its dash
// as well.
TEST(LogLines, TheFileNameCarriesTheJobAndTheTimeAsAsked) {
    std::tm t{};
    t.tm_year = 109, t.tm_mon = 2, t.tm_mday = 5, t.tm_hour = 7, t.tm_min = 4, t.tm_sec = 9;
    EXPECT_EQ(colmeas::logFileName("D:\\log\\", "A/12", true, false, ".txt", t),
              "D:\\log\\cm-logfile-A_12-2009-03-05.txt");
    EXPECT_EQ(colmeas::logFileName("log/", "a\\b:c", false, true, "", t), "log/cm-logfile-a_b_c-07_04_09");
    EXPECT_EQ(colmeas::logFileName("", "", true, true, ".log", t), "cm-logfile-2009-03-05-07_04_09.log");
}

} // namespace
