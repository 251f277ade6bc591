// A class with one attribute of each type that a configuration can give.
#pragma once

#include "platform/vorn/objects/applobjct.hpp"

namespace vorn {

struct gadget : applobjct {
    Attr<bool> Flag{this, "Flag"};
    // Starts at 5, with 1 and 10 as its limits; no other attribute here declares limits.
    Attr<int16_t> Small{this, "Small", {.init = 5, .min = 1, .max = 10}};
    Attr<uint32_t> Count{this, "Count"};
    Attr<double> Gain{this, "Gain"};
    Attr<Str> Text{this, "Text"};
    Attr<Strpair> Pair{this, "Pair"};
    Attr<rgb24> Colour{this, "Colour"};
    Attr<Lpnt> Size{this, "Size"};
    Attr<Drect> Area{this, "Area"};
    Attr<ymddate> Date{this, "Date"};
    Attr<hmstime> Time{this, "Time"};
    Attr<Mstr> Names{this, "Names"};
    Attr<Mstrpair> Pairs{this, "Pairs"};
    Attr<Mrcrd> XDir{this, "XDir", {.columns = Rcrddscr("Id:string,Direction:int16,At:dpnt")}};

    // Returns false just when Text.next() equals "refused", so a single text is enough to bring
    // about a failed check; the other attributes play no part.
    bool attr_check() override { return Text.next() != "refused"; }

    enum State { stOn };

    Tables tables() override {
        using namespace rows;
        static constexpr StateRow<gadget, State> states[] = {
            {stOn, top, leaf, [](gadget& self) { self.diagn(".start"); }}};
        // Answers evConfigCommit in stOn by emitting ".commit", a different text from the ".start"
        // of the state's own row, so the two can be told apart in the output.
        static constexpr Transition<gadget, State> transitions[] = {
            {stOn, evConfigCommit, internal, then([](gadget& self) { self.diagn(".commit"); })}};
        return tablesOf<states, transitions>(this);
    }
};

// Both names are built from the one type, so a "widget" has the same attributes, check and tables
// as a "gadget".
inline const Module gadgets{"gadgets", {applclass<gadget>("gadget"), applclass<gadget>("widget")}};

} // namespace vorn
