/*
 * Checks the attribute set, its kinds and its text form, and then the registry's rules for names.
 * Both are used directly here, without ports or a running loop.
 */
#include "zel/src/frmw/registry.hpp"

#include <gmock/gmock.h>

namespace zel::frmw {
namespace {

using namespace ::testing;

std::string textOf(const ZelAttributes& set) {
    return (std::ostringstream() << set).str();
}

TEST(ZelAttributes, OnlyUpdateChangesAKind) {
    ZelAttributes set{{"a", int16_t{1}}, {"b", "x"}};
    // The name exists already, so add refuses and a keeps 1.
    EXPECT_EQ(set.add("a", 2.0), -1);
    // One failure does not stop the rest: a has another kind and absent does not exist, but b
    // still becomes y.
    EXPECT_EQ(set.change({{"a", int32_t{2}}, {"absent", true}, {"b", "y"}}), -1);
    EXPECT_EQ(textOf(set), "[a=1 b=y]");
    EXPECT_THAT([&] { set.read<int32_t>("a"); },
                ThrowsMessage<std::invalid_argument>(StrEq("ZelAttributes::read(a) failed! int != short")));

    set.update({{"a", 2.5}, {"B", true}});
    set.remove("b");
    EXPECT_EQ(set.read<double>("a"), 2.5);
    EXPECT_THAT(set.getNames(), ElementsAre("B", "a"));
    EXPECT_THAT([&] { set.read<bool>("b"); },
                ThrowsMessage<std::invalid_argument>(StrEq("ZelAttributes::read(b) failed! No such element.")));
}

TEST(ZelAttributes, PrintsEveryKindForTheLog) {
    // An int8_t prints as a number, but a uint8_t as a character: 65 gives A.
    EXPECT_EQ(textOf({{"a", int8_t{-5}},
                      {"b", uint8_t{65}},
                      {"c", vorn::Mstr{"x", "y"}},
                      {"d", vorn::Mstrpair{{"k", "v"}, {"l", "w"}}},
                      {"e", vorn::rgb(255, 128, 0)},
                      {"f", vorn::Drect{-1, 2, 3.5, 4}},
                      {"g", vorn::Mrcrd()}}),
              "[a=-5 b=A c=x,y d=k:v,l:w e=(255r, 128g, 0b) f=(-1, 2, 3.5, 4) g=mrcrd_t.size()=0]");
}

struct Plain : ZelComp {
    explicit Plain(const std::string& name) : ZelComp(name) {}
};

TEST(ComponentRegistry, KeepsOneInstancePerNameAndReportsUnknownNames) {
    ComponentRegistry registry;
    registry.add<Plain>("B");
    registry.add<Plain>("A");
    // Weak, so that the registry is the only owner and expired() shows that adding the class again
    // dropped the instance.
    const std::weak_ptr<ZelComp> first = registry.objct_create("B", "one");
    EXPECT_EQ(registry.objct_create("B", "one"), first.lock());
    const auto second = registry.objct_create("A", "two");
    EXPECT_THAT(registry.objects(), ElementsAre(second, first.lock()));

    internal::CaptureStdout();
    registry.add<Plain>("B");
    EXPECT_TRUE(first.expired());
    registry.objct_destroy("A", "two");
    // Destroying an absent instance prints nothing; the output below has one line for the find and
    // one for the unknown class a.
    registry.objct_destroy("A", "two");
    EXPECT_EQ(registry.objct_find("A", "two"), nullptr);
    EXPECT_EQ(registry.objct_create("a", "two"), nullptr);
    EXPECT_EQ(internal::GetCapturedStdout(), "No such object two of class A\nNo such class a\n");
}

} // namespace
} // namespace zel::frmw
