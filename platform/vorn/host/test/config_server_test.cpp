#include "platform/vorn/host/test/gadget.hpp"
#include "platform/vorn/interfaces/iconfig.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/values/text.hpp"

#include <gtest/gtest.h>

namespace vorn {
namespace {

/// Each call returns what the client then heard: "0" or "-1" for the answer, "s1" for the new state 1.
struct Configurator {
    Str heard;
    iconfig::Client port{{.cbRespond = [this](int status) { heard += toText(status) + " "; },
                          .cbState = [this](int state) { heard += "s" + toText(state) + " "; }}};

    Configurator() {
        port.attach("config");
        test::settle();
    }

    Str take() {
        test::settle();
        return std::exchange(heard, {});
    }
    Str send(int (iconfig::Client::*request)()) {
        take();
        (port.*request)();
        return take();
    }
    Str begin() { return send(&iconfig::Client::begin); }
    Str prepare() { return send(&iconfig::Client::prepare); }
    Str recur() { return send(&iconfig::Client::recur); }
    Str commit() { return send(&iconfig::Client::commit); }
    Str cancel() { return send(&iconfig::Client::cancel); }

    Str update(const Mstr& objects, const Str& attribute, const Value& value) {
        Mrcrd selection(iconfig::rdfAttrSel());
        for (const Str& object : objects)
            selection.append().set(iconfig::AttrSel::Objct, {"gadget", object}).set(iconfig::AttrSel::Attr, attribute);
        Mrcrd record({{"Value", typeOf(value)}}, 1);
        record.setValue(0, 0, value);
        take();
        port.update(selection, record);
        return take();
    }
};

struct ConfigServerTest : testing::Test {
    test::Host host{gadgets, "iconfig = 'config'\n[gadget.a]\n[gadget.b]\n[gadget.untouched]"};
    const gadget& a = dynamic_cast<gadget&>(host.object("a"));
    const gadget& b = dynamic_cast<gadget&>(host.object("b"));
    Configurator client;
};

TEST_F(ConfigServerTest, ValuesChangeOnlyAtTheCommit) {
    host.takeTraces();
    EXPECT_EQ(client.begin(), "0 s1 ");
    EXPECT_EQ(client.update({"b", "a"}, "Count", int32_t{7}), "0 ");
    EXPECT_EQ(client.update({"a"}, "Area", Drect{10, 20, 5, 8}), "0 ");
    EXPECT_EQ(client.update({"a"}, "Date", ymddate{2024, 2, 29}), "0 ");
    EXPECT_EQ(client.prepare(), "0 s2 ");
    EXPECT_EQ(*a.Count, 0u);
    EXPECT_EQ(client.commit(), "0 s0 ");
    EXPECT_EQ(*a.Count + *b.Count, 14u);
    EXPECT_EQ(*a.Area, (Drect{5, 8, 10, 20}));
    EXPECT_EQ(*a.Date, (ymddate{2024, 2, 29}));
    EXPECT_EQ(host.takeTraces(), (Mstr{"b.commit", "a.commit"}));
}

TEST_F(ConfigServerTest, ARefusedCheckCanBeCorrectedAndKeepsTheRest) {
    const std::tuple<Str, Value, Value> cases[] = {
        {"Text", "refused", "fine"}, {"Small", int16_t{0}, int16_t{1}}, {"Gain", "high", 1.5}, {"Count", -1, 1}};
    for (const auto& [attribute, bad, good] : cases) {
        client.begin();
        client.update({"a"}, "Text", attribute);
        EXPECT_EQ(client.update({"b"}, attribute, bad), "0 ");
        EXPECT_EQ(client.prepare(), "-1 s2 ");
        EXPECT_EQ(client.commit() + client.prepare(), "-1 -1 ");
        EXPECT_EQ(client.recur(), "0 s1 ");
        client.update({"b"}, attribute, good);
        EXPECT_EQ(client.prepare(), "0 s2 ");
        client.commit();
        EXPECT_EQ(*a.Text, attribute);
    }
    client.begin();
    client.update({"a"}, "Nothing", 1);
    EXPECT_EQ(client.prepare(), "-1 s2 ");
}

TEST_F(ConfigServerTest, AnUpdateStopsAtAnUnknownObjectOrType) {
    client.begin();
    EXPECT_EQ(client.update({"a", "nobody", "b"}, "Flag", true), "-1 ");
    EXPECT_EQ(client.update({"a"}, "Count", uint64_t{1}), "-1 ");
    EXPECT_EQ(client.update({}, "Count", uint64_t{1}), "0 ");
    client.prepare();
    client.commit();
    EXPECT_TRUE(*a.Flag && !*b.Flag && *a.Count == 0);
}

TEST_F(ConfigServerTest, OnlyTheOwnerMovesTheTransactionAndOnlyInOrder) {
    Configurator other;
    EXPECT_EQ(client.update({"a"}, "Flag", true), "-1 ");
    for (auto request : {&Configurator::prepare, &Configurator::commit, &Configurator::recur, &Configurator::cancel})
        EXPECT_EQ((client.*request)(), "-1 ");
    client.begin();
    for (auto request : {&Configurator::begin, &Configurator::commit, &Configurator::recur})
        EXPECT_EQ((client.*request)(), "-1 ");
    EXPECT_EQ(other.update({"a"}, "Flag", true), "-1 ");
    EXPECT_EQ(other.prepare(), "-1 ");
    client.prepare();
    EXPECT_EQ(client.update({"a"}, "Flag", true), "-1 ");
    for (auto request : {&Configurator::begin, &Configurator::commit, &Configurator::recur, &Configurator::cancel})
        EXPECT_EQ((other.*request)(), "-1 ");
    other.port.abort();
    other.port.query(Mrcrd(iconfig::rdfAttrSel()));
    EXPECT_EQ(other.take(), "-1 ");
    EXPECT_EQ(client.commit(), "0 s0 ");
}

TEST_F(ConfigServerTest, CancelAbortAndDetachDropWhatWasCollected) {
    const std::function<void(Configurator&)> endings[] = {
        &Configurator::cancel, [](auto& owner) { owner.port.abort(); }, [](auto& owner) { owner.port.detach(); }};
    for (const auto& end : endings) {
        Configurator owner;
        owner.begin();
        owner.update({"a"}, "Flag", true);
        owner.prepare();
        client.take();
        end(owner);
        EXPECT_EQ(client.take(), "s0 ");
        EXPECT_FALSE(a.Flag.changed());
        client.begin();
        client.update({"a"}, "Gain", 1.0);
        client.prepare();
        EXPECT_EQ(client.commit(), "0 s0 ");
        EXPECT_FALSE(*a.Flag);
    }
}

} // namespace
} // namespace vorn
