/*
 * Runs the data manager on real folders and checks two things side by side: what clients are
 * answered, and which bytes the store's files hold. The fixture gives each test a fresh host and
 * sample store and two clients, a and b, which meet in that one store. Files written by hand take
 * effect through reload(), which makes the manager drop the store and read it again. Tests of a
 * failure or a cancel compare pictures of the whole folder from before and after, so a leftover
 * file shows as well as a changed one.
 */
#include "platform/vorn/values/bmp.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"

#include <gmock/gmock.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace Control = idatabase::Control;
using test::answer, test::rows;
using testing::ElementsAre, testing::IsEmpty;
using vorn::Mrcrd, vorn::Str, vorn::Strpair;

// X has two rows with A = 1, so a selection by A must pick several rows and not just the first.
// Pic is exported, which is why new images stand with a 1 in the image index, while entries
// written by hand below carry a 0.
constexpr auto catalogue = R"(
    [archives]
    Test = ["T"]
    [T.X]
    columns = ["A:int32", "B:string"]
    key = ["A"]
    rows = [{A = 1, B = "x"}, {A = 1, B = "y"}, {A = 2, B = "z"}]
    [T.Y]
    columns = ["A:int32"]
    [T.Pics]
    columns = ["A:int32", "Pic:image"]
    export = ["Pic"]
    [T.Types]
    columns = ["S:string", "P:strpair", "L:mstr", "M:mstrpair", "D:double", "R:drect", "Day:ymddate", "N:mrcrd"]
)";

const Strpair X{"T", "X"}, Y{"T", "Y"}, Pics{"T", "Pics"}, Types{"T", "Types"};
constexpr auto AB = "A:int32,B:string";
// The starting rows of X in the notation that text() returns and that rows() reads after a header,
// so a test can also insert them again.
constexpr auto firstX = "{1,x}{1,y}{2,z}";

/// A row whose grey image is `width` pixels wide.
Mrcrd pictured(int32_t a, int32_t width) {
    Mrcrd list(vorn::Rcrddscr("A:int32,Pic:image"));
    // A width of 0 gives an image without pixels, which a commit stores as NONE in the table file.
    list.append().set("A", a).set("Pic", vorn::image(vorn::ImageKind::Grey, width, 1));
    return list;
}

// The order of the members matters: `store` refers to a part of `host`, and since members are
// destroyed in reverse, both clients are gone before the host is.
struct Dataman : testing::Test {
    test::PressHost host{catalogue};
    const test::SampleStore& store = host.store();
    test::Database a, b;

    bool serve(const fs::path& folder) { return host.update("dataman", {{"DataStore", folder.string()}}); }
    // Goes by way of an empty folder name, because the manager does not read a folder again that
    // it already serves. If the first step is refused, the second is not tried.
    bool reload() { return serve("") && serve(store.path()); }

    // Takes the transaction number separately from the client, so that a test can send a code for
    // a transaction that another client began.
    int control(test::Database& client, int32_t tan, int16_t code) {
        return answer(client.port, client.port.tact_control(tan, code));
    }

    std::vector<int> pictureWidths() {
        std::vector<int> widths;
        // The record needs a name of its own: a loop straight over value() would walk a temporary
        // that is already destroyed. A refused query makes value() throw, which fails the test.
        const Mrcrd found = a.query(Pics, "Pic:image").value();
        for (const auto row : found)
            widths.push_back(row.get<vorn::image>("Pic").width());
        return widths;
    }

    // Takes in hidden files too, such as a journal or a staged file, but no folders. Two equal
    // pictures therefore mean that no file was added, lost or changed.
    std::map<fs::path, Str> allFiles() const {
        std::map<fs::path, Str> files;
        for (const auto& entry : fs::recursive_directory_iterator(store.path()))
            if (entry.is_regular_file())
                files[entry.path()] = test::readFile(entry);
        return files;
    }
};

TEST_F(Dataman, WritesTheTableFileAndReadsItBack) {
    // This file has CRLF line ends and lacks column A, so its row must load as 0 and old. The
    // insert then rewrites it with plain line ends and both columns in the order of the scheme.
    store.write("T/X", "[X]\r\nB\r\nold\r\n");
    ASSERT_TRUE(reload());
    EXPECT_EQ(a.insert(X, rows("{B:string,A:int32}{a b;c,5}{,6}")), 0);
    // A blank and a semicolon inside a value are escaped with a backslash, and an empty string is
    // written as NONE, which reads back as empty.
    EXPECT_EQ(store.file("T/X"), "[X]\nA B \n0 old \n5 a\\ b\\;c \n6 NONE \n");
    ASSERT_TRUE(reload());
    EXPECT_EQ(a.text(X, AB), "{0,old}{5,a b;c}{6,}");
}

TEST_F(Dataman, AwkwardValuesOfEveryTypeSurviveARestart) {
    constexpr auto columns = "S:string,P:strpair,L:mstr,M:mstrpair,D:double,R:drect,Day:ymddate,N:mrcrd";
    // Holds the characters that carry a meaning in the store's files or between the parts of a
    // list: brackets, blank, backslash, line breaks, semicolon, colon and comma.
    const Str awkward = "[a b]\\n;\t:,\r\n\\";
    Mrcrd written{vorn::Rcrddscr(columns), 2};
    // Row 1 is left untouched, and R and Day stay unset here too, so the default of every type
    // makes the trip as well. The sum 0.1 + 0.2 is not the double 0.3 and comes back equal only if
    // it is written with 17 significant digits.
    written[0]
        .set("S", awkward)
        .set("P", Strpair{awkward, ""})
        .set("L", vorn::Mstr{"", awkward})
        .set("M", vorn::Mstrpair{{" ", awkward}})
        .set("D", 0.1 + 0.2)
        .set("N", rows("{B:string}{a b}"));
    ASSERT_EQ(a.insert(Types, written), 0);
    ASSERT_TRUE(reload());
    EXPECT_EQ(a.query(Types, columns), written);
}

TEST_F(Dataman, ADamagedStoreIsRefusedWithFileAndLineWhileTheOldOneServes) {
    const struct {
        Str file;
        std::optional<Str> content;
        Str message;
    } cases[] = {
        {"dbindex", "[Index]\n", "dbindex:1: expected one section [DbIndex]"},
        {"dbindex", "[DbIndex]\nArchiv State\nT 1\n../T 1\n", "dbindex:4: the name '../T' is not allowed"},
        {"dbindex", "[DbIndex]\nArchiv State\nT\n", "dbindex:3: value 2 is missing"},
        {"dbindex", "[DbIndex]\nArchiv Sta\n", "dbindex:2: the names must begin with 'Archiv State'"},
        {"dbindex", "[DbIndex]\n", "dbindex: lists no archive, but the archive "},
        {"T/dbscheme", "[X]\nName Type Key\nA bool 0 0\n",
         "dbscheme:2: the names must begin with 'Name Type Key Export'"},
        {"T/dbscheme", "[X]\nName Type Key Export\nA int33 0 0\n", "dbscheme:3: unknown type 'int33'"},
        {"T/dbscheme", "[X]\nName Type Key Export\nA bool 0 0\nA bool 0 0\n", "dbscheme:4: 'A' occurs twice"},
        {"T/dbscheme", "[../dbindex]\n", "dbscheme:1: the name '../dbindex' is not allowed"},
        {"T/image/imgindex", std::nullopt, "imgindex: No such file"},
        {"T/image/imgindex", "[ImgIndex]\nImgId Export\n../X 0\n", "imgindex:3: '../X' is no image key"},
        {"T/image/imgindex", "[ImgIndex]\nImgI", "imgindex:2: the names must begin with 'ImgId Export'"},
        {"T/image/imgindex", "[ImgIndex]\nImgId Export\na 0\n1f 0", "imgindex:4: the file ends inside a line"},
        {"T/image/.uncommitted", "[ImgIndex]\nImgId Export\nq 0\n", ".uncommitted:3: 'q' is no image key"},
        {"T/X", "", "X:1: the section [X] is missing"},
        {"T/X", "[Y]\n", "X:1: expected one section [X]"},
        {"T/X", "[X]\nA C\n1 2\n", "X:2: unknown column 'C'"},
        {"T/X", "[X]\nA B\n1 x\n2 y", "X:4: the file ends inside a line"},
        {"T/X", "[X]\nA B", "X:2: the file ends inside a line"},
        {"T/X", "[X]\nA B\r", "X:2: the file ends inside a line"},
        {"T/X", "[X]\nA", "X:2: the file ends inside a line"},
        {"T/X", "[X]\nA B\n[X]\n", "X:3: expected one section [X]"},
        {"T/X", "[X]\nA B\n1 x\nq x\n", "X:4: A: 'q' is no int32"},
        {"T/X", "[X]\nA B\n1 x\n2", "X:4: value 2 is missing"},
        {".journal", "[Journal]\nFile\n../X\n", ".journal:3: the file lies outside the store"},
    };
    for (const auto& [file, content, message] : cases) {
        // A new store for each case keeps the damage of one from hiding that of the next.
        const test::SampleStore other(catalogue);
        // Both branches are cast to void because the conditional operator needs operands of one
        // type.
        content ? void(other.write(file, *content)) : void(fs::remove(other / file));
        EXPECT_FALSE(serve(other.path())) << message;
        EXPECT_TRUE(host.traced(message)) << message;
    }
    EXPECT_EQ(a.text(X, AB), firstX);
}

TEST_F(Dataman, DescribesTheLoadedArchivesAndTheirTables) {
    // State 0 marks an archive that is not loaded. The catalogue has no Nowhere, yet the store is
    // accepted, and the list below names only T.
    store.write("dbindex", "[DbIndex]\nArchiv State\nNowhere 0\nT 1\n");
    ASSERT_TRUE(reload());
    // The commas between the tables are escaped, since a bare comma would end the field.
    EXPECT_EQ(a.port.getArchlist(), rows(R"({Name:string,TableList:mstr}{T,Pics\,Types\,X\,Y})"));

    Mrcrd columns;
    EXPECT_EQ(answer(a.port, a.port.tbldef_query(X, &columns)), 0);
    EXPECT_EQ(columns, rows("{Name:string,Type:string,Key:bool,Export:bool}{A,int32,1,0}{B,string,0,0}"));
    // An archive that is not loaded, a path that would lead back to the file of X, and a file of
    // the archive that is no table: a name counts only if it is that of a loaded table.
    for (const Strpair& unknown : {Strpair{"Nowhere", "X"}, {"T", "../T/X"}, {"T", "dbscheme"}}) {
        EXPECT_EQ(answer(a.port, a.port.tbldef_query(unknown, &columns)), -1);
        EXPECT_EQ(a.erase(unknown), -1);
    }
}

TEST_F(Dataman, OnlyAnotherDataStoreReplacesTheLiveOne) {
    ASSERT_TRUE(host.update("dataman", {{"DataBase", ""}}));
    EXPECT_EQ(host.state("dataman"), "stFault");
    const test::SampleStore withdrawn;
    // No commit() follows for these settings. The next update names only DataBase, so X must still
    // come from the first store.
    host.object("dataman").prepare(test::Host::Settings{{"DataStore", withdrawn.path().string()}});
    ASSERT_TRUE(host.update("dataman", {{"DataBase", "database"}}));
    EXPECT_EQ(a.text(X, AB), firstX);

    // The erase falls between prepare() and commit(). If the folder were read at the preparation
    // and put in place at the commit, the erased rows would come back.
    host.object("dataman").prepare(test::Host::Settings{{"DataStore", (store / ".").string()}});
    EXPECT_EQ(a.erase(X), 0);
    host.object("dataman").commit();
    test::settle();
    EXPECT_EQ(a.text(X, AB), "") << "the same folder under another name";
}

TEST_F(Dataman, SelectionsPickRows) {
    // Each line below the names is an alternative, and a row must match all of its columns; *
    // matches any value. Picked rows come once and in table order, so "2, +1, 1" yields all three.
    // A column named * is not tested, which is why the 7 does no harm. An unknown column, a value
    // that is no int32 or a missing pattern line picks nothing. Of two sections the last one
    // counts, and a text without a section is refused.
    const std::pair<Str, Str> cases[] = {
        {"[]\nA B\n1 x\n2 *", "{1,x}{2,z}"},
        {"[]\nA\n2\n+1\n1", firstX},
        {"[]\n* B\n7 y", "{1,y}"},
        {"[]\nC\n*", ""},
        {"[]\nA\nq", ""},
        {"[]\nA", ""},
        {"[]\nA\n1\n[]\nA\n2", "{2,z}"},
        {"A\n1", "refused"},
    };
    for (const auto& [selection, picked] : cases)
        EXPECT_EQ(a.text(X, AB, selection), picked) << selection;
}

TEST_F(Dataman, AnUpdateTakesItsFirstRowAndForeignColumnsAreSkipped) {
    // A is int16 here but int32 in the table, so it counts as foreign just like C, and both
    // matching rows keep their 1. They both take "first"; the second row is ignored.
    EXPECT_EQ(a.update(X, rows("{A:int16,B:string,C:bool}{9,first,1}{9,second,1}"), "[]\nA\n1"), 0);
    EXPECT_EQ(a.text(X, "A:int32,B:string,C:bool"), "{1,first,0}{1,first,0}{2,z,0}");
    // A query does not convert either: a known name with another type yields the default value.
    EXPECT_EQ(a.text(X, "A:double"), "{0}{0}{0}");
}

TEST_F(Dataman, AWriterLocksOthersOutUntilItEnds) {
    const Str before = store.file("T/X");
    const int32_t tan = a.begin();
    EXPECT_EQ(a.erase(X, "[]\nB\nx"), 0);
    EXPECT_EQ(a.insert(X, rows("{A:int32}{3}")), 0);
    // Outside the transaction b is locked out. With a's number it sees the uncommitted rows, but
    // it can neither commit nor cancel, since only the client that began the transaction may end
    // it.
    EXPECT_EQ(b.text(X, AB), "refused");
    b.tan = tan;
    EXPECT_EQ(b.text(X, AB), "{1,y}{2,z}{3,}");
    EXPECT_EQ(b.commit(), -1);
    EXPECT_EQ(control(b, tan, Control::Cancel), -1);
    EXPECT_EQ(store.file("T/X"), before);

    EXPECT_EQ(a.cancel(), 0);
    EXPECT_EQ(b.text(X, AB), firstX);
    // After the cancel the number stands for nothing, even for the client that began it.
    EXPECT_EQ(control(a, tan, Control::Prepare), -1);
}

TEST_F(Dataman, AReaderBlocksAWriterAndAnyFailureDoomsATransaction) {
    a.begin();
    // Reading inside a transaction locks X against writers until that transaction ends.
    EXPECT_EQ(a.text(X, AB), firstX);
    const int32_t tan = b.begin();
    EXPECT_EQ(b.insert(Y, rows("{A:int32}{3}")), 0);
    // Prepare tells whether the transaction could still be committed. The update that a's lock
    // refuses turns the answer to -1, and the earlier insert into Y is lost with it.
    EXPECT_EQ(control(b, tan, Control::Prepare), 0);
    EXPECT_EQ(b.update(X, rows("{A:int32}{3}")), -1);
    EXPECT_EQ(control(b, tan, Control::Prepare), -1);
    EXPECT_EQ(b.commit(), -1);
    EXPECT_EQ(b.text(Y, "A:int32"), "");

    EXPECT_EQ(a.text({"T", "Unknown"}, AB), "refused");
    EXPECT_EQ(a.commit(), -1);
    // The failed commit has also ended a's transaction and with it the lock on X, so b can write
    // now.
    EXPECT_EQ(b.update(X, rows("{A:int32}{3}")), 0);
}

TEST_F(Dataman, AListWithoutATransactionIsAllOrNothing) {
    dbacccont list;
    list.insert(Y, rows("{A:int32}{3}")).query(Y, idatabase::AllRows, vorn::Rcrddscr("A:int32"));
    EXPECT_EQ(answer(a.port, a.port.access(0, &list)), 0);
    EXPECT_EQ(list.result(0), rows("{A:int32}{3}"));
    // The list still holds the insert and the query. The lock that is added needs a transaction,
    // so the whole list fails and its second insert is undone: Y keeps a single 3.
    EXPECT_EQ(answer(a.port, a.port.access(0, &list.lock(X, idatabase::AllRows))), -1);
    EXPECT_EQ(a.text(Y, "A:int32"), "{3}");
}

TEST_F(Dataman, OthersHearOfChangesAndTheWriterDoesNot) {
    test::Database tableWatcher;
    // Watching an unknown table is no error; the other tables of the list are watched all the
    // same.
    for (test::Database* client : {&a, &tableWatcher})
        EXPECT_EQ(client->watch({{"T", "Unknown"}, X, Y}), 0);
    b.watch({Y});
    const int32_t tan = a.begin();
    for (test::Database* client : {&a, &b})
        EXPECT_EQ(control(*client, tan, Control::Watch), 0);
    a.erase(X);
    a.erase(Y);
    a.text(Y, AB);
    EXPECT_EQ(a.commit(), 0);
    EXPECT_THAT(a.takeNotices(), IsEmpty());
    // Within the transaction b hears only of Y, the one table it watches. TblModify follows after
    // the commit, and a client that watches tables alone gets one notice for all of them.
    EXPECT_THAT(b.takeNotices(), ElementsAre("TaModify 1 T:Y", "TaCommit 1", "TblModify 0 T:Y"));
    EXPECT_THAT(tableWatcher.takeNotices(), ElementsAre("TblModify 0 T:X,T:Y"));

    // X stands only in the first list now. Neither a change of X nor a mere read of Y brings a
    // notice.
    EXPECT_EQ(answer(tableWatcher.port, tableWatcher.port.attach({X, Y}, {Y})), 0);
    a.erase(X);
    a.text(Y, AB);
    EXPECT_THAT(tableWatcher.takeNotices(), IsEmpty());
}

TEST_F(Dataman, AnAbortOrDetachRollsBack) {
    // abort comes first, so the second round also shows that a can begin again on an aborted port.
    for (const auto leave : {&vorn::Cltp::abort, &vorn::Cltp::detach}) {
        const int32_t tan = a.begin();
        control(b, tan, Control::Watch);
        a.erase(X);
        (a.port.*leave)();
        EXPECT_THAT(b.takeNotices(), ElementsAre("TaCancel " + std::to_string(tan)));
        EXPECT_EQ(b.text(X, AB), firstX);
    }
}

TEST_F(Dataman, ANewImageHasItsFileAtOnceAndLosesItAtACancel) {
    store.write("T/image/imgindex", "[ImgIndex]\nImgId Export\n1f 0\na 0\n");
    store.write("T/Pics", "[Pics]\nA Pic\n0 1f\n0 a\n");
    for (const auto& [key, width] : {std::pair{"1f", 2}, {"a", 3}})
        ASSERT_TRUE(vorn::writeBmp(store / "T/image" / key, vorn::image(vorn::ImageKind::Grey, width, 1)));
    ASSERT_TRUE(reload());
    const auto before = allFiles();
    a.begin();
    EXPECT_EQ(a.insert(Pics, pictured(1, 4)), 0);
    // Keys are hexadecimal and the new one is one above the highest: 1f gives 20. The index is
    // sorted as text, which puts 20 before a. File and index entry exist before the commit, but
    // the table file changes only with it.
    EXPECT_TRUE(exists(store / "T/image/20"));
    EXPECT_EQ(store.file("T/image/imgindex"), "[ImgIndex]\nImgId Export\n1f 0\n20 1\na 0\n");
    EXPECT_THAT(pictureWidths(), ElementsAre(2, 3, 4));
    a.cancel();
    EXPECT_EQ(allFiles(), before);
}

TEST_F(Dataman, ALoadDropsTheImagesThatNoCommitStored) {
    a.insert(Pics, pictured(1, 4));
    const Str kept = store.file("T/image/0");
    // What a crash leaves after an image's insert and before its row's commit.
    a.begin();
    a.insert(Pics, pictured(2, 5));
    const auto crashed = allFiles();
    a.cancel();
    // The cancel has removed the new image's file and entry, so the picture taken before it is
    // written back to bring the crashed state about.
    for (const auto& [file, content] : crashed)
        store.write(file, content);
    // And one while an erased image's file was removed, and one amid staging.
    for (const char* stray : {"2", ".3.new", ".imgindex.new"})
        store.write(fs::path("T/image") / stray, kept);
    ASSERT_TRUE(reload());
    EXPECT_EQ(store.file("T/image/imgindex"), "[ImgIndex]\nImgId Export\n0 1\n");
    std::set<Str> left;
    for (const auto& entry : fs::directory_iterator(store / "T/image"))
        left.insert(entry.path().filename().string());
    EXPECT_THAT(left, ElementsAre("0", "imgindex"));
    EXPECT_EQ(store.file("T/image/0"), kept);
    EXPECT_THAT(pictureWidths(), ElementsAre(4));
}

TEST_F(Dataman, ATableCutShortCostsNoImage) {
    a.insert(Pics, pictured(1, 4));
    a.insert(Pics, pictured(2, 5));
    const Str unnamed = store.file("T/image/0");
    // Cut inside the names line, and after it, and with a row gone, and once more with a row of its own.
    for (const char* cut : {"[Pics]\nA Pi", "[Pics]\nA Pic", "[Pics]\nA Pic \n", "[Pics]\nA Pic \n2 1 \n"}) {
        store.write("T/Pics", cut);
        // The results are not checked, because the first two cuts are refused as ending inside a
        // line and the others load. In either case the images must stay.
        serve("");
        serve(store.path());
        EXPECT_EQ(store.file("T/image/imgindex"), "[ImgIndex]\nImgId Export\n0 1\n1 1\n") << cut;
        EXPECT_EQ(store.file("T/image/0"), unnamed) << cut;
    }
    EXPECT_THAT(pictureWidths(), ElementsAre(5));
    // Only the image that a row names goes with the rows. Image 0 was committed and lost its row
    // through the cut, so it is kept.
    a.erase(Pics);
    EXPECT_EQ(store.file("T/image/imgindex"), "[ImgIndex]\nImgId Export\n0 1\n");
    EXPECT_FALSE(exists(store / "T/image/1"));
}

TEST_F(Dataman, AnImageIndexCutAtALineEndRefusesTheStoreAndNoKeyServesTwoRows) {
    a.insert(Pics, pictured(1, 4));
    a.insert(Pics, pictured(2, 5));
    const auto whole = allFiles();
    store.write("T/image/imgindex", "[ImgIndex]\nImgId Export\n0 1\n");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(reload());
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                testing::HasSubstr("dbtblop_read(): error while reading '" + (store / "T/Pics").string() + "'\n"));
    EXPECT_TRUE(host.traced("T/Pics:4: the image '1' is not in the image index"));
    store.write("T/image/imgindex", whole.at(store / "T/image/imgindex"));
    EXPECT_TRUE(allFiles() == whole) << "a refused store is only read";
    // Nor may a hand give one image to two rows, here with an empty line between them.
    store.write("T/Pics", "[Pics]\nA Pic\n1 0\n\n2 0\n");
    EXPECT_FALSE(reload());
    EXPECT_TRUE(host.traced("T/Pics:5: the image '0' is named by " + (store / "T/Pics").string() + ":3 as well"));
    store.write("T/Pics", whole.at(store / "T/Pics"));

    ASSERT_TRUE(reload());
    EXPECT_EQ(a.insert(Pics, pictured(3, 9)), 0);
    EXPECT_THAT(pictureWidths(), ElementsAre(4, 5, 9));
    EXPECT_TRUE(store.file("T/image/1") == whole.at(store / "T/image/1"));
}

TEST_F(Dataman, ANewImageTakesNoKeyThatAFileOfTheFolderHolds) {
    a.insert(Pics, pictured(1, 4));
    // A file that no index lists, put there by hand while the store serves.
    const Str foreign = store.file("T/image/0");
    store.write("T/image/1", foreign);
    EXPECT_EQ(a.insert(Pics, pictured(2, 5)), 0);
    // The index knows only key 0, but the file 1 is taken, so the new image gets 2.
    EXPECT_EQ(store.file("T/Pics"), "[Pics]\nA Pic \n1 0 \n2 2 \n");
    EXPECT_TRUE(store.file("T/image/1") == foreign);
    EXPECT_THAT(pictureWidths(), ElementsAre(4, 5));
}

TEST_F(Dataman, AnImageFileThatCannotBeReadFailsTheQuery) {
    a.insert(Pics, pictured(1, 4));
    a.insert(Pics, rows("{A:int32}{2}"));
    const Str whole = store.file("T/image/0");
    for (const Str& damaged : {whole.substr(0, whole.size() / 2), Str()}) {
        store.write("T/image/0", damaged);
        // One unreadable image fails the whole query, although the second row has no image. A
        // query that leaves Pic out does not read the file.
        EXPECT_EQ(a.query(Pics, "Pic:image"), std::nullopt);
        EXPECT_EQ(a.text(Pics, "A:int32"), "{1}{2}") << "a query without the image";
    }
    fs::remove(store / "T/image/0");
    EXPECT_EQ(a.query(Pics, "Pic:image"), std::nullopt);
}

TEST_F(Dataman, ANewImageOutlivesAReadingOfItsStoreUnderAnotherName) {
    a.begin();
    a.insert(Pics, pictured(1, 4));
    // The folder is read while image 0 has its file but no committed row, which is what a crash
    // leaves. If this reading cleaned up as a load does, the commit below would store a row
    // without its image.
    host.object("dataman").prepare(test::Host::Settings{{"DataStore", (store / ".").string()}});
    EXPECT_EQ(a.commit(), 0);
    host.object("dataman").commit();
    test::settle();
    ASSERT_TRUE(reload());
    EXPECT_THAT(pictureWidths(), ElementsAre(4));
}

TEST_F(Dataman, ImagesAreRewrittenAndErasedOnlyByACommit) {
    const auto empty = allFiles();
    for (const int32_t row : {1, 2, 3})
        a.insert(Pics, pictured(row, row));
    // The same changes are first cancelled and then committed. The cancel leaves all as it was, so
    // both rounds start alike.
    for (const bool commit : {false, true}) {
        const auto before = allFiles();
        a.begin();
        a.update(Pics, pictured(1, 9), "[]\nA\n1");
        a.update(Pics, pictured(2, 0), "[]\nA\n2");
        a.erase(Pics, "[]\nA\n3");
        // Inside the transaction the new pictures are already seen, while the files on the disk
        // are still the old ones.
        EXPECT_THAT(pictureWidths(), ElementsAre(9, 0));
        EXPECT_EQ(allFiles(), before);
        EXPECT_EQ(commit ? a.commit() : a.cancel(), 0);
    }
    ASSERT_TRUE(reload());
    EXPECT_THAT(pictureWidths(), ElementsAre(9, 0));
    EXPECT_EQ(store.file("T/Pics"), "[Pics]\nA Pic \n1 0 \n2 NONE \n");

    // Unloading empties the tables of T and skips the unknown name. Once X has its rows again the
    // folder equals the first picture, so no image file has stayed behind.
    EXPECT_EQ(answer(a.port, a.port.unload({"Unknown", "T"})), 0);
    EXPECT_EQ(a.text(X, AB), "");
    a.insert(X, rows("{A:int32,B:string}" + Str(firstX)));
    EXPECT_EQ(allFiles(), empty);
}

TEST_F(Dataman, AnImageKeyCannotBeSetOrLeadOutOfItsFolder) {
    store.write("T/Pics", "[Pics]\nA Pic\n1 ../X\n");
    EXPECT_FALSE(reload());
    EXPECT_TRUE(host.traced("T/Pics:3: the image '../X' is not in the image index"));
    store.write("T/Pics", "[Pics]\nA Pic\n1 NONE\n");
    ASSERT_TRUE(reload());
    // Pic as a string is a foreign column and is skipped, so no client can name a key; the row
    // gets NONE and the default 0 for A.
    EXPECT_EQ(a.insert(Pics, rows("{Pic:string}{../Y}")), 0);
    EXPECT_EQ(store.file("T/Pics"), "[Pics]\nA Pic \n1 NONE \n0 NONE \n");
    EXPECT_EQ(a.update(Pics, pictured(1, 4)), 0);
    EXPECT_THAT(pictureWidths(), ElementsAre(4, 4));
    ASSERT_TRUE(reload());
    EXPECT_EQ(a.text(X, AB), firstX);
}

/// While it lives, no file of this process grows beyond 2000 bytes.
class FullDisk {
public:
    FullDisk() {
        getrlimit(RLIMIT_FSIZE, &before_);
        // Only the soft limit is lowered. The hard one stays, since without privileges it could
        // not be raised again.
        const rlimit small{2000, before_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FullDisk() {
        // The limit goes back first: with the old handler in place under the small limit, a write
        // could still end the process.
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, handler_);
    }

private:
    rlimit before_{};
    // A write beyond the limit raises SIGXFSZ, which by default ends the process; ignored, it lets
    // the write fail with an error. As a member initializer this runs before the constructor
    // lowers the limit.
    void (*handler_)(int) = std::signal(SIGXFSZ, SIG_IGN);
};

TEST_F(Dataman, AFullDiskFailsTheWholeCommitAndChangesNothing) {
    a.insert(Pics, pictured(1, 1));
    b.watch({X, Y, Pics});
    const auto before = allFiles();
    {
        const FullDisk full;
        // An image is written at its insert, so this fails at once. The long string in X goes to
        // the disk only with the commit, which is where the transaction fails.
        EXPECT_EQ(a.insert(Pics, pictured(2, 3000)), -1);
        control(b, a.begin(), Control::Watch);
        a.erase(Pics);
        a.insert(Pics, pictured(2, 2));
        a.update(X, rows("{B:string}{" + Str(3000, 'b') + "}"));
        // Drops the notices gathered so far, so that the check below sees only what the failed
        // commit sends: a cancel.
        b.takeNotices();
        EXPECT_EQ(a.commit(), -1);
    }
    EXPECT_THAT(b.takeNotices(), ElementsAre("TaCancel 1"));
    EXPECT_EQ(allFiles(), before);
    EXPECT_EQ(a.text(X, AB), firstX);
    EXPECT_THAT(pictureWidths(), ElementsAre(1));
}

TEST_F(Dataman, AReadOnlyFolderFailsTheCommit) {
    const auto before = allFiles();
    // The store itself is opened to everybody so that the other user can reach T, where the
    // missing write permission is to stop the commit.
    fs::permissions(store.path(), fs::perms::all);
    fs::permissions(store / "T", fs::perms(0555));
    const bool root = geteuid() == 0; // whom no permission stops
    ASSERT_TRUE(!root || seteuid(65534) == 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(a.erase(X), -1);
    EXPECT_THAT(testing::internal::GetCapturedStdout(), testing::ContainsRegex("dbtblop_write: file_open.*T/X"));
    // Root must be back before the permissions are restored, since user 65534 does not own the
    // folder.
    ASSERT_TRUE(!root || seteuid(0) == 0);
    fs::permissions(store / "T", fs::perms(0755));
    EXPECT_EQ(allFiles(), before);
    EXPECT_EQ(a.text(X, AB), firstX);
}

TEST_F(Dataman, ACommitThatStandsButIsStuckBlocksLaterOnesUntilItIsComplete) {
    fs::remove(store / "T/Y");
    fs::create_directory(store / "T/Y"); // no file can take its place
    a.begin();
    a.erase(X);
    a.insert(Y, rows("{A:int32}{1}"));
    // The commit is answered with 0 although Y cannot be replaced yet: it stands and will be
    // completed. The next one fails because this one must be finished first.
    EXPECT_EQ(a.commit(), 0);
    EXPECT_EQ(a.insert(Y, rows("{A:int32}{2}")), -1);

    fs::remove(store / "T/Y");
    // With the way clear, this insert first completes the earlier commit. X was erased there, so
    // only the 3 is left, and Y holds 1, not the refused 2.
    EXPECT_EQ(a.insert(X, rows("{A:int32}{3}")), 0);
    ASSERT_TRUE(reload());
    EXPECT_EQ(a.text(X, "A:int32"), "{3}");
    EXPECT_EQ(a.text(Y, "A:int32"), "{1}");
}

TEST_F(Dataman, StagedFilesCountOnlyIfAJournalListsThem) {
    store.write("T/.X.new", "[X]\nA\n7\n");
    // Without a journal the staged file is ignored but also left in place, as the second load
    // still finds it.
    ASSERT_TRUE(reload());
    EXPECT_EQ(a.text(X, AB), firstX);

    // T/Y is listed without a staged file. That is no error, as it is what an interrupted commit
    // leaves for a file already moved.
    store.write(".journal", "[Journal]\nFile\nT/Y\nT/X\n");
    ASSERT_TRUE(reload());
    EXPECT_EQ(a.text(X, AB), "{7,}");
    EXPECT_FALSE(exists(store / ".journal"));
}

} // namespace
