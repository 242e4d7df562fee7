#pragma once

#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The platform's strings catalogue: every text the shell shows, by group and id, from the
// strings file. Lookups that find nothing give empty text.
class LevelDataManager {
public:
    static constexpr const char* FILE_NAME = "strings.xml";

    // The catalogue of the assets' strings file, parsed on first use.
    static LevelDataManager& sharedManager();

    // A catalogue of any strings file (a broken or missing one answers empty texts).
    explicit LevelDataManager(const std::string& path);

    std::string getString(std::string_view section, std::string_view id) const;
    std::vector<std::string> getStrings(std::string_view section) const;

private:
    pugi::xml_document _document;
};

}  // namespace platform
