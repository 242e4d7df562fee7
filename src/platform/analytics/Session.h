#pragma once

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/analytics/Game.h"
#include "runtime/core/Value.h"

namespace platform {

// One player's stretch of play in the training log. Games in progress are kept per ear;
// a pause or stop files the game (when it has events) into `games`. Misuse throws
// fw::DataError.
class Session {
public:
    explicit Session(std::string code, std::optional<rt::DateTime> presentTime = std::nullopt);

    std::string code;
    // Shared so that a paused game filed here is the same object that goes on playing.
    std::vector<std::shared_ptr<Game>> games;
    rt::DateTime presentTime;
    bool stuck = true;

    void startGame(const std::string& gameCode, const std::string& ear);
    void pauseGame(const std::string& ear);
    void resumeGame(const std::string& ear);
    void stopGame(const std::string& ear);
    void cancelGame(const std::string& ear);

    void present(const std::string& ear, const std::string& value, double metric);
    void respond(const std::string& ear, const std::string& value, bool result);
    void hear(const std::string& ear, const Heard& heard);
    void cancel(const std::string& ear);
    void score(const std::string& ear, double value);

    // The game in progress for the ear, or null.
    std::shared_ptr<Game> activeGame(const std::string& ear) const;

    // Only `games`: games in progress are not stored.
    rt::Value exportToObject() const;
    std::string exportToXML() const;
    nlohmann::json exportToJson() const;
    void markDataAsSent();

    static std::shared_ptr<Session> createFromObject(const rt::Value& stored);

    // What the XML and JSON forms carry: `games` in order, then the games in progress that
    // are not filed there.
    std::vector<std::shared_ptr<Game>> exportedGames() const;

private:
    Game& requireActive(const std::string& ear, const std::string& detailStart, const char* detailEnd) const;

    std::map<std::string, std::shared_ptr<Game>> _activeGames;
};

}  // namespace platform
