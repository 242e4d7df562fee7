/*
 * Answers text lookups by section and id from one XML document, which is loaded in the constructor
 * and only read afterwards.
 */
#include "platform/data/LevelDataManager.h"

#include "frameworks/utils/XmlStrings.h"

namespace platform {

LevelDataManager& LevelDataManager::sharedManager() {
    // Built on the first call and kept until exit, so later edits to the file go unseen.
    static LevelDataManager manager(fw::xmlstrings::assetPath(FILE_NAME));
    return manager;
}

LevelDataManager::LevelDataManager(const std::string& path) {
    fw::xmlstrings::loadFile(_document, path, "LevelDataManager::LevelDataManager");
}

std::string LevelDataManager::getString(std::string_view section, std::string_view id) const {
    return fw::xmlstrings::getString(_document, section, id);
}

std::vector<std::string> LevelDataManager::getStrings(std::string_view section) const {
    return fw::xmlstrings::getStrings(_document, section);
}

}  // namespace platform
