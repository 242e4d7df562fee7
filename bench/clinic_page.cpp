// The specialist's page of a player with a year of daily play, about 70,000 logged
// presentations: reading them, the figures and the HTML with its plots, in ms per page.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "runtime/core/Trace.h"
#include "service/Clinic.h"
#include "service/ClinicPages.h"
#include "service/Store.h"

namespace {

constexpr int DAYS = 365;
constexpr int ROUNDS_PER_DAY = 96;  // two ears: 192 events a day, 70,080 in all

// One day's session: the overlap steps through the sub-levels, the kinds alternate, and the
// right ear does better than the left.
service::LogSession day(const std::string& code, int d) {
    const std::int64_t start = 1'735'725'600'000 + static_cast<std::int64_t>(d) * 86'400'000;
    service::LogSession s;
    s.code = code;
    s.time = start;
    const char* tags[] = {"_", "voice_", "mixed_sound_"};
    for (const char* ear : {"L", "R"}) {
        service::LogGame g;
        g.gameCode = "towerPals";
        g.ear = ear;
        g.scoreTime = start;
        for (int i = 0; i < ROUNDS_PER_DAY; ++i) {
            service::LogEvent e;
            e.metric = 0.25 * ((i / 8) % 5);
            e.present = "L" + std::to_string(1 + d / 10) + "_2000ms_" + tags[i % 3] + "Cow*";
            e.presentTime = start + i * 6000;
            e.response = "Cow*";
            e.responseTime = e.presentTime + 2500;
            e.result = (i * 7 + d + (ear[0] == 'R' ? 3 : 0)) % 10 < 6;
            g.events.push_back(std::move(e));
        }
        s.games.push_back(std::move(g));
    }
    return s;
}

// One database for every benchmark of the run, removed at exit.
struct Year {
    Year() {
        rt::Trace::setQuiet(true);
        dir = std::filesystem::temp_directory_path() / ("tp-clinic-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        path = (dir / "clinic.sqlite").string();
        service::Store store(path);
        code = store.addPlayer("Mia Example", "2019-05-02", 3).code;
        std::vector<service::LogSession> sessions;
        for (int d = 0; d < DAYS; ++d) sessions.push_back(day(code, d));
        store.storeSessions(sessions);
    }
    ~Year() { std::filesystem::remove_all(dir); }

    static Year& get() {
        static Year year;
        return year;
    }

    std::filesystem::path dir;
    std::string path, code;
};

// An administrator: the year's player belongs to no specialist.
const service::Clinician VIEWER{1, "Dr Ada", false, true, "a form token"};

// Everything a page request does past the session check.
void playerPage(benchmark::State& state) {
    Year& year = Year::get();
    service::Store store(year.path);
    service::Clinic clinic(store);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto page = clinic.playerPage(VIEWER, year.code, {});
        bytes = page->size();
        benchmark::DoNotOptimize(page->data());
    }
    state.counters["page_kB"] = static_cast<double>(bytes) / 1024.0;
    state.counters["events"] = DAYS * ROUNDS_PER_DAY * 2;
}

// Its parts: reading the events, the figures, the HTML with the plots.
void readEvents(benchmark::State& state) {
    service::ClinicRecords records(Year::get().path);
    const auto player = records.player(VIEWER, Year::get().code);
    for (auto _ : state) benchmark::DoNotOptimize(records.events(player->id).data());
}

void figures(benchmark::State& state) {
    service::ClinicRecords records(Year::get().path);
    const std::vector<service::ClinicEvent> events = records.events(records.player(VIEWER, Year::get().code)->id);
    for (auto _ : state) {
        std::vector<service::ClinicEvent> copy = events;
        benchmark::DoNotOptimize(service::ClinicFigures::of(copy).days.data());
    }
}

void render(benchmark::State& state) {
    service::ClinicRecords records(Year::get().path);
    const auto player = records.player(VIEWER, Year::get().code);
    std::vector<service::ClinicEvent> events = records.events(player->id);
    const service::ClinicFigures f = service::ClinicFigures::of(events);
    for (auto _ : state) benchmark::DoNotOptimize(service::ClinicPages::player(VIEWER, *player, f, {}, {}).data());
}

}  // namespace

BENCHMARK(playerPage)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(readEvents)->Unit(benchmark::kMillisecond);
BENCHMARK(figures)->Unit(benchmark::kMillisecond);
BENCHMARK(render)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
