#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/ClinicFigures.h"
#include "service/ClinicianAccounts.h"
#include "service/Database.h"

namespace service {

struct ClinicPlayer {
    std::int64_t id = 0;
    std::string code;
    std::string name;
    std::string dob;
    int level = -1;
    double score = 0;
    bool completed = false;
    std::optional<std::int64_t> lastPlayMs;  // start of the latest session
    long daysPlayed = 0;                     // local days with a session
    std::optional<std::int64_t> specialistId;
    std::string specialistName;  // empty while the child belongs to no one
    bool archived = false;
};

struct ProgressUpload {
    std::int64_t receivedMs = 0;
    int level = 0;
    double score = 0;
    std::string status;
};

// One stored presentation with its answer, whole, for export.
struct LoggedEvent {
    std::int64_t sessionStartMs = 0;
    std::string gameCode, ear, present, response;
    std::int64_t presentMs = 0, responseMs = 0;
    bool correct = false;
    double metric = 0;
    std::optional<int> level;
    // What the ear heard, where the upload said it.
    std::optional<std::int64_t> onsetMs;
    std::optional<double> playedMs;
    std::optional<bool> led;
    std::optional<double> centredOverlapMs;
    std::optional<double> soundMs;
    bool cutByPick = false;
};

// What the specialist's pages read, on a connection of their own so that reading never
// waits behind the game's uploads. Safe from any thread.
class ClinicRecords {
public:
    explicit ClinicRecords(const std::string& path, int busyTimeoutMs = Database::BUSY_TIMEOUT_MS);
    ~ClinicRecords();

    // The children `viewer` may see (an administrator every one), archived or not.
    std::vector<ClinicPlayer> players(const Clinician& viewer, bool archived);
    // A child `viewer` may see; none for another's, as for an unknown code.
    std::optional<ClinicPlayer> player(const Clinician& viewer, std::string_view code);
    std::vector<ClinicEvent> events(std::int64_t playerId);
    std::vector<ProgressUpload> progress(std::int64_t playerId);
    // Every row of the player, its sessions, games, events and progress, each column by its
    // name, as one JSON object of arrays (the player's row as "player").
    nlohmann::json everything(std::int64_t playerId);
    // Every event of the player in time order.
    void eachEvent(std::int64_t playerId, const std::function<void(const LoggedEvent&)>& take);

private:
    struct Statements;
    Database _db;
    std::unique_ptr<Statements> _st;
    std::mutex _mutex;
};

}  // namespace service
