/*
 * Checks how positions are stored, read back, numbered and erased, by comparing the answers and
 * callbacks that a client gets with the rows of the job's tables and with the main list. The first
 * fixture joins a database connection, a main-list client and a position client, and both clients
 * write to one log, so that the order of events across the two servers can be checked. A derived
 * fixture turns on smart mode, in which the server keeps count of the positions that show a stored
 * master picture. The last test runs the in-memory server without tables.
 */
#include "platform/vorn/values/text.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/vistral_plugin/test/config_sections.hpp"
#include "plugins/vistral_plugin/testing/list_client.hpp"
#include "plugins/vistral_plugin/testing/position_sets.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using vorn::image;
using vorn::ImageKind;
using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;

const image thumb(ImageKind::Grey, 4, 3);
// The picture is 8 x 6 grey pixels, hence the 48 bytes; a buffer of another length would not match
// its size.
const image master(ImageKind::Grey, 8, 6, std::vector<uint8_t>(48, 200));

/// A client of the position server that logs its callbacks beside those of a main-list client.
struct PositionClient {
    // The log is held by reference and written from callbacks, so it must outlive this client; the
    // fixture declares it first for that reason.
    explicit PositionClient(Mstr& log) : log(log) { test::connect(port, "posdata"); }

    /// The new number, or the negative answer.
    int store(const test::PositionLists& lists) {
        // Zeroed first, so that a number found after a refusal belongs to this store. The server
        // fills it through the pointer before the answer is complete, even when it refuses: the
        // caller then gets the status, but posId holds the number that was used up.
        posId = 0;
        const int status = test::answer(port, lists.store(port, &posId));
        return status < 0 ? status : posId;
    }
    int erase(std::int32_t id) { return test::answer(port, port.erase_data(id)); }

    Mstr& log;
    std::int32_t posId = 0;
    iposdata::Client port{{.cbRespond = [this](std::int16_t s) { log.push_back("answer " + std::to_string(s)); },
                           .cbStoreOk = [this] { log.push_back("StoreOk"); },
                           .cbStoreFault = [this] { log.push_back("StoreFault"); }}};
};

/// The position server on the main list, made before the clients.
struct PositionServers {
    explicit PositionServers(bool smartMode) {
        host.configure(R"(modules = ["vistral_plugin"])" + mainListSection +
                       positionsSection(R"([{Id = "cam1", PrintSide = "top"}, {Id = "cam2", PrintSide = "bottom"}])") +
                       fmt::format("            SmartModeOn = {}", smartMode));
    }

    test::PressHost host;
};

struct Posman : testing::Test, PositionServers {
    explicit Posman(bool smartMode = false) : PositionServers(smartMode) {
        // The handler is set before the registration, and the log is emptied after it, so that a
        // test's log starts with its own first request.
        mainList.port.setHandlers({.cbListChange = [this] { log.push_back("ListChange " + mainList.shown()); }});
        mainList.register_();
        log.clear();
    }

    // The rows of one table of job1 as text, one pair of braces a row, with the named columns in
    // the order asked for.
    Str table(const char* name, std::string_view columns) { return db.text({"job1", name}, columns); }

    test::Database db;
    Mstr log;
    test::ListClient mainList{"mainlist"};
    PositionClient client{log};
};

TEST_F(Posman, AStoreBringsTheNewNumberThenItsOutcomeThenTheListChange) {
    EXPECT_EQ(client.store(test::onePosition().thumb(thumb)), 1);
    EXPECT_THAT(log, ElementsAre("answer 0", "StoreOk", "ListChange 1:1"));
    // SrcTyp 0 marks the live camera's source, numbered by the server; a stored master has SrcTyp
    // 1, as the master tests below show.
    EXPECT_EQ(table("VlView", "PosId:int32,SrcId:int32,SrcTyp:int16,ViewName:string"), "{1,1,0,winFull}");
    EXPECT_EQ(table("VlSource", "SrcId:int32,SrcTyp:int16,CamId:string,PrintSide:string,CamRect:drect,Grabed:bool"),
              "{1,0,cam1,top,-10:5:30:25,0}");
    EXPECT_EQ(table("VlFlash", "SrcId:int32,SrcTyp:int16,Name:string,Intensity:double"), "{1,0,flash1,0.7}");
    EXPECT_EQ(table("VlThumbData", "KeyId:int32,Type:int16"), "{1,0}");
    EXPECT_EQ(table("VlPosDscr", "PosId:int32,PosKey:string"), "{1,Q1}");

    // The read goes into fresh lists, so that what is compared comes from the server and not from
    // the lists that were stored.
    test::PositionLists read;
    EXPECT_EQ(test::answer(client.port, read.query(client.port, 1)), 0);
    EXPECT_EQ(vorn::toText(read.cameras), vorn::toText(test::onePosition().cameras));
    EXPECT_EQ(vorn::toText(read.flashes), vorn::toText(test::onePosition().flashes));
    EXPECT_EQ(vorn::toText(read.views), vorn::toText(test::onePosition().views));
    EXPECT_EQ(read.thumbnail.get(0, iposdata::ThumbBuf::Thumbnail), thumb);
    EXPECT_EQ(read.descriptor.get(0, iposdata::DscrDef::PosId), 1);
}

// A position without a flash is refused. The number 2 is spent on it, so the next store gets 3,
// and a client must not expect the numbers to be without gaps.
TEST_F(Posman, ARefusedStoreWritesNothingButUsesItsNumber) {
    test::PositionLists noFlash = test::onePosition();
    noFlash.flashes.clear();
    ASSERT_EQ(client.store(test::onePosition()), 1);
    log.clear();
    EXPECT_EQ(client.store(noFlash), -1);
    EXPECT_EQ(client.posId, 2);
    EXPECT_THAT(log, ElementsAre("answer -1", "StoreFault"));
    EXPECT_EQ(table("VlView", "PosId:int32"), "{1}");
    EXPECT_EQ(client.store(test::onePosition()), 3);

    // After a restart the numbers go on from the table.
    ASSERT_TRUE(host.update("positions", {{"JobDataBase", "job2"}}));
    // Changing the job away and back makes the server find its next number anew: the highest in
    // the table is 3, so the store gets 4.
    ASSERT_TRUE(host.update("positions", {{"JobDataBase", "job1"}}));
    EXPECT_EQ(client.store(test::onePosition()), 4);
    // Pairs of list key and position number: the refused position took no list key, so key 2 holds
    // position 3.
    EXPECT_EQ(mainList.shown(), "1:1 2:3 3:4");
}

TEST_F(Posman, QueriesReadOnlyWhatTheyAskFor) {
    ASSERT_EQ(client.store(test::onePosition()), 1);
    Mrcrd dscr(iposdata::rdfDscrDef());
    EXPECT_EQ(test::answer(client.port, client.port.query_data(99, {}, {}, {}, {}, {}, &dscr)), -1);
    // The traces so far are taken away, so that the skips checked below come from the next query
    // alone.
    host.takeTraces();
    EXPECT_EQ(test::answer(client.port, client.port.query_data(1, {}, {}, {}, {}, {}, &dscr)), 0);
    EXPECT_EQ(vorn::toText(dscr), "{PosId:int32,PosKey:string,Usage:mstr}{1,Q1,}");
    EXPECT_TRUE(host.traced(".enter_stGetSrc() Skip Sources"));
    EXPECT_TRUE(host.traced(".enter_stGetPosData() Skip Thumbnail"));

    // A position without a thumbnail leaves the client's list as it was.
    Mrcrd thumbs(iposdata::rdfThumbBuf());
    // The row put in beforehand shows whether the query touches the list: had it been cleared, the
    // size would be 0.
    thumbs.append().set(iposdata::ThumbBuf::Thumbnail, master);
    EXPECT_EQ(test::answer(client.port, client.port.query_data(1, {}, {}, {}, {}, &thumbs, {})), 0);
    EXPECT_EQ(thumbs.size(), 1u);
}

// Without smart mode the master's number is taken as given, though no source 12 is stored here; in
// smart mode the same position is refused, as AMasterThatIsNotStoredIsRefused shows.
TEST_F(Posman, AMasterViewNamesAStoredMasterByItsNumberInAnyBase) {
    // The key is read with its prefix: 12 is decimal, 0x0C hexadecimal and 014 octal, and all
    // three give source 12.
    for (const char* key : {"12", "0x0C", "014"}) {
        test::PositionLists lists = test::onePosition();
        lists.view("winLeft", key);
        ASSERT_GT(client.store(lists), 0) << key;
    }
    EXPECT_EQ(table("VlView", "SrcId:int32,SrcTyp:int16,ViewName:string"),
              "{1,0,winFull}{12,1,winLeft}{2,0,winFull}{12,1,winLeft}{3,0,winFull}{12,1,winLeft}");
    EXPECT_EQ(table("VlSource", "SrcTyp:int16"), "{0}{0}{0}"); // a stored master is not written again
}

TEST_F(Posman, ErasingRemovesThePositionFromTablesAndList) {
    ASSERT_EQ(client.store(test::onePosition()), 1);
    ASSERT_EQ(client.store(test::onePosition("cam2")), 2);
    // Position 2 keeps its list key 2 when the entry before it goes: keys are not closed up. A
    // second erase of the same number is refused, as the position is no longer there.
    EXPECT_EQ(client.erase(1), 0);
    EXPECT_EQ(mainList.shown(), "2:2");
    EXPECT_EQ(table("VlSource", "CamId:string"), "{cam2}");
    EXPECT_EQ(table("VlFlash", "SrcId:int32"), "{2}");
    EXPECT_EQ(client.erase(1), -1);
}

TEST_F(Posman, AnotherWritersPositionCountsEvenWhenItCameWhileBusy) {
    ASSERT_EQ(client.store(test::onePosition()), 1);
    test::PositionLists read;
    // A return of 0 means only that the query was accepted; its answer is awaited after the
    // insert, so the foreign row arrives while the server is busy.
    ASSERT_EQ(read.query(client.port, 1), 0); // in hand while the other writer stores
    db.insert({"job1", "VlView"}, test::rows("{PosId:int32,SrcId:int32,SrcTyp:int16}{7,9,0}"));
    ASSERT_EQ(test::answer(client.port), 0);
    // The other writer used position 7, so the next number is 7 + 1 = 8 and not 2.
    EXPECT_EQ(client.store(test::onePosition()), 8);
}

struct SmartPosman : Posman {
    SmartPosman() : Posman(true) {}

    /// A master picture taken by cam1, shown left of the live camera.
    static test::PositionLists withMaster() {
        test::PositionLists lists;
        lists.camera("cam1", {0, 0, 10, 10}).camera("7", {0, 0, 10, 10});
        lists.flash("cam1", "flash1", 0.5).flash("7", "flash1", 0.5);
        lists.view("winRight", "cam1", {0.5, 0, 1, 1}, "winRight", "winLeft")
            .view("winLeft", "7", {0, 0, 0.5, 1}, "winRight", "winLeft");
        lists.picture("cam1", master);
        return lists;
    }

    /// A position that shows the stored master of that source number.
    static test::PositionLists showing(std::int32_t srcId) {
        test::PositionLists lists = test::onePosition();
        lists.view("winLeft", std::to_string(srcId));
        return lists;
    }

    Str masters() { return table("VlSource", "SrcId:int32,SrcTyp:int16,CamId:string,Grabed:bool"); }
};

// Position 1 brings the live source 1 and the master 2; position 2 brings its live source 4 and
// shows master 2 as well. Erasing position 1 therefore removes source 1 alone, and the master goes
// with position 2, the last that shows it.
TEST_F(SmartPosman, AMasterStaysWhileAPositionShowsIt) {
    ASSERT_EQ(client.store(withMaster()), 1);
    EXPECT_EQ(masters(), "{1,0,cam1,0}{2,1,cam1,1}");
    EXPECT_EQ(table("VlFlash", "SrcId:int32,SrcTyp:int16"), "{1,0}{2,1}");
    ASSERT_EQ(client.store(showing(2)), 2);

    Mrcrd pictures(iposdata::rdfImgBuf());
    // The list's own columns decide what is filled in, so CamName is returned along with the
    // picture. SrcKey is now the stored source number as text and no longer the key that the
    // client sent.
    pictures = Mrcrd(vorn::Rcrddscr("SrcKey:string,Pict:image,CamName:string"));
    EXPECT_EQ(test::answer(client.port, client.port.query_data(1, {}, {}, {}, &pictures, {}, {})), 0);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures.get(0, iposdata::ImgBuf::SrcKey), "2");
    EXPECT_EQ(pictures.get(0, iposdata::ImgBuf::Pict), master);
    EXPECT_EQ(pictures.get<Str>(0, "CamName"), "cam1");

    EXPECT_EQ(client.erase(1), 0);
    EXPECT_EQ(masters(), "{2,1,cam1,1}{4,0,cam1,0}");
    EXPECT_EQ(client.erase(2), 0);
    EXPECT_EQ(masters(), "");
}

TEST_F(SmartPosman, AnEraseThatIsNotWrittenKeepsTheCountsAsTheyWere) {
    ASSERT_EQ(client.store(withMaster()), 1);
    ASSERT_EQ(client.store(showing(2)), 2);
    test::Database other;
    // The second connection reads VlSource inside an open transaction, and while that lasts the
    // erase cannot be written and is answered -1.
    other.begin();
    ASSERT_NE(other.text({"job1", "VlSource"}, "SrcId:int32"), "refused");
    EXPECT_EQ(client.erase(1), -1);
    other.cancel();

    // Two positions still count for master 2. Had the failed erase already taken one off, this
    // erase would remove the master under position 1.
    EXPECT_EQ(client.erase(2), 0);
    EXPECT_EQ(masters(), "{1,0,cam1,0}{2,1,cam1,1}"); // the first still shows its master
    EXPECT_EQ(client.erase(1), 0);
    EXPECT_EQ(masters(), "");
}

TEST_F(SmartPosman, AMasterThatIsNotStoredIsRefused) {
    EXPECT_EQ(client.store(showing(12)), -1);
    EXPECT_EQ(table("VlView", "PosId:int32"), "");
}

TEST(Memposman, KeepsPositionsInMemoryFromItsFirstNumberOn) {
    test::PressHost host;
    host.configure(R"(modules = ["vistral_plugin"]
        [memlistman.mainlist]
        ListPort = "mainlist"
        JobDataBase = "job1"
        [memposman.positions]
        PosData = "posdata"
        ListPort = "mainlist"
        JobDataBase = "job1"
        MinPosId = 100)");
    test::ListClient mainList{"mainlist"};
    mainList.register_();
    Mstr log;
    PositionClient client{log};
    // Numbering starts above MinPosId, so the first position is 100 + 1 = 101.
    EXPECT_EQ(client.store(test::onePosition()), 101);
    EXPECT_EQ(client.store(test::onePosition("cam2")), 102);
    EXPECT_THAT(log, ElementsAre("answer 0", "StoreOk", "answer 0", "StoreOk"));
    EXPECT_EQ(mainList.shown(), "1:101 2:102");

    test::PositionLists read;
    EXPECT_EQ(test::answer(client.port, read.query(client.port, 102)), 0);
    EXPECT_EQ(vorn::toText(read.cameras), vorn::toText(test::onePosition("cam2").cameras));
    EXPECT_EQ(test::answer(client.port, read.query(client.port, 99)), -1);

    EXPECT_EQ(client.erase(101), 0);
    EXPECT_EQ(mainList.shown(), "2:102");
    // Another job empties the memory: position 102 is gone and the numbers start again at 101,
    // whereas the table-backed server goes on from its rows.
    ASSERT_TRUE(host.update("positions", {{"JobDataBase", "job2"}}));
    EXPECT_EQ(test::answer(client.port, read.query(client.port, 102)), -1);
    EXPECT_EQ(client.store(test::onePosition()), 101);
}

} // namespace
