// What one logged answer costs the frame in which it happens: the training log writes the
// current session to disk at once, so that a kill loses nothing answered. Measured for a
// session that already holds `range(0)` answers per ear, with and without a long offline
// queue waiting (which an answer must not rewrite).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/analytics/DataManager.h"
#include "platform/analytics/Session.h"
#include "runtime/core/Settings.h"
#include "runtime/core/Trace.h"
#include "runtime/storage/SharedStorage.h"

namespace {

void play(platform::DataManager& log, int rounds) {
    for (int i = 0; i < rounds; ++i) {
        const std::string label = "L2_" + std::to_string(1000 + i) + "ms_noise_cat*";
        log.present("L", label, 0.5);
        log.present("R", label, 0.5);
        log.respond("L", "cat*", true);
        log.respond("R", "cat*", false);
    }
}

void BM_LogAnswer(benchmark::State& state) {
    rt::Trace::setQuiet(true);
    std::string dir = (std::filesystem::temp_directory_path() / "tp-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) return;
    rt::Settings s = rt::Settings::current();
    s.dataDir = dir;
    rt::Settings::setCurrent(s);
    if (state.range(1)) {
        // Fifteen days of 360 answers per ear each, waiting in the storage.
        rt::Value queue = rt::Value::list();
        for (int day = 0; day < 15; ++day) {
            platform::Session session("MIAX2345");
            session.startGame("towerPals", "L");
            for (int i = 0; i < 720; ++i) {
                session.present("L", "L2_" + std::to_string(1000 + i) + "ms_noise_cat*", 0.5);
                session.respond("L", "cat*", true);
            }
            session.stopGame("L");
            queue.push(session.exportToObject());
        }
        auto storage = rt::SharedStorage::open(platform::DataManager::STORAGE_NAME);
        storage->set(platform::DataManager::KEY_SESSIONS, queue);
        storage->flush();
    }
    {
        auto log = std::make_unique<platform::DataManager>();
        log->startSession("MIAX2345");
        log->startGame("towerPals", "L");
        log->startGame("towerPals", "R");
        play(*log, static_cast<int>(state.range(0)));
        for (auto _ : state) {
            log->present("L", "L2_999ms_noise_cat*", 0.5);
            log->respond("L", "cat*", true);
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_LogAnswer)->ArgsProduct({{0, 360}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(200);

BENCHMARK_MAIN();
