// The compiled state machine of every class that the installed programs and plug-ins load, against the text kept for
// it in docs/states/. With STATE_TABLES_WRITE=1 in the environment (as the build target `state_tables` runs it) the
// test writes the kept files afresh instead, for a change that is meant.

#include "platform/vorn/fsm/listing.hpp"
#include "platform/vorn/fsm/tables.hpp"
#include "tests/states/code_names.hpp"
#include "tests/states/table_text.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace sample {

struct Base {
    void leave() {}
    bool ready() const { return true; }
};

/// A named action, as a family's header might give one.
inline constexpr auto beep = [](auto& self) -> void { ++self.n; };

/// Rows that a family might share, with a lambda of its own.
template <class T>
constexpr auto sharedRows() {
    using namespace vorn::rows;
    return std::array{Transition<T, typename T::State>{T::stOn, T::evKey, internal, then([](T& self) { ++self.n; })}};
}

/// A class whose tables use every kind of name that a listing gives.
struct Lamp : Base {
    enum State { stIni, stOn, stDim, stOff };
    enum Event { evKey = vorn::firstClassEvent, evTick };
    bool muted = false;
    int n = 0;
    void enter_stOn() {}
    vorn::Tables tables();
};

vorn::Tables Lamp::tables() {
    using namespace vorn::rows;
    // clang-format off
    static constexpr StateRow<Lamp, State> states[] = {
        {stIni},
        {stOn,  top,  initial(stDim), &Lamp::enter_stOn,           &Lamp::leave},
        {stDim, stOn, leaf,           [](Lamp& self) { ++self.n; }},
        {stOff},
    };
    static constexpr auto shared = sharedRows<Lamp>();
    static constexpr Transition<Lamp, State> transitions[] = {
        {stIni, evTrans, stOn,  when(&Lamp::ready)},
        {stIni, evTrans, stOff},
        shared[0],
        {stDim, evTick,  stOff, unless(flag<&Lamp::muted>), then(beep), leaving(stOn)},
        {stOn,  evTick,  stOff, then([](Lamp& self) { self.n = 2; })},
        {stOff, evKey,   stOn,  then(&Base::leave)},
    };
    // clang-format on
    return tablesOf<states, transitions>(this);
}

} // namespace sample

namespace {

namespace fs = std::filesystem;

std::string contentsOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Loads every library of the installed programs and plug-ins, which enrols their classes.
void loadLibraries() {
    std::istringstream files(contentsOf(LIBRARIES_FILE));
    for (std::string file; std::getline(files, file);)
        if (!file.empty() && dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr)
            ADD_FAILURE() << dlerror();
}

/// The kept file of a class: docs/states/<library>/<class>.txt, the class's namespaces joined by dots.
fs::path keptFileOf(const std::string& library, std::string owner) {
    for (std::size_t at; (at = owner.find("::")) != std::string::npos;)
        owner.replace(at, 2, ".");
    for (char& c : owner)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.')
            c = '_';
    return fs::path(library) / (owner + ".txt");
}

/// Every enrolled class of a loaded library, as the text of its kept file, by that file's path under docs/states/:
/// the class, then each of its machines in the order of the functions that hold their tables.
std::map<fs::path, std::string> printedTables() {
    loadLibraries();
    states::CodeNames names;
    const std::string self = states::CodeNames::libraryOf(reinterpret_cast<const void*>(&loadLibraries));
    std::map<fs::path, std::map<std::string, std::string>> machines;
    for (const vorn::chart::Enrolment& enrolment : vorn::chart::enrolled()) {
        const auto* library = reinterpret_cast<const void*>(enrolment.describe);
        const std::string libraryName = states::CodeNames::libraryOf(library);
        if (libraryName == self)
            continue;
        const std::string owner = states::withoutUnnamedNamespace(std::string(enrolment.owner));
        const std::string text = states::tableText(enrolment.describe(), library, names);
        // Keyed by the first line, which names the function that holds the tables.
        machines[keptFileOf(libraryName, owner)][text.substr(0, text.find('\n'))] = owner + "\n\n" + text;
    }
    std::map<fs::path, std::string> printed;
    for (const auto& [file, texts] : machines)
        for (const auto& [tables, text] : texts)
            printed[file] += printed[file].empty() ? text : "\n" + text.substr(text.find("\n\n") + 2);
    return printed;
}

std::set<fs::path> keptFiles(const fs::path& folder) {
    std::set<fs::path> kept;
    if (fs::exists(folder))
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file() && entry.path().extension() == ".txt")
                kept.insert(fs::relative(entry.path(), folder));
    return kept;
}

TEST(StateTables, NamesEveryGuardAndActionAndListsEachStatesRowsInTheirOrder) {
    sample::Lamp lamp;
    (void)lamp.tables();
    const auto enrolments = vorn::chart::enrolled();
    const auto found = std::find_if(enrolments.begin(), enrolments.end(), [](const vorn::chart::Enrolment& enrolment) {
        return enrolment.owner == "sample::Lamp";
    });
    ASSERT_NE(found, enrolments.end());
    states::CodeNames names;
    EXPECT_EQ(states::tableText(found->describe(), reinterpret_cast<const void*>(found->describe), names),
              R"(tables of sample::Lamp::tables()

state  parent  initial  entry                             exit
stIni  top     leaf     -                                 -
stOn   top     stDim    sample::Lamp::enter_stOn          sample::Base::leave
stDim  stOn    leaf     lambda in sample::Lamp::tables()  -
stOff  top     leaf     -                                 -

state  event    target    source  guard                                          action
stIni  evTrans  stOn      -       when sample::Base::ready                       -
stIni  evTrans  stOff     -       -                                              -
stOn   evKey    internal  -       -                                              lambda in sample::sharedRows<sample::Lamp>()
stOn   evTick   stOff     -       -                                              lambda in sample::Lamp::tables()
stDim  evTick   stOff     stOn    unless vorn::rows::flag<&sample::Lamp::muted>  sample::beep
stOff  evKey    stOn      -       -                                              sample::Base::leave
)");
}

TEST(StateTables, ShowsTheChangedLinesWithTheirNeighbours) {
    const std::string kept = "a\nb\nc\nd\ne\nf\ng\n";
    EXPECT_EQ(states::difference(kept, kept), "");
    EXPECT_EQ(states::difference(kept, "a\nb\nc\nD\ne\nf\ng\nh\n"), "  b\n  c\n- d\n+ D\n  e\n  f\n  g\n+ h\n");
    EXPECT_EQ(states::difference("a\nb\nc\nd\ne\nf\ng\nh\ni\n", "x\nb\nc\nd\ne\nf\ng\nh\ni\n"),
              "- a\n+ x\n  b\n  c\n...\n");
}

TEST(StateTables, TakesTheNamesOfOneFoldedCodeAsAnyOfThem) {
    // A build that folds identical functions prints "A = B" where another prints A or B, and aligns the columns to
    // other widths; the cells are compared, not the blanks between them.
    const struct {
        const char* kept;
        const char* printed;
        bool same;
    } cases[] = {
        {"stIdle  evTimer  -  X::clear = X::preupd", "stIdle    evTimer    -    X::clear", true},
        {"stIdle  evTimer  -  X::preupd", "stIdle  evTimer  -  X::clear = X::preupd", true},
        {"stIdle  evTrans  when X::a = X::b  -", "stIdle  evTrans  when X::b  -", true},
        {"stIdle  evTrans  when X::a = X::b  -", "stIdle  evTrans  unless X::b  -", false},
        {"stIdle  evTimer  -  X::clear = X::preupd", "stIdle  evTimer  -  X::other", false},
        {"stIdle  evTimer  -  X::clear", "stIdle  evTimer  -  X::preupd", false},
        {"stIdle  evTimer  -  X::clear", "stIdle    evTimer    -    X::clear", true},
        {"stIdle  evTimer  -  X::clear = X::preupd", "stIdle  evTimer  X::clear", false},
        {"stIdle  evTimer  -  X::clear = X::preupd", "stOff  evTimer  -  X::clear", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(states::sameLine(c.kept, c.printed), c.same) << c.kept << " | " << c.printed;
        EXPECT_EQ(states::difference(std::string(c.kept) + "\n", std::string(c.printed) + "\n").empty(), c.same)
            << c.kept << " | " << c.printed;
    }
}

TEST(StateTables, EveryClassPrintsAsItsKeptFile) {
    const fs::path folder = STATE_TABLES_DIR;
    const std::map<fs::path, std::string> printed = printedTables();
    ASSERT_FALSE(printed.empty()) << "no library enrolled a class";
    const char* write = std::getenv("STATE_TABLES_WRITE");
    if (write != nullptr && std::string(write) == "1") {
        for (const fs::path& stale : keptFiles(folder))
            if (!printed.contains(stale))
                fs::remove(folder / stale);
        for (const auto& [file, text] : printed) {
            fs::create_directories((folder / file).parent_path());
            std::ofstream(folder / file, std::ios::binary) << text;
        }
        std::cout << "wrote " << printed.size() << " tables into " << folder << "\n";
        return;
    }
    for (const auto& [file, text] : printed) {
        if (!fs::exists(folder / file)) {
            ADD_FAILURE() << file << " is not kept; it begins:\n" << text.substr(0, 2000);
            continue;
        }
        const std::string change = states::difference(contentsOf(folder / file), text);
        EXPECT_TRUE(change.empty()) << file << " differs from the compiled machine (- kept, + compiled):\n" << change;
    }
    for (const fs::path& kept : keptFiles(folder))
        EXPECT_TRUE(printed.contains(kept)) << kept << " is kept for a class that no library has";
}

} // namespace
