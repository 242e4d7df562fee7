/*
 * Reads levels from an XML document held in the current context and turns them into LevelData
 * records. init or onWebCopyLoaded fills the document and the lookups read from it, so a load has
 * to come first. getLevelData finds the level's block name by index, converts the block's text
 * values, then builds the sub-levels in order while carrying running pass totals. The callback
 * given to init is stored beside the document, and the two download handlers call it again when
 * they finish.
 */
#include "game/data/LevelDataManager.h"

#include <algorithm>
#include <cmath>
#include <pugixml.hpp>

#include "frameworks/core/Context.h"
#include "frameworks/utils/XmlStrings.h"
#include "runtime/core/Int32.h"
#include "runtime/core/Trace.h"
#include "runtime/core/Value.h"

namespace game {

namespace xs = fw::xmlstrings;

namespace {

// The level file of the current context, as last loaded.
struct Levels {
    pugi::xml_document doc;
    LevelDataManager::Callback callback;
};

pugi::xml_document& document() { return fw::Context::current().get<Levels>().doc; }

LevelDataManager::Callback& lastCallback() { return fw::Context::current().get<Levels>().callback; }

double toFloat(const std::string& s) { return rt::Value(s).toNumber(); }

// Toward zero into 32 bits, stopping at the range's ends; empty and garbage give 0.
std::int32_t toInt(const std::string& s) { return rt::clampInt32(toFloat(s)); }

bool toFlag(const std::string& s) { return toInt(s) == 1; }

// Splits at commas and converts each piece, so positions are kept: "3,,7" gives 3, 0, 7. The last
// piece has no comma after it and ends the loop, which means an empty string still gives one
// entry, 0.
std::vector<std::int32_t> toCodes(const std::string& s) {
    std::vector<std::int32_t> out;
    std::size_t from = 0;
    while (true) {
        std::size_t comma = s.find(',', from);
        out.push_back(toInt(s.substr(from, comma == std::string::npos ? std::string::npos : comma - from)));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return out;
}

}  // namespace

void LevelDataManager::init(const Callback& callBack) {
    lastCallback() = callBack;
    loadEmbedded();
    callBack();
}

void LevelDataManager::loadEmbedded() { xs::loadFile(document(), xs::assetPath(FILE_NAME), "LevelDataManager::init"); }

bool LevelDataManager::loadText(std::string_view xml) {
    auto& doc = document();
    pugi::xml_parse_result r = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!r) {
        rt::Trace::write(std::string("LevelDataManager::loadText: broken level file (") + r.description() + ")");
        // A failed parse can leave a partial tree behind; emptying it makes later lookups find
        // nothing rather than half a file.
        doc.reset();
    }
    return static_cast<bool>(r);
}

std::int32_t LevelDataManager::levelCount() { return rt::clampInt32(static_cast<double>(getStrings("level").size())); }

std::unique_ptr<LevelData> LevelDataManager::getLevelData(std::int32_t level) {
    rt::Trace::write("level index " + std::to_string(level));
    const std::vector<std::string> list = getStrings("level");
    // Indexes run from 0 to size - 1; the null for anything else is also how getNextLevelData
    // answers after the last level.
    if (level < 0 || static_cast<std::size_t>(level) >= list.size()) return nullptr;
    const std::string& block = list[static_cast<std::size_t>(level)];
    auto key = [&](const char* name) { return getString(block, name); };

    auto data = std::make_unique<LevelData>();
    data->totalPassCount = 0;
    data->totalDoubleCount = 0;
    data->animals = toCodes(key("animals"));
    data->playDuration = toInt(key("playDuration"));
    data->levelUpHeight = toInt(key("levelUpHeight"));
    data->bonusMax = toInt(key("bonusMax"));
    data->bonusConditionAnimalCount = toInt(key("bonusConditionAnimalCount"));
    data->skyObjectMax = toInt(key("skyObjectMax"));
    data->skyObjectCondition = toInt(key("skyObjectCondition"));
    data->skyObjectDistance = toFloat(key("skyObjectDistance"));
    data->skyObjectRange = toFloat(key("skyObjectRange"));
    data->sublevelCount = toInt(key("sublevelCount"));
    data->audioType = key("audioType");
    data->animalsVisible = toFlag(key("animalsVisible"));
    data->minAge = toInt(key("minAge"));
    data->doubleBubble = toFlag(key("doubleBubble"));

    // A garbled count must not stall the game: no real level comes near this many.
    constexpr std::int32_t MAX_SUBLEVELS = 1000;
    // Only this local copy is capped; data->sublevelCount keeps the declared number. Zero or a
    // negative count skips the loop and leaves sublevels empty.
    std::int32_t count = data->sublevelCount;
    if (count > MAX_SUBLEVELS) {
        rt::Trace::write("LevelDataManager::getLevelData: " + block + " declares " + std::to_string(count) +
                         " sub-levels; reading " + std::to_string(MAX_SUBLEVELS));
        count = MAX_SUBLEVELS;
    }
    // The file numbers sub-levels from 1, so sublevels[0] comes from "subLevel1".
    for (std::int32_t n = 1; n <= count; ++n) {
        const std::string subName = std::string(SubLevelData::PREFIX) + std::to_string(n);
        auto sub = [&](const char* name) { return getSubsectionString(block, subName, name); };
        SubLevelData s;
        s.animalSet = toCodes(sub("animalSet"));
        // A percentage in the file: 50 becomes 0.5, and 100 becomes exactly 1, which the test for
        // full overlap below depends on.
        s.overlap = toFloat(sub("overlap")) * 0.01;
        s.passType = SubLevelData::passTypeFromText(sub("passType"));
        s.passCountSingle = toInt(sub("passCountSingle"));
        s.passCountDouble = toInt(sub("passCountDouble"));
        s.passSubLevelUp = toInt(sub("passSubLevelUp"));
        s.failCount = toInt(sub("failCount"));
        s.failSubLevelDown = toInt(sub("failSubLevelDown"));
        s.subLevel = n;
        s.subLevelString = subName;
        // The totals are exact (doubles); only the starts, 32-bit as the file's numbers, stop at the range's ends.
        s.startPassCount = rt::clampInt32(data->totalPassCount);
        s.startDoubleCount = rt::clampInt32(data->totalDoubleCount);
        // At full overlap both totals grow by the same amount, picked by pass type: with counts of
        // 5 single and 8 double, singleOrDouble and doubleOnly add 8 to each, single only adds 5.
        // With any other overlap only the pass total grows, by the single count.
        if (s.overlap == 1) {
            double add = s.passType == SubLevelData::PASS_DOUBLEONLY ? s.passCountDouble
                         : s.passType == SubLevelData::PASS_SINGLEORDOUBLE
                             ? std::max(s.passCountSingle, s.passCountDouble)
                             : s.passCountSingle;
            data->totalPassCount += add;
            data->totalDoubleCount += add;
        } else {
            data->totalPassCount += s.passCountSingle;
        }
        data->sublevels.push_back(std::move(s));
    }
    data->level = level;
    data->levelString = block;
    return data;
}

std::unique_ptr<LevelData> LevelDataManager::getNextLevelData(const LevelData& currentLevel) {
    return getLevelData(currentLevel.level + 1);
}

bool LevelDataManager::isFinishAllLevel(std::int32_t level) { return !(level < levelCount()); }

// Counts from level 1 to `level`, both included, so index 0 is never counted. With minimum ages 4,
// 7 and 4 for levels 1 to 3, age 5 and level 3 give one skipped level.
void LevelDataManager::calculateNumSkipped(std::int32_t level, std::int32_t age) {
    numLevelsSkipped = 0;
    for (std::int32_t i = 1; i <= level; ++i) {
        auto data = getLevelData(i);
        if (!data) break;  // every later number is past the list too
        if (age < data->minAge) ++numLevelsSkipped;
    }
}

std::string LevelDataManager::getString(std::string_view section, std::string_view id) {
    return xs::getString(document(), section, id);
}

std::vector<std::string> LevelDataManager::getStrings(std::string_view section) {
    return xs::getStrings(document(), section);
}

std::string LevelDataManager::getSubsectionString(std::string_view section, std::string_view sub, std::string_view id) {
    return xs::getSubsectionString(document(), section, sub, id);
}

std::string LevelDataManager::webCopyUrl(const std::string& baseUrl) { return baseUrl + WEB_COPY_PATH; }

void LevelDataManager::onWebCopyLoaded(std::string_view xml) {
    if (loadText(xml))
        rt::Trace::write("loaded from web server");
    else
        loadEmbedded();  // a garbled copy must not leave the game without levels
    // Runs after either branch, so the callback fires whether the copy or the asset file ends up
    // in use.
    lastCallback()();
}

// The document is not touched here, so the levels loaded earlier stay in use.
void LevelDataManager::onWebCopyFailed() {
    rt::Trace::write("cannot load xml");
    lastCallback()();
}

}  // namespace game
