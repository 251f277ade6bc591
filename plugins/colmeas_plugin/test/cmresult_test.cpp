/*
 * Checks how measured results become sheet colours, field lists, a trend and an alarm number that
 * drives the lamps. The test sends result rows through a played result port; the results object
 * matches them to the references and fields stored in the database, and the lamp object in the
 * same host reads its alarm port. What comes out is read back through the operator's panel, the
 * alarm client and the script of lamp writes. References have to be stored before the host is
 * configured to be part of the first load, and later changes to the tables or the configuration
 * make the results load or start again.
 */
#include "ifaces/colmeas_ifc/icmresult.hpp"
#include "ifaces/machine_ifc/imcount.hpp"
#include "ifaces/vistral_ifc/ircrdlisten.hpp"
#include "platform/vorn/interfaces/idigout.hpp"
#include "platform/vorn/interfaces/iresult.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/colmeas_plugin/tables.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"
#include "plugins/common/testing/scripted_output.hpp"
#include "plugins/common/testing/web_video.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;
namespace Res = tables::ResultsAnaDef;

/// The measurement's result port as the test plays it: each result goes to every registered client.
struct ResultSource {
    // The server's handler keeps a pointer to this object, so it must stay where it was built and
    // not be copied or moved.
    ResultSource() { test::serveAt(server, "cm.result"); }

    // Copies the result into the buffer of each registered client and then tells that client. A
    // buffer that is no longer there gives null and its client is skipped, so an old registration
    // does no harm.
    void send(const Mrcrd& rows, int16_t kind, int32_t value) {
        for (auto& [client, buffer] : clients)
            if (icmresult::Result* r = buffer.get()) {
                *r = {rows, kind, value};
                server.cbResult(client);
            }
        test::settle();
    }

    // Registrations are added and never removed, so a client that registers again has a second
    // entry here. Declared before the server, whose handler fills it, and so outlives it.
    std::vector<std::pair<vorn::cltpctxt, vorn::Buffer<icmresult::Result>>> clients;
    icmresult::Server server{
        {.register_ = [this](const vorn::cltpctxt& client, const vorn::Buffer<icmresult::Result>& buffer) {
            clients.emplace_back(client.context(), buffer);
            client.respond(0);
        }}};
};

using Lamp = test::ScriptedOutput;

/// The results with the real data manager and coordination and the lamps behind them; the measurement's results,
/// the position list and data, the metre counter and the lamp outputs are played.
struct Results : testing::Test {
    Results() {
        test::serveAt(meter, "meter");
        positions.put(5, test::cameraRows({{"cam1", {100, 40, 200, 115}, 1.0}}));
        // The second list holds the position each entry stems from: 5 stands for itself and 1001
        // is traced back to 5.
        list.assign({5, 1001}, {5, 5}); // 1001 is generated from 5
        // Stored before the configuration, so the first load finds reference "1" with its fields
        // "1" and "2".
        storeReference("1", 5, {"1", "2"});
        // The two objects meet at "cm.alarm", which the results serve and the lamps read.
        // `Holding` is long here, as a lamp timing out between two steps would add writes to the
        // lists the tests expect. `MaxSeqTrend` of 100 sets the length of the trend that is
        // checked below.
        host.configure(R"(
            modules = ["colmeas_plugin"]
            [cmresult.res]
            spCmAlarm = "cm.alarm"
            spControl = "cm.fields"
            scpResult = "cm.result"
            scpData = "database"
            mcpPosData = [["1000", "posdata"]]
            scpListData = "cmlist"
            scpCopCtrl = "copctrl"
            scpMeter = "meter"
            JobDataBase = "job1"
            MaxSeqTrend = 100
            CamselEvt = "CMCamSel"
            LearnEvt = "CMLearn"
            CbNotify = "CMNotify"
            MethodCfg = [{Method = "2000", Tolerance = 2.0}]
            KX = [{Id = "cam1", Direction = 1}]
            KY = [{Id = "cam1", Direction = 1}]
            XDir = [{Id = "cam1", Direction = 1}]
            YDir = [{Id = "cam1", Direction = 1}]
            ViewSize = [{Id = "cam1", ViewSize = [100, 75], CamChipSize = [752, 572]}]
            SeqList = [{SeqId = "deltaE"}, {SeqId = "deltaL"}]
            ColorSheetIf = "cm.sheet"
            ColRefSheIf = "cm.refsheet"
            RefIf = "cm.list"
            FieldIf = "cm.field"
            CMTrendIf = "cm.trend"
            DeltaEIf = "cm.dE"
            NomLIf = "cm.nomL"
            TypIf = "cm.method"
            [cmalarm.lamps]
            scpResult = "cm.alarm"
            scpOk = "ok"
            scpWrn = "wrn"
            scpErr = "err"
            StateDsp = "cm.lamps"
            Holding = 100
            LampOn = true
            JobDataBase = "job1"
        )");
        EXPECT_EQ(host.state("res"), "stIdle");
        // Drops the calls of the first load, so the tests see just the writes caused by their own
        // results.
        script.take();
    }

    // Adds a reference position and then its fields. The ASSERTs leave just this function, so
    // after a failed insert the test goes on without the data.
    void storeReference(const Str& refId, int32_t pos, const Mstr& fieldIds, double tolerance = 2.0) {
        Mrcrd ref(tables::rdfCMRefPos(), 1);
        ref[0].set(tables::CMRefPos::RefId, refId).set(tables::CMRefPos::PosId, pos);
        ref[0].set(tables::CMRefPos::AlignQuality, 0.9).set(tables::CMRefPos::ModelDefined, true);
        ASSERT_EQ(db.insert({"job1", "CMRefPos"}, ref), 0);
        Mrcrd fields(tables::rdfCMField());
        for (const Str& id : fieldIds)
            fields.append()
                .set(tables::CMField::FieldId, id)
                .set(tables::CMField::RefId, refId)
                .set(tables::CMField::Area, vorn::Lrect{10, 10, 40, 40})
                .set(tables::CMField::Tolerance, tolerance)
                .set(tables::CMField::Comment, "patch " + id);
        // An empty list of ids adds the reference alone and leaves the field table untouched,
        // which one test relies on.
        if (!fields.empty()) {
            ASSERT_EQ(db.insert({"job1", "CMField"}, fields), 0);
        }
        test::settle();
    }

    /// One result row of field `id` of reference "1" measured at `pos`, its a* `shift` above the nominal.
    static void addRow(Mrcrd& rows, int32_t pos, const Str& id, double dE, double shift = 0, bool ok = true) {
        // Ids are chained from reference, position and field: position 5 and field "1" give "1_5"
        // and "1_5_1", while position 1001 gives "1_1001" and "1_1001_1".
        const Str item = "1_" + std::to_string(pos);
        rows.append()
            .set(Res::RefId, item)
            .set(Res::PosId, std::to_string(pos))
            .set(Res::FieldId, item + "_" + id)
            .set(Res::Method, "2000")
            .set(Res::Act_L, 50.0)
            .set(Res::Act_a, 10.0 + shift)
            .set(Res::Act_b, -20.0)
            .set(Res::Nom_L, 50.0)
            .set(Res::Nom_a, 10.0)
            .set(Res::Nom_b, -20.0)
            .set(Res::Nom_a_org, 10.0)
            .set(Res::Nom_b_org, -20.0)
            .set(Res::Tolerance, 2.0)
            .set(Res::dE, dE)
            .set(Res::MeasState, ok);
    }
    /// A result of both fields: field "1" has ΔE `dE`, field "2" none.
    void measure(double dE, int32_t inspect = 0, int32_t pos = 5) {
        // Field "2" has no deviation, so field "1" is the worst one and alone decides the colour
        // of the reference and the lamp.
        Mrcrd rows(tables::rdfResultsAnaDef());
        addRow(rows, pos, "1", dE);
        addRow(rows, pos, "2", 0.0);
        source.send(rows, 0, inspect);
    }
    void invalid(int32_t inspect) {
        // The row names just the reference and has no field, so the result counts for the
        // reference as a whole.
        Mrcrd row(tables::rdfResultsAnaDef(), 1);
        row[0].set(Res::RefId, "1_5").set(Res::MeasState, false);
        source.send(row, 0, inspect);
    }
    void started(int32_t inspect) {
        Mrcrd row(tables::rdfResultsAnaDef(), 1);
        // Sent with kind 1 instead of the 0 of a result: it carries the position and the new
        // inspect value but no colours.
        row[0].set(Res::PosId, "5");
        source.send(row, 1, inspect);
    }

    // Gives "none" when the sheet doesn't answer or has no such item, which differs from "NON", a
    // key the sheets use themselves.
    Str key(const Str& sheet, const Str& item) {
        const auto rows = panel.sheet(sheet).values({item}, "ItemName:string,Key:string");
        return rows && !rows->empty() ? rows->get(0, vorn::Field<Str>{"Key"}) : "none";
    }
    // Connects on the first call, because the port exists only once the host is configured.
    // Without an answer it gives the value of an empty result, so a failed read shows as a wrong
    // number.
    double alarmNumber() {
        if (!alarm.isopen())
            test::connect(alarm, "cm.alarm");
        return alarm.getResult().value_or(iresult::Result{}).Value;
    }

    test::PressHost host;
    test::Database db;
    test::Script script;
    test::PositionList list{script, "cmlist"};
    test::PositionData positions{script, "posdata"};
    // Reads `metre` at the time of the call, so a test sets the counter before it sends a result.
    imcount::Server meter{{.getPos = [this](const Str&) { return metre; }}};
    int32_t metre = 0;
    ResultSource source;
    Lamp ok{script, "ok"}, warning{script, "wrn"}, error{script, "err"};
    iresult::Client alarm;
    test::Operator panel;
};

TEST_F(Results, EachResultColoursItsFieldAndLightsTheLampOfTheWorstField) {
    EXPECT_THAT(panel.sheet("cm.sheet").items(), ElementsAre("1_5"));
    EXPECT_THAT(panel.listBrowser("cm.list").items(), ElementsAre("1_5_1", "1_5_2"));

    // The tolerance is 2.0 and the warning limit 1.5, which the trend reports as `MaxWarnDE`. A ΔE
    // of exactly 1.5 is still good, 1.6 warns and 2.1 is an error. A good field has the key "NON"
    // while its reference turns "GREEN".
    measure(1.5);
    EXPECT_EQ(key("cm.refsheet", "1_5_1"), "NON");
    EXPECT_EQ(key("cm.sheet", "1_5"), "GREEN");
    EXPECT_EQ(alarmNumber(), 1.0);
    EXPECT_THAT(script.take(), ElementsAre("ok 1", "wrn 0", "err 0"));

    measure(1.6);
    EXPECT_EQ(key("cm.refsheet", "1_5_1"), "YELLOW");
    EXPECT_EQ(key("cm.sheet", "1_5"), "YELLOW");
    EXPECT_EQ(alarmNumber(), 2.0);
    EXPECT_THAT(script.take(), ElementsAre("ok 0", "wrn 1", "err 0"));

    measure(2.1);
    EXPECT_EQ(key("cm.refsheet", "1_5_1"), "RED");
    EXPECT_EQ(key("cm.sheet", "1_5"), "RED");
    EXPECT_EQ(alarmNumber(), 3.0);
    EXPECT_THAT(script.take(), ElementsAre("ok 0", "wrn 0", "err 1"));

    // The error lamp is still lit from the step before, and an error after an error writes
    // nothing. Going back to a warning first makes the next error write its lamps again.
    measure(1.6);
    script.take();
    started(7);
    // The inspect value was announced by `started`, so the first result that carries it gives 3.1
    // and the second one the plain 3.
    measure(2.1, 7);
    EXPECT_DOUBLE_EQ(alarmNumber(), 3.1) << "the first result after the inspect value was set";
    EXPECT_THAT(script.take(), ElementsAre("ok 0", "wrn 0", "err 1"));
    measure(2.1, 7);
    EXPECT_EQ(alarmNumber(), 3.0);

    // An invalid result gives the number 4, which puts out the lit error lamp and takes the colour
    // off the reference.
    invalid(7);
    EXPECT_EQ(alarmNumber(), 4.0);
    EXPECT_EQ(key("cm.sheet", "1_5"), "NON");
    EXPECT_THAT(script.take(), ElementsAre("ok 0", "wrn 0", "err 0"));
    EXPECT_EQ(panel.text("cm.lamps").refresh().value(), "");
}

TEST_F(Results, TheTrendShowsTheNewestResultsOfTheSelectedFieldLast) {
    for (int i = 1; i <= 250; ++i) {
        // Result i has ΔE i / 1000, a* at 10 + i / 100 and the metre value 10 * i, so a value read
        // back tells which result it came from.
        metre = 10 * i;
        Mrcrd rows(tables::rdfResultsAnaDef());
        addRow(rows, 5, "1", i / 1000.0, i / 100.0);
        source.send(rows, 0, 0);
    }
    auto& trend = panel.seqViewer("cm.trend").refresh();
    EXPECT_THAT(trend.sequences(), ElementsAre("deltaE", "deltaL", "meter"));
    // The trend covers the newest 100 of the 250 results, from 250 - 100 = 150. Its row 0 is
    // therefore result 151 with ΔE 0.151, and row 99 is result 250 with 0.25 at metre 2500.
    EXPECT_EQ(trend.range(), (vorn::Lpair{150, 250}));
    const auto rows = trend.values(150, 250, "deltaE:double,deltaA:double,meter:int32");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 100u);
    EXPECT_DOUBLE_EQ(rows->get(99, vorn::Field<double>{"deltaE"}), 0.25);
    EXPECT_DOUBLE_EQ(rows->get(0, vorn::Field<double>{"deltaE"}), 0.151);
    EXPECT_EQ(rows->get(99, vorn::Field<int32_t>{"meter"}), 2500);
    const auto info = trend.info();
    EXPECT_EQ(info.get(0, tables::CMTrendInfo::MaxWarnDE), 1.5);
    EXPECT_EQ(info.get(0, tables::CMTrendInfo::ValCnt), 100);
    EXPECT_FALSE(trend.values(0, 1001, "deltaE:double")) << "longer than any trend";
    // Rows are filled from the newest result backwards: row 599 is result 250, and row 0 would lie
    // 599 results before it, where there is none, so it reads 0.
    const auto beyond = trend.values(0, 600, "deltaE:double");
    ASSERT_TRUE(beyond);
    EXPECT_EQ(beyond->get(0, vorn::Field<double>{"deltaE"}), 0.0) << "beyond the 500 kept results";
    EXPECT_DOUBLE_EQ(beyond->get(599, vorn::Field<double>{"deltaE"}), 0.25);

    const auto field = panel.listBrowser("cm.list").values({"1_5_1"}, "", "ItemName:string,HistoryData:string");
    ASSERT_TRUE(field);
    const Str history = field->get(0, vorn::Field<Str>{"HistoryData"});
    // The text starts with the count of results, followed by pairs of a* and b* times 1000, newest
    // first: 10 + 2.5 gives 12500 and the result before it 12490. The 200 commas fit the count and
    // 100 pairs, which are 1 + 200 numbers.
    EXPECT_TRUE(history.starts_with("250,12500,-20000,12490,-20000,")) << history;
    EXPECT_EQ(std::ranges::count(history, ','), 200);
}

TEST_F(Results, AResultOfAGeneratedPositionCountsForItsReferencePosition) {
    // Declared before the client because the registration hands out its address, so it has to
    // outlive the client.
    Mrcrd mirror;
    ircrdlisten::Client fieldList{{}};
    test::connect(fieldList, "cm.fields");
    EXPECT_EQ(test::answer(fieldList, fieldList.register_(&mirror)), 0);
    ASSERT_EQ(mirror.size(), 2u);
    EXPECT_EQ(mirror.get(0, tables::CMFieldList::FieldId), "1_5_1");
    EXPECT_EQ(mirror.get(0, tables::CMFieldList::Comment), "patch 1");
    EXPECT_EQ(mirror.get(0, tables::CMFieldList::CamRect), (vorn::Drect{100, 40, 200, 115}));

    // The rows carry ids such as "1_1001_1", but the colour, the alarm and the ΔE have to appear
    // at "1_5_1", the field of the reference position.
    measure(2.1, 0, 1001);
    EXPECT_EQ(key("cm.refsheet", "1_5_1"), "RED");
    EXPECT_EQ(key("cm.sheet", "1_5"), "RED");
    EXPECT_EQ(alarmNumber(), 3.0);
    EXPECT_EQ(panel.text("cm.dE").refresh().value(), "2.1");
    host.takeTraces();
    EXPECT_EQ(panel.text("cm.method").refresh().value(), "2000");
    EXPECT_EQ(panel.text("cm.nomL").refresh().value(), "") << "measured against the reference's own colour";
    EXPECT_TRUE(host.traced(".TypIf_onGetValue() Field=1_5_1 DeltaETyp=2000"));
    EXPECT_TRUE(host.traced(".NomLIf_onGetValue() Field=1_5_1 NonName=patch 1 Lin:"));
}

TEST_F(Results, AResultDuringAReloadIsTakenAfterIt) {
    // The hold has to come before the inserts, since they start the reload that asks for the
    // position data.
    script.hold("query_data");
    storeReference("2", 5, {});
    // No reference "9" exists, so the row adds no field to the list; it serves to change the field
    // table.
    Mrcrd orphan(tables::rdfCMField(), 1);
    orphan[0].set(tables::CMField::FieldId, "1").set(tables::CMField::RefId, "9");
    ASSERT_EQ(db.insert({"job1", "CMField"}, orphan), 0); // the field table changed: the results load again
    test::settle();
    measure(2.1);
    // The reload still waits for the held answer here, so the result just sent can't have been
    // processed yet. After the release it must take effect without being sent again.
    EXPECT_EQ(host.state("res"), "stGetPosData");
    script.release("query_data");
    test::settle();
    EXPECT_EQ(host.state("res"), "stIdle");
    EXPECT_EQ(key("cm.refsheet", "1_5_1"), "RED");
    EXPECT_EQ(alarmNumber(), 3.0);
    EXPECT_THAT(panel.sheet("cm.sheet").items(), ElementsAre("1_5", "2_5"));
    const auto states = panel.sheet("cm.sheet").states();
    EXPECT_EQ(states.at("2_5"), 2) << "a reference without fields";
}

TEST_F(Results, ANewToleranceStartsTheFieldAgainAndANewMethodAlsoClearsItsHistory) {
    for (int i = 0; i < 3; ++i)
        measure(1.6);
    auto& trend = panel.seqViewer("cm.trend");
    // Three results are fewer than the 100 of the trend, so the range starts at 0.
    EXPECT_EQ(trend.refresh().range(), (vorn::Lpair{0, 3}));

    // The filter picks field "1", whose new tolerance resets its last ΔE and its colour.
    ASSERT_EQ(db.update({"job1", "CMField"}, test::rows("{Tolerance:double}{3.0}"), "[]\nFieldId\n1"), 0);
    test::settle();
    EXPECT_EQ(panel.text("cm.dE").refresh().value(), "0");
    EXPECT_EQ(key("cm.refsheet", "1_5_1"), "NON");
    EXPECT_EQ(trend.refresh().range(), (vorn::Lpair{0, 3})) << "the history stays";

    ASSERT_TRUE(host.update("res", {{"MethodCfg", test::rows("{Method:string,Tolerance:double}{CMC,2.0}")}}));
    test::settle();
    // No result has arrived since the change, so the empty range comes from the new method alone.
    EXPECT_EQ(trend.refresh().range(), (vorn::Lpair{0, 0}));
    const auto method = panel.listBrowser("cm.list").values({"1_5_1"}, "", "Method:string");
    EXPECT_EQ(method->get(0, vorn::Field<Str>{"Method"}), "CMC");
}

TEST_F(Results, AfterARestartTheResultsStillHearOfNewFields) {
    // A transfer that changes the format gives the sheet's size, which starts the results again.
    ASSERT_TRUE(host.update("res", {{"SheetW", 316.8}, {"SheetH", 167.2}}));
    test::settle();
    EXPECT_EQ(host.state("res"), "stIdle");
    Mrcrd field(tables::rdfCMField(), 1);
    // The field belongs to the known reference "1", so it can reach the list as "1_5_4" only if
    // the restarted results still learn of changes to the table.
    field[0].set(tables::CMField::FieldId, "4").set(tables::CMField::RefId, "1").set(tables::CMField::Tolerance, 2.0);
    ASSERT_EQ(db.insert({"job1", "CMField"}, field), 0);
    test::settle();
    EXPECT_THAT(panel.listBrowser("cm.list").refresh().items(), ElementsAre("1_5_1", "1_5_2", "1_5_4"));
}

TEST_F(Results, AViewSizeWithoutAreaStopsTheResultsUntilItIsMended) {
    // Varies just the height: 0 gives a view of no area, while 75 is the value from the fixture's
    // configuration.
    const auto viewSize = [](double height) {
        return test::rows("{Id:string,ViewSize:dpnt,CamChipSize:dpnt}{cam1,100:" + vorn::toText(height) + ",752:572}");
    };
    ASSERT_TRUE(host.update("res", {{"ViewSize", viewSize(0)}}));
    EXPECT_EQ(host.state("res"), "stRscFault");
    ASSERT_TRUE(host.update("res", {{"ViewSize", viewSize(75)}}));
    // Leaving the fault loads the references again, so the list has to be complete without any
    // further change to the database.
    test::settle();
    EXPECT_EQ(host.state("res"), "stIdle");
    EXPECT_THAT(panel.listBrowser("cm.list").refresh().items(), ElementsAre("1_5_1", "1_5_2"));
}

TEST_F(Results, TheOperatorSelectsAFieldAndTheLearnedReferenceTurnsCyan) {
    test::ProcessOwner tool;
    ASSERT_EQ(tool.status(tool.port.event_register("CMNotify", "")), 0);
    // Clears what came with the registration, so the notice checked below stems from the
    // selection.
    tool.takeNotices();

    auto& fieldSheet = panel.sheet("cm.refsheet");
    // The first field is selected from the start.
    EXPECT_EQ(fieldSheet.states().at("1_5_1"), 1);
    EXPECT_EQ(fieldSheet.select("1_5_2"), 0);
    EXPECT_EQ(fieldSheet.states().at("1_5_2"), 1);
    // The pair holds the position and then the field's id within its reference: item "1_5_2" is
    // reported as "5" and "2".
    EXPECT_THAT(tool.takeNotices(), ElementsAre("event " + vorn::toText(vorn::Strpair{"5", "2"})));
    EXPECT_EQ(
        panel.listBrowser("cm.field").values({"field_item"}, "", "Comment:string")->get(0, vorn::Field<Str>{"Comment"}),
        "patch 2");

    // The reference's camera sees 100 x 75 of the sheet, centred on its stored rectangle.
    const auto sheet = panel.sheet("cm.sheet").values({"1_5"}, "ItemType:string,Rect:drect,Key2:string");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->get(0, vorn::Field<Str>{"ItemType"}), "ITEM_POSITION");
    EXPECT_EQ(sheet->get(0, vorn::Field<vorn::Drect>{"Rect"}), (vorn::Drect{100, 40, 200, 115}));
    EXPECT_EQ(sheet->get(0, vorn::Field<Str>{"Key2"}), "INACTIVE");

    ASSERT_EQ(tool.status(tool.port.event_register("CMLearn", "")), 0);
    // Here the pair runs the other way round from the selection notice: first the reference "1",
    // then its position "5".
    ASSERT_EQ(tool.status(tool.port.notify("CMLearn", vorn::toText(vorn::Strpair{"1", "5"}))), 0);
    test::settle();
    EXPECT_EQ(key("cm.sheet", "1_5"), "CYAN");
    EXPECT_EQ(panel.sheet("cm.sheet").values({"1_5"}, "Key2:string")->get(0, vorn::Field<Str>{"Key2"}), "ACTIVE");
}

} // namespace
