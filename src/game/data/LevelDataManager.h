#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frameworks/core/ContextField.h"
#include "game/data/LevelData.h"
#include "runtime/core/Function.h"

namespace game {

// The game's level file: the level list, and one block of keys with its sub-levels per
// level. Every request reads the document afresh, so a record's changes last one level.
class LevelDataManager {
public:
    using Callback = rt::Function<void()>;

    static constexpr const char* FILE_NAME = "levels.xml";
    // Where a downloadable copy of the level file lives below the web server's base URL.
    static constexpr const char* WEB_COPY_PATH = "/brenvo/towerpals/strings_en.xml";

    struct State {
        std::int32_t numLevelsSkipped = 0;
    };
    // Levels before the current one that were passed over for the player's age.
    static constexpr fw::ContextField<State, &State::numLevelsSkipped> numLevelsSkipped{};

    // Parses the level file of the assets, then calls callBack.
    static void init(const Callback& callBack = {});
    // Replaces the document by the given text (a broken text leaves no levels).
    static bool loadText(std::string_view xml);

    static std::unique_ptr<LevelData> getLevelData(std::int32_t level);
    static std::unique_ptr<LevelData> getNextLevelData(const LevelData& currentLevel);
    static bool isFinishAllLevel(std::int32_t level);
    static void calculateNumSkipped(std::int32_t level, std::int32_t age);

    static std::string getString(std::string_view section, std::string_view id);
    static std::vector<std::string> getStrings(std::string_view section);
    static std::string getSubsectionString(std::string_view section, std::string_view sub, std::string_view id);

    // The downloadable copy's address, and the two ends of such a download. The game
    // never starts one: it plays from the file of the assets.
    static std::string webCopyUrl(const std::string& baseUrl);
    static void onWebCopyLoaded(std::string_view xml);
    static void onWebCopyFailed();

private:
    static std::int32_t levelCount();
    static void loadEmbedded();
};

}  // namespace game
