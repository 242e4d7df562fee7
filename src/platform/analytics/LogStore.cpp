/*
 * Turns log sessions into checked storage entries and back. Writing clears the old log entries,
 * then splits each session into one numbered entry per game, with one check on each event and one
 * on the header fields. Reading collects sessions of the earlier layout first, then whole entries,
 * then what the storage salvaged from damaged ones, sorts the entries by place and joins them into
 * sessions again. Both directions must agree on the header fields and on their order, because the
 * checks are computed over encoded bytes.
 */
#include "platform/analytics/LogStore.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <utility>

#include "runtime/core/Trace.h"
#include "runtime/storage/SharedStorage.h"
#include "runtime/storage/ValueCodec.h"

namespace platform {

namespace {

constexpr const char* CHECK = "check";

// A match at position 0 only, so any key that begins with the prefix counts as a log entry and is
// removed by the next put.
bool isEntryName(const std::string& name) { return name.rfind(LogStore::ENTRY_PREFIX, 0) == 0; }

// The number runs on across sessions and is padded to six digits: 7 gives "game_000007". Reading
// does not depend on it, since get orders by `queue` and `part`.
std::string entryName(std::size_t n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%06zu", LogStore::ENTRY_PREFIX, n);
    return buf;
}

// What an entry's check covers: where it stands, whose it is and which game.
rt::Value headerOf(const rt::Value& entry) {
    // An entry holds at most one game, so the first is the one described. Its events are left out
    // on purpose: damage in them must not fail the header, and they carry checks of their own.
    // Fields that are absent read the same way when writing and when checking.
    const rt::Value game =
        entry.get("games").isList() && entry.get("games").size() > 0 ? entry.get("games").at(0) : rt::Value();
    return rt::Value::record({{"queue", entry.get("queue")},
                              {"part", entry.get("part")},
                              {"code", entry.get("code")},
                              {"presentTime", entry.get("presentTime")},
                              {"stuck", entry.get("stuck")},
                              {"gameCode", game.get("code")},
                              {"ear", game.get("ear")},
                              {"score", game.get("score")},
                              {"scoreTime", game.get("scoreTime")}});
}

// checkOf skips the check field itself, so the event can be passed whole. An event with no numeric
// check fails.
bool checks(const rt::Value& record) {
    const rt::Value check = record.get(CHECK);
    return check.isNumber() && check.number() == LogStore::checkOf(record);
}

// A damaged entry as far as it can be trusted: its own check must hold, and of its game only
// the events whose checks hold stay. None when nothing of it can be trusted.
rt::Value trusted(const rt::Value& salvaged, std::size_t& dropped) {
    if (!salvaged.isRecord()) return rt::Value();
    const rt::Value check = salvaged.get(CHECK);
    // The header is proved before anything else is used, because `queue` and `part` decide which
    // session the game is joined to.
    if (!check.isNumber() || check.number() != LogStore::checkOf(headerOf(salvaged))) return rt::Value();
    const rt::Value games = salvaged.get("games");
    if (!games.isList() || games.size() == 0 || !games.at(0).isRecord()) return rt::Value();
    const rt::Value game = games.at(0);
    rt::Value kept = rt::Value::list();
    const rt::Value events = game.get("events");
    const std::size_t stored = events.isList() ? events.size() : 0;
    for (std::size_t i = 0; i < stored; ++i)
        if (events.at(i).isRecord() && checks(events.at(i))) kept.push(events.at(i));
    // Counts the events present in the salvaged list whose check failed: 5 stored with 3 good
    // gives 2.
    dropped = stored - kept.size();
    // `game` shares its contents with `salvaged`, so replacing the events here changes the record
    // returned below.
    game.set("events", kept);
    return salvaged;
}

// A session of the earlier layout read from damaged bytes: the events that came through
// whole, with every field of its stored form.
bool wholeEvent(const rt::Value& e) {
    // The earlier layout has no checks, so an event is judged by the presence and type of its
    // fields. Fields written only when known are not asked for.
    return e.isRecord() && e.get("present").isText() && e.get("presentTime").isNumber() && e.get("response").isText() &&
           e.get("responseTime").isNumber() && e.get("result").isBool() && e.get("metric").isNumber() &&
           e.get("sentToServer").isBool();
}

// Accepts a list of sessions or a single session record; anything else, such as a missing entry,
// adds nothing.
void addLegacy(const rt::Value& stored, bool damaged, std::vector<rt::Value>& out) {
    std::vector<rt::Value> items;
    if (stored.isList())
        for (const auto& s : stored.asList()) items.push_back(s);
    else if (stored.isRecord())
        items.push_back(stored);
    for (const rt::Value& s : items) {
        if (!s.isRecord()) continue;
        if (damaged) {
            // A damaged session without its code, date-time or list of games is skipped entirely.
            // One that passes stays even if the filter below leaves its games without events.
            if (!s.get("code").isText() || !s.get("presentTime").isDateTime() || !s.get("games").isList()) continue;
            for (const auto& g : s.get("games").asList()) {
                const rt::Value events = g.get("events");
                if (!events.isList()) continue;
                auto& list = events.asList();
                list.items().erase(std::remove_if(list.items().begin(), list.items().end(),
                                                  [](const rt::Value& e) { return !wholeEvent(e); }),
                                   list.items().end());
            }
        }
        out.push_back(s);
    }
}

}  // namespace

// A 32-bit FNV-1a hash of the encoded fields. Field order and the encoder's output are part of the
// result, so changing either makes the checks already stored fail. A double holds every 32-bit
// integer exactly, which lets the stored number be compared with ==.
double LogStore::checkOf(const rt::Value& record) {
    rt::Value covered = rt::Value::record();
    for (const auto& [key, value] : record.asRecord())
        if (key != CHECK) covered.set(key, value);
    const std::string bytes = rt::ValueEncoder().encode(covered);
    std::uint32_t h = 2166136261u;
    for (unsigned char c : bytes) h = (h ^ c) * 16777619u;
    return static_cast<double>(h);
}

void LogStore::put(rt::SharedStorage& storage, const std::vector<rt::Value>& sessions, const std::string& legacyKey) {
    // Names are collected first, since removing entries inside the loop would change the record
    // being walked.
    std::vector<std::string> old;
    for (const auto& [name, value] : storage.data().asRecord())
        if (isEntryName(name) || name == legacyKey) old.push_back(name);
    for (const auto& name : old) storage.remove(name);

    std::size_t n = 0;
    for (std::size_t queue = 0; queue < sessions.size(); ++queue) {
        const rt::Value& session = sessions[queue];
        const rt::Value games = session.get("games");
        // A session without games still gets one entry, with an empty list, so that it is not
        // lost. Two sessions with 2 and 0 games give the places (0,0), (0,1) and (1,0).
        const std::size_t parts = games.isList() ? std::max<std::size_t>(games.size(), 1) : 1;
        for (std::size_t part = 0; part < parts; ++part) {
            rt::Value list = rt::Value::list();
            if (games.isList() && part < games.size()) {
                const rt::Value game = games.at(part);
                rt::Value events = rt::Value::list();
                const rt::Value stored = game.get("events");
                if (stored.isList())
                    for (const auto& e : stored.asList()) {
                        // Events that came from get still carry their old check. The copy leaves
                        // it out and gets a fresh one, and the caller's record stays unchanged.
                        rt::Value copy = rt::Value::record();
                        for (const auto& [key, value] : e.asRecord())
                            if (key != CHECK) copy.set(key, value);
                        copy.set(CHECK, checkOf(copy));
                        events.push(copy);
                    }
                rt::Value g = rt::Value::record();
                for (const auto& [key, value] : game.asRecord())
                    if (key != "events") g.set(key, value);
                // Put after the game's other fields, so that the ones headerOf reads come before
                // the long list.
                g.set("events", events);
                list.push(g);
            }
            rt::Value entry = rt::Value::record({{"queue", static_cast<double>(queue)},
                                                 {"part", static_cast<double>(part)},
                                                 {"code", session.get("code")},
                                                 {"presentTime", session.get("presentTime")}});
            if (session.get("stuck").isBool()) entry.set("stuck", session.get("stuck"));
            entry.set("games", list);
            // Computed while `games` is still in the entry, because headerOf takes the game's
            // code, ear and score from there.
            const double check = checkOf(headerOf(entry));
            // The games last, so that damage in them leaves the rest of the entry readable.
            entry.asRecord().erase("games");
            entry.set(CHECK, check);
            entry.set("games", list);
            storage.set(entryName(n++), entry);
        }
    }
}

std::vector<rt::Value> LogStore::get(const rt::SharedStorage& storage, const std::string& legacyKey) {
    std::vector<rt::Value> out;
    addLegacy(storage.get(legacyKey), false, out);
    std::vector<std::pair<std::pair<double, double>, rt::Value>> entries;
    // An entry needs a numeric place to be sorted and joined. Checks are not compared here; they
    // decide only what is kept of salvaged entries.
    for (const auto& [name, value] : storage.data().asRecord())
        if (isEntryName(name) && value.isRecord() && value.get("queue").isNumber() && value.get("part").isNumber())
            entries.push_back({{value.get("queue").number(), value.get("part").number()}, value});
    for (const auto& s : storage.salvaged()) {
        // put writes each entry as a record, so a salvaged list is read as the earlier layout
        // whatever its name.
        if (s.name == legacyKey || s.value.isList()) {
            addLegacy(s.value, true, out);
            rt::Trace::write("LogStore::get: " + storage.name() + ": what could be read of the damaged log is kept");
            continue;
        }
        std::size_t dropped = 0;
        const rt::Value kept = trusted(s.value, dropped);
        if (kept.isUndefined()) {
            rt::Trace::write("LogStore::get: " + storage.name() + ": a damaged game of the log is lost");
            continue;
        }
        rt::Trace::write("LogStore::get: " + storage.name() + ": a damaged game of the log keeps " +
                         std::to_string(kept.get("games").at(0).get("events").size()) + " events, " +
                         std::to_string(dropped) + " lost");
        entries.push_back({{kept.get("queue").number(), kept.get("part").number()}, kept});
    }
    // Salvaged entries were appended last and must return to their place: (0,1) moves between
    // (0,0) and (1,0). For equal places the stable sort keeps the whole entry ahead of the
    // salvaged one.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    // Maps a `queue` value to the session's index in `out`. Sessions of the earlier layout are
    // already in `out` but not in this map, so no entry is joined to them.
    std::map<double, std::size_t> sessionOf;
    for (const auto& [place, entry] : entries) {
        auto it = sessionOf.find(place.first);
        if (it == sessionOf.end()) {
            // The session's own fields come from its first surviving entry. A lost part leaves no
            // gap: parts 0 and 2 become games 0 and 1.
            rt::Value session = rt::Value::record(
                {{"code", entry.get("code")}, {"games", rt::Value::list()}, {"presentTime", entry.get("presentTime")}});
            if (entry.get("stuck").isBool()) session.set("stuck", entry.get("stuck"));
            it = sessionOf.emplace(place.first, out.size()).first;
            out.push_back(session);
        }
        const rt::Value games = entry.get("games");
        if (games.isList() && games.size() > 0) out[it->second].get("games").push(games.at(0));
    }
    return out;
}

// Looks for the same names that put replaces, without reading their values, so a storage written
// with no sessions holds none.
bool LogStore::holdsAny(const rt::SharedStorage& storage, const std::string& legacyKey) {
    for (const auto& [name, value] : storage.data().asRecord())
        if (isEntryName(name) || name == legacyKey) return true;
    return false;
}

}  // namespace platform
