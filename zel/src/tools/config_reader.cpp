#include "zel/src/tools/config_reader.hpp"

#include "zel/src/tools/log.hpp"

#include <algorithm>
#include <cctype>

namespace zel::tools {

int ConfigReader::read(const std::string& fileName) {
    auto file = cfgfile::open(fileName);
    if (!file) {
        ZEL_LOG(ERROR) << "ConfigReader::read() ERROR: can't open <" << fileName << ">, function canceled !!";
        return missingFile;
    }
    for (Entry& entry : mEntries) {
        const auto value = file->get(entry.label);
        if (!value) {
            ZEL_LOG(ERROR) << "ConfigReader::read(): can't find Label <" << entry.label << ">!!";
            return missingLabel;
        }
        ZEL_LOG(INFO) << "ConfigReader::read(): " << entry.label << "=" << *value;
        entry.value = *value;
    }
    return 0;
}

int ConfigReader::findLabel(std::string_view label) const {
    const auto found = std::ranges::find(mEntries, label, &Entry::label);
    if (found != mEntries.end())
        return static_cast<int>(found - mEntries.begin());
    ZEL_LOG(ERROR) << "ConfigReader::findLabel() " << label << " not found.";
    return -1;
}

ConfigReader::Entry& ConfigReader::entryOf(std::string_view label) const {
    const int index = findLabel(label);
    if (index < 0)
        exitProcess(1);
    return mEntries[index];
}

const std::string& ConfigReader::getString(std::string_view label) const {
    return entryOf(label).value;
}

bool ConfigReader::getBool(std::string_view label) const {
    std::string& text = entryOf(label).value;
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
    if (text == "true" || text == "1")
        return true;
    if (text == "false" || text == "0")
        return false;
    ZEL_LOG(ERROR) << "ConfigReader::get<...>(" << label << ") value=" << text << "  ERROR.";
    exitProcess(1);
}

} // namespace zel::tools
