// The database copied while the service is storing uploads, and put back into a fresh place.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "service/Store.h"
#include "testing/ServiceFixtures.h"
#include "testing/ServiceHarness.h"

using namespace tp::testing;

namespace {

const char* const FORM = "application/x-www-form-urlencoded";

// Opens the database file directly, without the service. The report is dereferenced unchecked, so
// the code must belong to a player in that file.
std::size_t sessionsIn(const std::string& db, const std::string& code) {
    service::Store store(db);
    return store.report(code)->sessions;
}

TEST(BackupRestoreTest, aCopyTakenUnderLoadIsConsistentAndRestoresToTheSameReport) {
    TempDir dir;
    const std::string db = dir.file("service.sqlite"), copy = dir.file("copy.sqlite"), fresh = dir.file("fresh.sqlite");
    const std::string code = addPlayer(db, "Eli Example", "2017-01-20", 2);
    ServiceProcess proc(db);

    // The cap ends the clients even if the flag is never seen: 8 times 400 is at most 3200
    // uploads.
    constexpr int CLIENTS = 8, MAX_UPLOADS = 400;
    std::atomic<int> answered{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < CLIENTS; ++c)
        clients.emplace_back([&, c] {
            for (int n = 0; n < MAX_UPLOADS && !done; ++n) {
                // Gives every upload a start day of its own, so that each adds one session: client
                // 2 at n = 5 gets day 2 * 400 + 5 = 805, and no other client reaches it.
                const std::int64_t day = JAN_1 + (c * MAX_UPLOADS + n) * DAY_MS;
                const auto r =
                    httpPost(proc.url("/api.php"), FORM,
                             oldLogForm({session(code, day, {game("L", 1, day, 3, 2), game("R", 2, day, 3, 1)})}));
                if (r.status != 200) return;
                // Counted only after the 200 has arrived, so what is counted is already stored.
                ++answered;
            }
        });
    while (answered < 40) std::this_thread::sleep_for(std::chrono::milliseconds(2));

    // Read before the backup starts: these sessions were answered by then, so the copy may not
    // lack any of them.
    const int before = answered;
    const CommandResult backup = runService({"backup", "--db", db, "--to", copy});
    const int after = answered;
    done = true;
    // All clients are joined before the service stops, which makes the count final, and before the
    // first ASSERT: a failed one returns at once, and destroying a thread that is still joinable
    // would end the whole test program.
    for (auto& t : clients) t.join();
    EXPECT_EQ(proc.stop(), 0);
    ASSERT_EQ(backup.exitCode, 0) << backup.err;
    EXPECT_NE(backup.out.find("integrity check ok"), std::string::npos) << backup.out;
    EXPECT_FALSE(std::filesystem::exists(copy + ".partial"));

    // The copy holds the database of one moment within the backup's run.
    const std::size_t copied = sessionsIn(copy, code);
    EXPECT_GE(copied, static_cast<std::size_t>(before));
    EXPECT_LE(copied, static_cast<std::size_t>(after));
    EXPECT_EQ(sessionsIn(db, code), static_cast<std::size_t>(answered.load()));

    const CommandResult restore = runService({"restore", "--from", copy, "--db", fresh});
    ASSERT_EQ(restore.exitCode, 0) << restore.err;
    const CommandResult fromCopy = runService({"report", code, "--db", copy});
    const CommandResult fromFresh = runService({"report", code, "--db", fresh});
    ASSERT_EQ(fromCopy.exitCode, 0) << fromCopy.err;
    // Without this, two empty outputs would pass as equal reports.
    EXPECT_FALSE(fromCopy.out.empty());
    EXPECT_EQ(fromFresh.out, fromCopy.out);
    // And the restored database serves.
    ServiceProcess again(fresh);
    // The day before JAN_1 was used by none of the uploads above, which start at JAN_1 or later,
    // so this session is a new one and the count rises by exactly one.
    const auto r =
        httpPost(again.url("/api.php"), FORM, oldLogForm({session(code, JAN_1 - DAY_MS, {game("L", 1, JAN_1, 2, 1)})}));
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(again.stop(), 0);
    EXPECT_EQ(sessionsIn(fresh, code), copied + 1);
}

TEST(BackupRestoreTest, whatCannotBeCopiedOrRestoredIsRefusedAndTouchesNothing) {
    TempDir dir;
    const std::string db = dir.file("service.sqlite"), garbage = dir.file("garbage.sqlite");
    const std::string code = addPlayer(db, "Eli Example", "2017-01-20", 2);
    std::ofstream(garbage, std::ios::binary) << std::string(8192, 'x');
    // A copy whose pages were damaged after it was made.
    const std::string damaged = dir.file("damaged.sqlite");
    ASSERT_EQ(runService({"backup", "--db", db, "--to", damaged}).exitCode, 0);
    {
        // Opened for reading and writing because writing alone would empty the file. The block
        // closes the stream, so the bytes are on file before the service reads them.
        std::fstream f(damaged, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(100);  // the schema's own page, past the file header
        f << std::string(2000, '\x5a');
    }
    const CommandResult reportBefore = runService({"report", code, "--db", db});
    ASSERT_EQ(reportBefore.exitCode, 0);

    // Exit code 2 means an argument is missing; 1 means the command was complete but its source
    // could not be used.
    const struct {
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {
        {{"backup", "--db", db}, 2},
        {{"backup", "--db", dir.file("missing.sqlite"), "--to", dir.file("x.sqlite")}, 1},
        {{"restore", "--db", db}, 2},
        {{"restore", "--from", garbage, "--db", db}, 1},
        {{"restore", "--from", damaged, "--db", db}, 1},
        {{"restore", "--from", dir.file("missing.sqlite"), "--db", db}, 1},
    };
    for (const auto& c : cases) {
        const CommandResult r = runService(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0] << " " << c.args.back() << ": " << r.err;
        EXPECT_FALSE(r.err.empty()) << c.args.back();
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.sqlite")));
    // Three of the refused restores named this database as their target, so its report must read
    // exactly as before.
    EXPECT_EQ(runService({"report", code, "--db", db}).out, reportBefore.out);
}

}  // namespace
