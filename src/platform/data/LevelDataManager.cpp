/*
 * Answers text lookups from one XML document that the constructor loads, with the shared manager
 * kept by the current context.
 */
#include "platform/data/LevelDataManager.h"

#include "frameworks/core/Context.h"
#include "frameworks/utils/XmlStrings.h"

namespace platform {

namespace {

// The catalogue of the current context, read from the assets on first use.
struct Catalogue {
    // The manager's constructor needs a path, so this wrapper supplies it and lets the context
    // make the catalogue without arguments.
    LevelDataManager manager{fw::xmlstrings::assetPath(LevelDataManager::FILE_NAME)};
};

}  // namespace

LevelDataManager& LevelDataManager::sharedManager() { return fw::Context::current().get<Catalogue>().manager; }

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
