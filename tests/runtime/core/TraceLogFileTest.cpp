// The log file: timestamped lines, private to the user, rotated at its limit keeping three.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "runtime/core/RunLog.h"
#include "runtime/core/Trace.h"
#include "testing/TempDir.h"

namespace {

// The whole file as text; a file that can't be opened reads as empty, so a comparison fails
// instead of throwing.
std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The trace is shared by the whole process, so its log is closed and quiet mode lifted in
// TearDown, which also runs when an ASSERT ends a test early. It runs before dir is destroyed, so
// the log is closed while its folder still stands.
class TraceLogFile : public ::testing::Test {
protected:
    void SetUp() override { rt::Trace::setQuiet(true); }
    void TearDown() override {
        rt::Trace::closeLogFile();
        rt::Trace::setQuiet(false);
    }
    tp::testing::TempDir dir;
};

TEST_F(TraceLogFile, rotatesAtTheLimitKeepingThree) {
    const std::string log = dir.file("towerpals.log");
    ASSERT_TRUE(rt::Trace::openLogFile(log));
    // With a stamp of 30 characters, the number and the line break, a written line comes to about
    // 1040 bytes, under the 1100 used as slack below.
    const std::string filler(1000, 'x');
    // Five megabytes and a little: the files that are kept hold the newest four megabytes.
    const int lines = 5 * 1100;
    for (int i = 0; i < lines; ++i) rt::Trace::write("line " + std::to_string(i) + " " + filler);
    rt::Trace::closeLogFile();

    for (const char* suffix : {"", ".1", ".2", ".3"}) {
        const std::string path = log + suffix;
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        EXPECT_LE(std::filesystem::file_size(path), std::uintmax_t(rt::Trace::LOG_LIMIT)) << path;
        // A rotated file must be nearly full: it was closed because the next line no longer
        // fitted, so less than one line of room is left. The current log may have any size up to
        // the limit.
        if (*suffix) {
            EXPECT_GT(std::filesystem::file_size(path), std::uintmax_t(rt::Trace::LOG_LIMIT - 1100)) << path;
        }
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
    }
    EXPECT_FALSE(std::filesystem::exists(log + ".4"));
    // Nothing lost between the files: each one goes on where the older one stopped.
    const std::string newest = read(log), older = read(log + ".1");
    const std::string last = "line " + std::to_string(lines - 1) + " ";
    EXPECT_NE(newest.find(last), std::string::npos);
    // The 5 skips "line ", and stoi stops at the space before the filler. The filler is all x, so
    // neither search can hit inside it.
    const auto firstOfNewest = std::stoi(newest.substr(newest.find("line ") + 5));
    const auto lastOfOlder = std::stoi(older.substr(older.rfind("line ") + 5));
    EXPECT_EQ(firstOfNewest, lastOfOlder + 1);
}

TEST_F(TraceLogFile, aFullLogFoundAtStartIsRotatedAndEachRunHasAHeader) {
    const std::string log = dir.file("state/towerpals/towerpals.log");
    std::filesystem::create_directories(dir.file("state/towerpals"));
    // 201 bytes against the limit of 100 set below: the log is already too big when it is opened.
    std::ofstream(log) << std::string(200, 'o') << "\n";
    ASSERT_TRUE(rt::Trace::openLogFile(log, 100, 2));
    rt::Trace::write("after");
    rt::Trace::closeLogFile();
    // The old content moved as a whole, and "after" did not end up in it.
    EXPECT_EQ(read(log + ".1"), std::string(200, 'o') + "\n");
    // With the folder gone, the next open has to create it, which is what the mode check needs.
    std::filesystem::remove_all(dir.file("state"));

    // The folder is made, private, and the run starts with its header.
    ASSERT_TRUE(rt::RunLog::open(log, "towerpals", "settings from here; data folder /d"));
    rt::Trace::write("Platform: a line with Ümlauts");
    rt::Trace::closeLogFile();
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("state/towerpals").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Local time with milliseconds and zone offset, such as 2026-03-05T23:59:58.250+13:00, then a
    // space.
    const std::string stamp = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d )";
    const std::regex expected(stamp + R"(---- towerpals \d+\.\d+\.\d+.* starts; settings from here; data folder /d\n)" +
                              stamp + "Platform: a line with Ümlauts\n");
    const std::string text = read(log);
    // regex_match has to cover the whole text, so an extra line before, between or after the two
    // would fail.
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

}  // namespace
