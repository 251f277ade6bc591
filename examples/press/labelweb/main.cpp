// labelweb: writes the pictures of a generated label web with planted defects (docs/programs/labelweb.md).

#include "examples/press/labelweb/label_web.hpp"

#include <boost/program_options.hpp>

#include <iostream>

namespace po = boost::program_options;

int main(int argc, char** argv) try {
    labelweb::Settings settings;
    std::string folder;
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
        ("gap",      number(settings.gap),                "clean pictures after each defect");
    // clang-format on

    const po::positional_options_description none;
    po::variables_map given;
    po::store(po::command_line_parser(argc, argv).options(options).positional(none).run(), given);
    if (given.contains("help")) {
        std::cout << options;
        return 0;
    }
    po::notify(given);
    labelweb::LabelWeb(settings).write(folder);
    return 0;
} catch (const std::exception& error) {
    std::cerr << "labelweb: " << error.what() << '\n';
    return 1;
}
