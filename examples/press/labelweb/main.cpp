// labelweb: writes the pictures of a generated label web with planted defects (docs/programs/labelweb.md).

#include "examples/press/labelweb/label_web.hpp"

#include <boost/program_options.hpp>

#include <iostream>
#include <regex>

namespace po = boost::program_options;

namespace {

/// The print unit that "PU2=..." names, and the text after the sign.
std::pair<labelweb::Faults::Unit&, std::string> unitOf(labelweb::Faults& faults, const std::string& given,
                                                       const char* option) {
    // "PU2=0.3,-0.2" splits into "PU2" and "0.3,-0.2". Without a sign, substr yields the whole
    // text, so a bare "PU2" would still name a unit; that is why the sign is tested on its own.
    const size_t sign = given.find('=');
    const auto unit = std::ranges::find(labelweb::printUnits, given.substr(0, sign));
    if (sign == given.npos || unit == labelweb::printUnits.end())
        throw std::invalid_argument(std::string(option) + " wants PU1, PU2 or PU3, then =, not " + given);
    // The position in printUnits is also the index in faults.units, so both must keep the same
    // order. The pair holds a reference, through which the caller writes into `faults`.
    return {faults.units[unit - labelweb::printUnits.begin()], given.substr(sign + 1)};
}

double decimal(const std::string& text, const std::string& given, const char* option) {
    // The form is checked first because stod would also take "inf", hexadecimal numbers, leading
    // blanks and a number with other text behind it. "5." and ".5" pass, "1e3" does not.
    static const std::regex form(R"([-+]?[0-9]+(\.[0-9]*)?|[-+]?\.[0-9]+)");
    if (!std::regex_match(text, form))
        throw std::invalid_argument(std::string(option) + " wants a number in " + given);
    return std::stod(text);
}

/// --move PU2=0.3,-0.2 (mm) and --thin PU3=0.2.
void readFaults(labelweb::Faults& faults, const std::vector<std::string>& moves,
                const std::vector<std::string>& thins) {
    for (const std::string& given : moves) {
        auto [unit, values] = unitOf(faults, given, "--move");
        // The first comma divides the values; a second one stays in the second number, where
        // decimal() refuses it. If a unit is given twice, the later move replaces the earlier one.
        const size_t comma = values.find(',');
        if (comma == values.npos)
            throw std::invalid_argument("--move wants two numbers, across and along, in " + given);
        unit.moveX = decimal(values.substr(0, comma), given, "--move");
        unit.moveY = decimal(values.substr(comma + 1), given, "--move");
    }
    for (const std::string& given : thins) {
        auto [unit, value] = unitOf(faults, given, "--thin");
        unit.thinning = decimal(value, given, "--thin");
        if (unit.thinning < 0 || unit.thinning > 1)
            throw std::invalid_argument("--thin wants a share from 0 to 1 in " + given);
    }
}

} // namespace

int main(int argc, char** argv) try {
    labelweb::Settings settings;
    std::string folder;
    std::vector<std::string> moves, thins;
    int damagedCode = 0, laneDefect = 0;
    // Takes the default from the setting's present value, so the defaults stand in Settings alone
    // and the help shows them.
    const auto number = [](auto& setting) { return po::value(&setting)->default_value(setting); };
    po::options_description options("Usage: labelweb --out FOLDER [options]");
    // clang-format off
    options.add_options()
        ("help",                                          "list the options")
        ("out",      po::value(&folder)->required(),      "folder for the pictures and planted.csv")
        ("width",    number(settings.width),              "pixels across the web")
        ("height",   number(settings.height),             "lines of one repeat")
        ("seed",     number(settings.seed),               "chooses noise, wander and drift")
        ("good",     number(settings.good),               "flawless pictures at the start")
        ("flawless", po::bool_switch(&settings.flawless), "write only those")
        ("lasting",  number(settings.lasting),            "pictures that show each defect")
        ("gap",      number(settings.gap),                "clean pictures after each defect")
        ("move",     po::value(&moves)->composing(),      "UNIT=X,Y: prints the unit's plate X mm to the right, Y mm down")
        ("thin",     po::value(&thins)->composing(),      "UNIT=SHARE: leaves out that share of the unit's ink")
        ("damaged-code", po::value(&damagedCode),         "LANE: spots of missing ink across its bar code, from 1")
        ("lane-defect",  po::value(&laneDefect),          "LANE: a lasting splash of black on its front, from 1");
    // clang-format on

    const po::positional_options_description none;
    // With no positional arguments allowed, a stray word is an error and not silently dropped.
    po::variables_map given;
    po::store(po::command_line_parser(argc, argv).options(options).positional(none).run(), given);
    // Must come before notify(), which throws when the required --out is missing, as it is with a
    // plain --help.
    if (given.contains("help")) {
        std::cout << options;
        return 0;
    }
    // The variables get their values here, so nothing may read them earlier.
    po::notify(given);
    readFaults(settings.faults, moves, thins);
    // The operator's lanes count from 1, the faults' from 0. Without the option the fault keeps
    // its own default; converting regardless would store -1.
    if (given.contains("damaged-code"))
        settings.faults.damagedCode = damagedCode - 1;
    if (given.contains("lane-defect"))
        settings.faults.laneDefect = laneDefect - 1;
    labelweb::LabelWeb(settings).write(folder);
    return 0;
} catch (const std::exception& error) {
    std::cerr << "labelweb: " << error.what() << '\n';
    return 1;
}
