/*
 * Paints a sheet of juice labels on a Canvas and returns a list of where the measurable parts lie.
 * paintLabels() checks the faults, lays the liner and sends a LabelPainter through the lanes, one
 * flavour to a lane. The canvas keeps the current plate as shared state: the painter selects a
 * print unit before it draws in that unit's ink, and the unit's move and thinning then hold until
 * the next selection. Recorded places get the same move, so the list agrees with the picture. The
 * defects are a separate table of places and paint functions, to be applied to a canvas by the
 * caller.
 */
#include "examples/press/labelweb/artwork.hpp"

#include "platform/pixkit/text/font.hpp"
#include "zel/src/zel/defect_class.hpp"

#include <fmt/format.h>

namespace labelweb {
namespace {

using enum Canvas::Align;

// Nothing is so bright or so dark that drift and noise would be cut off.
constexpr Colour liner{206, 200, 182};
constexpr Colour paper{238, 237, 232};
constexpr Colour black{34, 32, 36};
constexpr Colour leafGreen{58, 122, 52};

struct Flavour {
    std::string_view name;
    Colour ink;
    Colour fruit;
    std::string_view article; ///< the bar code without its check digit
    int energy;               ///< kcal
    double sugars;            ///< g
};

// clang-format off
constexpr Flavour flavours[] = {
    {"Cherry", {128, 24,  48},  {204, 36,  58},  "2041735", 52, 11.6},
    {"Lemon",  {28,  92,  128}, {236, 200, 40},  "2096208", 29, 6.4},
    {"Apple",  {36,  98,  58},  {142, 190, 54},  "2013894", 46, 10.3},
    {"Orange", {176, 70,  26},  {238, 140, 32},  "2075461", 43, 8.9},
    {"Plum",   {62,  40,  110}, {118, 58,  148}, "2058027", 49, 12.1},
};
// clang-format on

constexpr double labelWidth = 264;
constexpr double lanePitch = 276;

/// The middle lane is centred on the sheet.
constexpr double laneLeft(int lane) {
    // Lane 2 is the middle one; lane 0 lies 2 * 276 = 552 units to its left. The pitch leaves 12
    // units between neighbouring labels.
    return (sheetWidth - labelWidth) / 2 + (lane - 2) * lanePitch;
}

// The values index printUnits, Faults::units and the inks in registerMarks(), so their order must
// agree: Black is PU1, Band PU2 and Fruit PU3.
enum Unit { Black, Band, Fruit };

// The register marks under the second lane, the colour patches under the others.
constexpr int markLane = 1;
// The backs end at 438 + 222 = 660, so marks and patches begin 14 units below them.
constexpr double markLeft = laneLeft(markLane) + 14, markTop = 674;
constexpr double patchTop = 674, patchSide = 32;

/// The 67 modules of an EAN-8 symbol, '1' for a bar.
std::string ean8Modules(std::string_view digits) {
    constexpr std::string_view leftCodes[] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                              "0110001", "0101111", "0111011", "0110111", "0001011"};
    std::string modules = "101";
    for (const char digit : digits.substr(0, 4))
        modules += leftCodes[digit - '0'];
    modules += "01010";
    // The right half takes the same codes with bars and spaces swapped: a 2 is 0010011 on the left
    // and 1101100 here. With the guards this makes 3 + 28 + 5 + 28 + 3 = 67 modules.
    for (const char digit : digits.substr(4))
        for (const char module : leftCodes[digit - '0'])
            modules += module == '0' ? '1' : '0';
    return modules + "101";
}

// Weights the digits 3, 1, 3 and so on from the first, which suits the seven digits of an article.
// For 2041735 the sum is 6 + 0 + 12 + 1 + 21 + 3 + 15 = 58, so a 2 is appended. The outer
// remainder turns a 10 into 0 when the sum is a multiple of ten.
std::string withCheckDigit(std::string_view digits) {
    int sum = 0;
    for (size_t i = 0; i < digits.size(); ++i)
        sum += (digits[i] - '0') * (i % 2 == 0 ? 3 : 1);
    return fmt::format("{}{}", digits, (10 - sum % 10) % 10);
}

// Draws the parts of the labels and records them in mElements. It keeps references to the canvas
// and the faults, which must outlive it.
class LabelPainter {
public:
    LabelPainter(Canvas& canvas, const Faults& faults) : mCanvas(canvas), mFaults(faults) {
        if (!mSans.isOpen() || !mBold.isOpen())
            throw std::runtime_error(
                fmt::format("cannot open the fonts {} and {}", pixkit::sansFontFile, pixkit::boldSansFontFile));
    }

    void front(double left, const Flavour& flavour) {
        const double centre = left + labelWidth / 2;
        const auto band = [&](double y, double height) { return Box{left + 6, y, labelWidth - 12, height}; };
        dieCut({left, 20, labelWidth, 404});

        // dieCut() has reset the plate, so the unit is chosen after it. Without the switches
        // between Band and Fruit below, one unit's fault would move the other's print.
        use(Band);
        mCanvas.box(band(26, 76), flavour.ink, 7);
        mCanvas.text(mBold, 25, paper, Centre, centre, 64, "Hillbrook");
        mCanvas.text(mSans, 12, mix(paper, flavour.fruit, 0.4), Centre, centre, 86, "FRESHLY PRESSED");

        use(Fruit);
        mCanvas.box(band(106, 174), {mix(paper, flavour.fruit, 0.08), mix(paper, flavour.fruit, 0.55)});
        fruit(centre, 204, flavour);
        use(Band);
        mCanvas.text(mBold, 30, flavour.ink, Centre, centre, 315, flavour.name);

        mCanvas.box(band(328, 56), mix(paper, flavour.ink, 0.22));
        mCanvas.box(band(388, 30), flavour.ink, 7);
        mCanvas.text(mSans, 13, paper, Left, left + 15, 408, "100% juice");
        mCanvas.text(mBold, 13, paper, Right, left + labelWidth - 15, 408, "330 ml");
    }

    void back(int lane, double left, const Flavour& flavour) {
        const double centre = left + labelWidth / 2;
        dieCut({left, 438, labelWidth, 222});

        use(Band);
        mCanvas.box({left + 6, 444, labelWidth - 12, 24}, flavour.ink, 7);
        mCanvas.text(mBold, 13, paper, Centre, centre, 461, fmt::format("{} juice", flavour.name));
        use(Black);
        mCanvas.text(mSans, 11, black, Centre, centre, 485, "Shake well. Keep chilled.");

        const std::pair<const char*, std::string> facts[] = {{"Per 100 ml", fmt::format("{} kcal", flavour.energy)},
                                                             {"Sugars", fmt::format("{} g", flavour.sugars)},
                                                             {"Fat", "0.1 g"}};
        for (int row = 0; const auto& [name, amount] : facts) {
            // Taken before the tint below steps row on, so the three rows start at 494, 511 and
            // 528, and the darker tint falls on the first and the last.
            const double top = 494 + 17 * row;
            use(Fruit);
            mCanvas.box({left + 10, top, labelWidth - 20, 17}, mix(paper, flavour.fruit, row++ % 2 ? 0.1 : 0.35));
            use(Black);
            mCanvas.text(mSans, 11, black, Left, left + 14, top + 13, name);
            mCanvas.text(mSans, 11, black, Right, left + labelWidth - 14, top + 13, amount);
        }
        barCode(lane, centre, 588, withCheckDigit(flavour.article));
    }

    /// A full tone of each unit that prints in the lane.
    void patches(int lane, double left, const Flavour& flavour) {
        const std::pair<Unit, Colour> inks[] = {{Band, flavour.ink}, {Fruit, flavour.fruit}, {Black, black}};
        for (double x = left + 20; const auto& [unit, ink] : inks) {
            use(unit);
            element("patch", "", unit, lane, {x, patchTop, patchSide, patchSide});
            mCanvas.box({x, patchTop, patchSide, patchSide}, ink);
            x += patchSide + 8;
        }
        use(Black);
    }

    void registerMarks(const Flavour& flavour) {
        const Colour inks[] = {black, flavour.ink, flavour.fruit};
        // The qualification is needed: inside the class the plain name means this method and not
        // the table's function.
        for (const RegisterMark& mark : labelweb::registerMarks()) {
            // The position in printUnits is the Unit, so a mark's unit must be one of those names;
            // another would index past the inks and the faults.
            const Unit unit = Unit(std::ranges::find(printUnits, mark.unit) - printUnits.begin());
            use(unit);
            // From a diameter in µm to a radius in mm, 2500 / 2000 = 1.25, and then to sheet
            // units.
            const double radius = registerMarkDiameter / 2000 / mmPerUnit;
            const Box place = around(markLeft + mark.x / 1000 / mmPerUnit, markTop + mark.y / 1000 / mmPerUnit, radius);
            element("mark", std::string(mark.id), unit, markLane, place);
            mCanvas.disc(place, inks[unit]);
        }
        use(Black);
    }

    /// The lasting defect of a lane: a splash of black on its front, beside the fruit and below the brand, where no
    /// plate moves it.
    void laneDefect(int lane) {
        mCanvas.usePlate({});
        const Box place{laneLeft(lane) + 36, 120, 22, 14};
        mCanvas.disc(place, black);
        // Recorded without element(), since no unit's move applies to it.
        mElements.push_back({"lane defect", "", "", lane, place});
    }

    std::vector<Element> mElements;

private:
    // The faults are in mm and the canvas works in sheet units, hence the division. The setting
    // holds for whatever is drawn until the next call of use() or usePlate().
    void use(Unit unit) {
        const Faults::Unit& fault = mFaults.units[unit];
        mCanvas.usePlate({.moveX = fault.moveX / mmPerUnit,
                          .moveY = fault.moveY / mmPerUnit,
                          .paper = paper,
                          .thinning = fault.thinning});
    }

    // Takes the place as drawn, before the move, and adds the move that use() gives the plate. The
    // unit passed must be the one that prints the part, or the record and the picture drift apart.
    void element(std::string_view kind, std::string name, Unit unit, int lane, const Box& place) {
        const Faults::Unit& fault = mFaults.units[unit];
        mElements.push_back(
            {kind,
             std::move(name),
             printUnits[unit],
             lane,
             {place.x + fault.moveX / mmPerUnit, place.y + fault.moveY / mmPerUnit, place.width, place.height}});
    }

    void dieCut(const Box& label) {
        mCanvas.usePlate({});
        // A box one unit larger on every side goes under the label, and what the paper leaves of
        // it is the cut edge. No plate moves either of them, as they are not printed.
        mCanvas.box(label.grown(1), mix(liner, black, 0.25), 13);
        mCanvas.box(label, paper, 12);
    }

    void fruit(double x, double y, const Flavour& flavour) {
        mCanvas.disc(around(x, y, 52), {mix(flavour.fruit, paper, 0.15), mix(flavour.fruit, black, 0.3)});
        mCanvas.disc(around(x - 22, y - 22, 10), {paper, mix(flavour.fruit, paper, 0.3)});
        mCanvas.disc({x + 1, y - 76, 36, 16}, {mix(leafGreen, paper, 0.3), leafGreen});
        mCanvas.box({x - 2.5, y - 72, 5, 28}, Colour{92, 62, 38}, 2);
    }

    /// Three units a module: three pixels of the line's cameras, as a verifier needs them.
    void barCode(int lane, double centre, double top, const std::string& digits) {
        constexpr double module = 3;
        const std::string modules = ean8Modules(digits);
        const double left = centre - module * modules.size() / 2;
        use(Black);
        element("barcode", digits, Black, lane, {left, top, module * modules.size(), 56});
        // Goes from one run of bars to the next and draws each as a single box. The last run
        // reaches the end of the symbol, where find() returns npos, so the size limits it.
        for (size_t bar = modules.find('1'); bar != modules.npos;) {
            const size_t end = std::min(modules.find('0', bar), modules.size());
            // The guards, at modules 0 to 2, 31 to 35 and 64 to 66, get longer bars. Testing where
            // a run starts is enough: left codes begin with a space and end with a bar, right
            // codes the reverse, so no run joins a guard to a digit.
            const bool guard = bar < 3 || (bar > 30 && bar < 36) || bar > 63;
            mCanvas.box({left + module * bar, top, module * (end - bar), guard ? 56.0 : 48.0}, black);
            bar = modules.find('1', end);
        }
        // Module 17 is the middle of the left digits, 3 + 28 / 2, and module 50 that of the right
        // ones, 36 + 28 / 2.
        mCanvas.text(mSans, 14, black, Centre, left + module * 17, top + 62, digits.substr(0, 4));
        mCanvas.text(mSans, 14, black, Centre, left + module * 50, top + 62, digits.substr(4));
        if (mFaults.damagedCode == lane)
            damage(lane, left, top, module);
    }

    /// Ink missing in spots across the bars, as dried ink on the black plate leaves it.
    void damage(int lane, double left, double top, double module) {
        // Each scan line across the bars meets one.
        element("damaged code", "", Black, lane, {left, top + 1, 67 * module, 46});
        // The spots sit at modules 5, 12 and so on to 61: one in each digit and one in the centre
        // guard. Each is 5 units high and 5 lower than the one before, so together they cover the
        // height from 1.5 to 46.5 without a gap.
        for (int spot = 0; spot < 9; ++spot)
            mCanvas.disc(around(left + module * (5 + 7 * spot), top + 4 + 5 * spot, 2.5), paper);
    }

    Canvas& mCanvas;
    const Faults& mFaults;
    pixkit::Font mSans{pixkit::sansFontFile};
    pixkit::Font mBold{pixkit::boldSansFontFile};
};

void paintSplash(Canvas& canvas, const Box& place) {
    canvas.disc(place, black);
}

void paintStreak(Canvas& canvas, const Box& place) {
    canvas.box(place, flavours[1].ink);
}

void paintBarePaper(Canvas& canvas, const Box& place) {
    // Two overlapping discs make an irregular patch that still reaches all four sides of the
    // place.
    canvas.disc({place.x, place.y, 0.7 * place.width, 0.75 * place.height}, paper);
    canvas.disc({place.x + 0.3 * place.width, place.y + 0.4 * place.height, 0.7 * place.width, 0.6 * place.height},
                paper);
}

/// A defect is a colour shift while it lies less than 10 grey values outside the learned band. With the sample's
/// settings and the camera's noise, the band reaches about 14 to each side.
void paintColourShift(Canvas& canvas, const Box& place) {
    // With a band of about 14 to each side, a shift of 20 lies about 6 grey values outside it,
    // below the limit of 10.
    canvas.shiftColour(place, {0, -20, 0});
}

} // namespace

std::span<const RegisterMark> registerMarks() {
    // clang-format off
    static constexpr RegisterMark table[] = {
        {"A1", "PU1", 0, 0},         {"A2", "PU1", 20000, 0},     {"A3", "PU1", 0, 8000},      {"A4", "PU1", 6000, 3000},
        {"B1", "PU2", 30000, 0},     {"B2", "PU2", 34000, 0},     {"B3", "PU2", 32000, 4000},
        {"C1", "PU3", 30000, 12000}, {"C2", "PU3", 34000, 12000}, {"C3", "PU3", 32000, 16000},
    };
    // clang-format on
    return table;
}

std::vector<Element> paintLabels(Canvas& canvas, const Faults& faults) {
    // Both checks run before anything is painted, so a refused fault leaves the canvas as it was.
    // Lanes count from 0 here but from 1 in the message.
    for (const std::optional<int> lane : {faults.damagedCode, faults.laneDefect})
        if (lane && (*lane < 0 || *lane >= laneCount))
            throw std::invalid_argument(fmt::format("there is no lane {}", *lane + 1));
    // Written as a negated range so that a NaN is refused too.
    for (const Faults::Unit& unit : faults.units)
        if (!(unit.thinning >= 0 && unit.thinning <= 1))
            throw std::invalid_argument(fmt::format("a thinning must be from 0 to 1, not {}", unit.thinning));
    LabelPainter painter(canvas, faults);
    canvas.usePlate({});
    canvas.box({0, 0, sheetWidth, sheetHeight}, liner);
    for (int lane = 0; const Flavour& flavour : flavours) {
        const double left = laneLeft(lane);
        painter.mElements.push_back({"lane", "", "", lane, {left, 0, labelWidth, sheetHeight}});
        painter.front(left, flavour);
        painter.back(lane, left, flavour);
        // The register marks stand alone, so that no patch of their colours lies where they are searched.
        if (lane == markLane)
            painter.registerMarks(flavour);
        else
            painter.patches(lane, left, flavour);
        ++lane;
    }
    // Painted after all the labels, so that no later print covers it.
    if (faults.laneDefect)
        painter.laneDefect(*faults.laneDefect);
    // The last unit's move and thinning would otherwise apply to what the caller paints next, such
    // as a defect.
    canvas.usePlate({});
    return std::move(painter.mElements);
}

// The places rely on the layout above. The seam spot, for example, lies at 558 to 574 on the
// middle lane's back, between the table that ends at 545 and the bar code that starts at 588.
std::span<const Defect> defects() {
    using Class = zel::iface::ZelDefectClass;
    // Each lies on plain print, clear of all edges: beside one, the band is wide and the ground counts as textured.
    // clang-format off
    static constexpr Defect table[] = {
        {"spot",          Class::Flaw,   {laneLeft(0) + 180,   560, 12, 12},  paintSplash},
        {"streak",        Class::Streak, {laneLeft(1) + 28,    118, 3,  150}, paintStreak},
        {"missing print", Class::Flaw,   {laneLeft(4) + 128,   200, 32, 28},  paintBarePaper},
        {"colour shift",  Class::Colour, {laneLeft(3) + 90,    338, 52, 36},  paintColourShift},
        {"seam spot",     Class::Flaw,   {sheetWidth / 2 - 13, 558, 26, 16},  paintSplash},
    };
    // clang-format on
    return table;
}

} // namespace labelweb
