#include "platform/data/LevelDataManager.h"

#include "platform/data/XmlStrings.h"

namespace platform {

LevelDataManager& LevelDataManager::sharedManager() {
    static LevelDataManager manager(xmlstrings::assetPath(FILE_NAME));
    return manager;
}

LevelDataManager::LevelDataManager(const std::string& path) {
    xmlstrings::loadFile(_document, path, "LevelDataManager::LevelDataManager");
}

std::string LevelDataManager::getString(std::string_view section, std::string_view id) const {
    return xmlstrings::getString(_document, section, id);
}

std::vector<std::string> LevelDataManager::getStrings(std::string_view section) const {
    return xmlstrings::getStrings(_document, section);
}

}  // namespace platform
