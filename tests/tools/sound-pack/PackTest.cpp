/*
 * Builds sound packs into temporary folders and examines what lands on disk: recordings, manifest,
 * licences and pictures. Each test fills its PackOptions through options(), runs buildPack() and
 * reads the manifest back, and several measure the audio files again instead of relying on the
 * figures written beside them. With synthOnly set, the build works from synthesis alone; otherwise
 * mediaRoot points at a temporary tree that takes the place of the system's root, where a test
 * puts the package files it wants found. The tests share helpers but no state.
 */
#include <cairo.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>

#include "runtime/sound/Sound.h"
#include "sound-pack/Audio.h"
#include "sound-pack/Catalogue.h"
#include "sound-pack/Dsp.h"
#include "sound-pack/Pack.h"
#include "testing/Files.h"
#include "testing/TempDir.h"

using namespace soundpack;
using tp::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// One manifest line without its symbol, which becomes the map's key, and without the true peak,
// which is not kept.
struct Row {
    std::string file, source;
    std::size_t samples = 0;
    double lufs = 0, peakDb = 0;
};

// Reads the manifest into rows by symbol. A missing file fails the header check and gives an empty
// map; a figure that is not a number makes std::stoul or std::stod throw, which fails the calling
// test.
std::map<std::string, Row> readManifest(const std::string& dir) {
    std::map<std::string, Row> rows;
    std::ifstream in(dir + "/manifest.tsv");
    std::string line;
    std::getline(in, line);
    // The fields below are taken by position, so a column moved or added must show up here first.
    EXPECT_EQ(line, "symbol\tfile\tsource\tsamples\tloudness_lufs\tpeak_dbfs\ttrue_peak_dbtp");
    while (std::getline(in, line)) {
        std::stringstream fields(line);
        std::string symbol, samples, lufs, peakDb;
        Row r;
        std::getline(fields, symbol, '\t');
        std::getline(fields, r.file, '\t');
        std::getline(fields, r.source, '\t');
        std::getline(fields, samples, '\t');
        std::getline(fields, lufs, '\t');
        std::getline(fields, peakDb, '\t');
        r.samples = std::stoul(samples);
        r.lufs = std::stod(lufs);
        r.peakDb = std::stod(peakDb);
        // A symbol listed twice keeps its last row only, so the callers' checks on the number of
        // rows would come out short.
        rows[symbol] = r;
    }
    return rows;
}

// Options common to these builds. An empty `only` asks for the whole catalogue, and `log` may be
// null when a test does not read the messages.
PackOptions options(const std::string& out, std::vector<std::string> only, std::vector<std::string>* log) {
    PackOptions o;
    o.outDir = out;
    o.only = std::move(only);
    o.textsFile = TP_SOUNDPACK_TEXTS;
    o.threads = 2;
    // The pointer is captured, not the vector, so the caller's log has to outlive the build.
    o.log = [log](const std::string& line) {
        if (log) log->push_back(line);
    };
    return o;
}

// Looks for a part of a line, so a test depends only on the words it names.
bool logHas(const std::vector<std::string>& log, const std::string& text) {
    for (const std::string& line : log)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// A stand-in recording at a package's path, in a format of the file name's choosing.
void writeRecording(const std::string& path, const std::vector<float>& samples, int rate, int format) {
    fs::create_directories(fs::path(path).parent_path());
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // On failure this leaves only the helper, not the calling test, which then runs on without the
    // file.
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    // This call counts single values rather than frames; with one channel the two are the same.
    sf_write_float(f, samples.data(), sf_count_t(samples.size()));
    sf_close(f);
}

// A tone with one overtone that swells from silence and dies away again. The two partials add up
// to at most 0.9 times `gain`: 0.7 stays below 0.63, while 3.0 goes far beyond full scale and
// gives the clipped take once clamped.
std::vector<float> meow(int rate, double seconds, double gain) {
    std::vector<float> s(std::size_t(rate * seconds));
    for (std::size_t i = 0; i < s.size(); ++i) {
        double t = double(i) / rate, f = 500 + 300 * std::sin(std::numbers::pi * t / seconds);
        s[i] =
            float(gain * (0.6 * std::sin(2 * std::numbers::pi * f * t) + 0.3 * std::sin(4 * std::numbers::pi * f * t)) *
                  std::sin(std::numbers::pi * t / seconds));
    }
    return s;
}

}  // namespace

// The quick, synthesised build: every band of one animal and a few others.
TEST(SoundPack, QuickBuildGivesExactLengthsFadesAndMatchedLoudness) {
    TempDir dir;
    std::vector<std::string> only = {"animalSound0_5s", "animalSound0_4s", "animalSound0_3s", "animalSound0_2s",
                                     "animalSound0_1s", "animalSound0_05s", "animalSound6_2s", "animalSound9_2s",
                                     "animalSound13_2s", "animalSound27_05s", "animalSound3_2s", "animalVoice6_long",
                                     "animalVoice0_short", "SndTapWhichSide", "SndPop",
                                     // long calls and long pauses: the half second must still end on sound
                                     "animalSound8_05s", "animalSound13_05s"};
    // Lengths, fades and loudness are judged from the files, so no log is collected.
    auto o = options(dir.path(), only, nullptr);
    o.synthOnly = true;
    PackResult result = buildPack(o);
    // The message guards against an empty problem list, since a failed result need not carry a
    // text.
    ASSERT_TRUE(result.ok) << (result.problems.empty() ? "" : result.problems.front());
    EXPECT_TRUE(result.packagesUsed.empty());

    auto rows = readManifest(dir.path());
    ASSERT_EQ(rows.size(), only.size());
    // Start values beyond any real loudness, so the first animal noise replaces both.
    double lowest = 1e9, highest = -1e9;
    const std::size_t fade = std::size_t(FADE_SECONDS * PACK_RATE);
    for (const std::string& symbol : only) {
        SCOPED_TRACE(symbol);
        // at() throws for a symbol without a row, which fails the test instead of comparing an
        // empty row.
        const Row& row = rows.at(symbol);
        EXPECT_EQ(row.file, symbol + ".wav");
        EXPECT_EQ(row.source, "synthesised");
        auto audio = readAudio(dir.path() + "/" + row.file);
        ASSERT_TRUE(audio);
        EXPECT_EQ(audio->rate, PACK_RATE);
        EXPECT_EQ(audio->samples.size(), row.samples);
        // Samples and the wave between them are checked separately: a peak that falls between two
        // samples can be higher than both.
        EXPECT_LE(peak(audio->samples), fromDb(-1.0));
        EXPECT_LE(truePeak(audio->samples, PACK_RATE), fromDb(-1.0));
        // Measured again from the finished file, so the manifest has to describe what was written,
        // not an earlier stage of the build.
        EXPECT_NEAR(loudness(audio->samples, PACK_RATE), row.lufs, 0.01);
        double mean = 0;
        for (float v : audio->samples) mean += v;
        EXPECT_LT(std::abs(mean / double(audio->samples.size())), 1e-3) << "DC offset";
        // The game's runtime takes the file as it is, the same length in both ears.
        rt::Sound sound = rt::Sound::fromFile(dir.path() + "/" + row.file);
        // Stops here on a mismatch, because the next check reads a frame from the middle of the
        // sound.
        ASSERT_EQ(sound.frames(), row.samples);
        // Asking for the second ear of a one-channel sound has to give the first channel's sample.
        EXPECT_EQ(sound.sample(row.samples / 2, 0), sound.sample(row.samples / 2, 1));
        EXPECT_EQ(sound.channels(), 1);
        EXPECT_EQ(sound.memoryBytes(), row.samples * 2);  // one 16-bit channel, as in the file
        auto info = findSymbol(symbol);
        // What follows holds for animal noises only; names and other sounds have no length band to
        // fill.
        if (info->kind != SymbolKind::AnimalNoise) continue;

        // Multiplied before dividing, so no part of a second is lost: 500 ms give 500 * 44100 /
        // 1000 = 22050 samples.
        EXPECT_EQ(row.samples, std::size_t(info->millis) * PACK_RATE / 1000);
        EXPECT_NEAR(row.lufs, TARGET_LUFS, 0.5);
        Span audible = audibleSpan(audio->samples);
        // At 44100 Hz the head may hold 441 quiet samples and the tail 2205.
        EXPECT_LE(audible.begin, std::size_t(0.010 * PACK_RATE)) << "silence at the head";
        EXPECT_LE(row.samples - audible.end, std::size_t(0.050 * PACK_RATE)) << "silence at the tail";
        const auto& s = audio->samples;
        for (std::size_t i = 0; i < fade; ++i) {
            // Sample i may reach i/fade of the ceiling, plus one 16-bit step for rounding, so the
            // very first and last samples may be off zero by that step alone.
            double ramp = PEAK_CEILING * double(i) / double(fade) + 1.0 / 32768;
            // ASSERT ends the test at the first sample over the ramp instead of reporting
            // hundreds.
            ASSERT_LE(std::abs(s[i]), ramp) << "fade-in at " << i;
            ASSERT_LE(std::abs(s[s.size() - 1 - i]), ramp) << "fade-out at " << i;
        }
        lowest = std::min(lowest, row.lufs);
        highest = std::max(highest, row.lufs);
    }
    // Tighter than the check on each row: noises at 0.5 above and 0.5 below the target would both
    // pass there, yet lie 1.0 apart.
    EXPECT_LE(highest - lowest, 0.5);
    EXPECT_NEAR((highest + lowest) / 2, TARGET_LUFS, 1.0);
    EXPECT_TRUE(fs::exists(dir.path() + "/README.txt"));
    // The build's working folder must be gone once the pack is finished.
    EXPECT_FALSE(fs::exists(dir.path() + "/.work"));

    // Same input, same bytes.
    TempDir again;
    auto o2 = options(again.path(), only, nullptr);
    o2.synthOnly = true;
    // One thread here against two before: neither the number of threads nor the output folder may
    // influence the bytes.
    o2.threads = 1;
    ASSERT_TRUE(buildPack(o2).ok);
    for (const std::string& symbol : only)
        EXPECT_EQ(tp::testing::fileBytes(dir.path() + "/" + symbol + ".wav"),
                  tp::testing::fileBytes(again.path() + "/" + symbol + ".wav"))
            << symbol;
    // Equal bytes also require the rows in the same order, whichever thread finished first.
    EXPECT_EQ(tp::testing::fileBytes(dir.path() + "/manifest.tsv"),
              tp::testing::fileBytes(again.path() + "/manifest.tsv"));
}

// With nothing but the tool, the pack is still complete: every symbol, names short enough
// to repeat in their windows, all noises equally loud.
TEST(SoundPack, SynthesisAloneGivesACompletePack) {
    TempDir out;
    // The empty list selects every symbol.
    auto o = options(out.path(), {}, nullptr);
    o.synthOnly = true;
    PackResult result = buildPack(o);
    ASSERT_TRUE(result.ok) << (result.problems.empty() ? "" : result.problems.front());
    EXPECT_TRUE(missingSymbols(out.path()).empty());

    auto rows = readManifest(out.path());
    // Together with at() below, this shows one row for each symbol and none besides.
    EXPECT_EQ(rows.size(), allSymbols().size());
    double lowest = 1e9, highest = -1e9;
    for (const SymbolInfo& s : allSymbols()) {
        const Row& row = rows.at(s.symbol);
        EXPECT_LE(row.peakDb, -1.0) << s.symbol;
        if (s.kind == SymbolKind::AnimalNoise) {
            EXPECT_EQ(row.samples, std::size_t(s.millis) * PACK_RATE / 1000) << s.symbol;
            lowest = std::min(lowest, row.lufs);
            highest = std::max(highest, row.lufs);
        }
        if (s.kind == SymbolKind::AnimalNameLong || s.kind == SymbolKind::AnimalNameShort) {
            // One utterance at the start of a fixed-length recording, then a pause.
            const bool isLong = s.kind == SymbolKind::AnimalNameLong;
            // At 44100 Hz these are 1.2 s for a long name and 0.7 s for a short one.
            EXPECT_EQ(row.samples, std::size_t(isLong ? 52920 : 30870)) << s.symbol;
            auto audio = readAudio(out.path() + "/" + row.file);
            ASSERT_TRUE(audio) << s.symbol;
            Span speech = audibleSpan(audio->samples);
            EXPECT_LE(speech.begin, std::size_t(0.010 * PACK_RATE)) << s.symbol;
            // A long name has to fall silent by 1.01 s of its 1.2 s and a short one by 0.57 s of
            // its 0.7 s, which leaves a pause of at least 0.19 s or 0.13 s before it repeats.
            EXPECT_LE(speech.end, std::size_t(((isLong ? 1.0 : 0.56) + 0.01) * PACK_RATE)) << s.symbol;
        }
    }
    // Over the whole catalogue the noises may lie 1.0 apart, twice what the quick build's
    // selection is allowed.
    EXPECT_LE(highest - lowest, 1.0);
    // The cheered letters are letters, not the animals' names said again.
    for (const char* letter : {"SndB", "SndE", "SndD"}) {
        for (const SymbolInfo& s : allSymbols()) {
            if (s.kind != SymbolKind::AnimalNameLong && s.kind != SymbolKind::AnimalNameShort) continue;
            // Compares whole files, so it catches a letter that was given the very clip of a name.
            EXPECT_NE(tp::testing::fileBytes(out.path() + "/" + letter + ".wav"),
                      tp::testing::fileBytes(out.path() + "/" + s.symbol + ".wav"))
                << letter << " sounds like " << s.symbol;
        }
    }
}

// synthOnly stays off here: the build looks for recordings, finds none, and has to succeed by
// falling back to synthesis while telling the user why.
TEST(SoundPack, WithoutTheMediaPackagesSynthesisesAndSaysSo) {
    TempDir media, out;  // an empty system: no package installed
    std::vector<std::string> log;
    auto o = options(out.path(), {"animalSound6_2s", "animalVoice6_long", "SndTap1"}, &log);
    // Packages are looked for under this folder, so those installed on the machine running the
    // test do not change the outcome.
    o.mediaRoot = media.path();
    PackResult result = buildPack(o);
    ASSERT_TRUE(result.ok);
    EXPECT_TRUE(logHas(log, "tuxpaint-stamps-default is not installed"));
    EXPECT_TRUE(logHas(log, "scratch is not installed"));
    EXPECT_TRUE(logHas(log, "speech is synthesised"));
    auto rows = readManifest(out.path());
    for (const auto& [symbol, row] : rows) EXPECT_EQ(row.source, "synthesised") << symbol;
    EXPECT_EQ(rows.size(), 3u);
    // The folder holds three sounds, and all the others count as missing.
    EXPECT_TRUE(missingSymbols(out.path()).size() == allSymbols().size() - 3);
}

// Follows one animal from its candidate recordings to the finished pack: rejected takes must be
// logged, the chosen one named as source, and only its package credited.
TEST(SoundPack, SkipsSilentAndClippedRecordingsAndShipsTheLicences) {
    TempDir media, out;
    const std::string scratch = media.path() + "/usr/share/scratch/Media/Sounds/Animal/";
    const std::string stamps = media.path() + "/usr/share/tuxpaint/stamps/";
    // The meowing cat's candidates, best first: a silent placeholder, a clipped take, a good one.
    writeRecording(scratch + "Meow.wav", std::vector<float>(11025, 0.0f), 11025, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    auto hot = meow(22050, 0.8, 3.0);
    // Cutting the threefold level at full scale leaves the flat tops that mark a clipped
    // recording.
    for (float& v : hot) v = std::clamp(v, -1.0f, 1.0f);
    writeRecording(scratch + "Kitten.wav", hot, 22050, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    writeRecording(stamps + "seasonal/halloween/blackcat.ogg", meow(44100, 1.2, 0.7), 44100,
                   SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    fs::create_directories(media.path() + "/usr/share/doc/tuxpaint-stamps-default");
    std::ofstream(media.path() + "/usr/share/doc/tuxpaint-stamps-default/copyright")
        << "License: GPL-2\n see \"/usr/share/common-licenses/GPL-2\".\n";
    fs::create_directories(media.path() + "/usr/share/common-licenses");
    std::ofstream(media.path() + "/usr/share/common-licenses/GPL-2") << "GNU GENERAL PUBLIC LICENSE\n";

    // Pictures: a cut-out one is copied under the animal's code, one without transparency is not.
    auto png = [&](const std::string& path, cairo_format_t format) {
        fs::create_directories(fs::path(path).parent_path());
        // A new image surface starts out zeroed, so the ARGB32 picture is fully transparent, while
        // RGB24 is written as a PNG without an alpha channel.
        cairo_surface_t* surface = cairo_image_surface_create(format, 8, 8);
        ASSERT_EQ(cairo_surface_write_to_png(surface, path.c_str()), CAIRO_STATUS_SUCCESS);
        cairo_surface_destroy(surface);
    };
    // The bee belongs to animal code 0 and the cow to code 6, the numbers looked for in the pack's
    // pictures folder below.
    png(stamps + "animals/insects/bee.png", CAIRO_FORMAT_ARGB32);
    png(stamps + "animals/mammals/bovines/cow.png", CAIRO_FORMAT_RGB24);

    std::vector<std::string> log;
    // Two bands from one recording of 1.2 s: the 3-second one needs more than the recording holds,
    // the half-second one less.
    auto o = options(out.path(), {"animalSound2_3s", "animalSound2_05s"}, &log);
    o.mediaRoot = media.path();
    PackResult result = buildPack(o);
    ASSERT_TRUE(result.ok) << (result.problems.empty() ? "" : result.problems.front());
    // The log has to give the reason next to the file name, so each take is shown to be refused
    // for its own fault.
    EXPECT_TRUE(logHas(log, "Meow.wav (silent"));
    EXPECT_TRUE(logHas(log, "Kitten.wav (clipped"));

    auto rows = readManifest(out.path());
    // The source is the package and the path as on an installed system, without the temporary
    // media root in front.
    const std::string chosen = "tuxpaint-stamps-default:/usr/share/tuxpaint/stamps/seasonal/halloween/blackcat.ogg";
    EXPECT_EQ(rows.at("animalSound2_3s").source, chosen);
    EXPECT_EQ(rows.at("animalSound2_05s").source, chosen);
    EXPECT_EQ(rows.at("animalSound2_3s").samples, 3u * PACK_RATE);
    EXPECT_EQ(rows.at("animalSound2_05s").samples, std::size_t(PACK_RATE / 2));
    // Lengthened or shortened, the same call has to come out about equally loud.
    EXPECT_NEAR(rows.at("animalSound2_3s").lufs, rows.at("animalSound2_05s").lufs, 1.0);

    // The scratch folder held recordings too, but none was used, so it must not be listed.
    EXPECT_EQ(result.packagesUsed, std::vector<std::string>{"tuxpaint-stamps-default"});
    EXPECT_NE(tp::testing::fileBytes(out.path() + "/licences/tuxpaint-stamps-default.copyright").find("GPL-2"),
              std::string::npos);
    EXPECT_EQ(tp::testing::fileBytes(out.path() + "/licences/common-licenses-GPL-2"), "GNU GENERAL PUBLIC LICENSE\n");
    EXPECT_NE(tp::testing::fileBytes(out.path() + "/README.txt").find("tuxpaint-stamps-default"), std::string::npos);

    // The picture is copied byte for byte, not encoded anew.
    EXPECT_EQ(tp::testing::fileBytes(out.path() + "/pictures/animal0.png"),
              tp::testing::fileBytes(stamps + "animals/insects/bee.png"));
    EXPECT_FALSE(fs::exists(out.path() + "/pictures/animal6.png"));
    // A row starts with the animal's code and the picture's path relative to the pack; the rest is
    // left open.
    EXPECT_NE(tp::testing::fileBytes(out.path() + "/pictures/pictures.tsv").find("0\tpictures/animal0.png\t"),
              std::string::npos);
}

// An unknown symbol makes the result fail but does not stop the build: SndPop is still made and is
// the manifest's only row.
TEST(SoundPack, RefusesUnknownSymbolsAndReportsThem) {
    TempDir out;
    auto o = options(out.path(), {"SndPop", "SndNoSuchThing"}, nullptr);
    o.synthOnly = true;
    PackResult result = buildPack(o);
    EXPECT_FALSE(result.ok);
    // ASSERT, because the next line reads the first problem.
    ASSERT_EQ(result.problems.size(), 1u);
    EXPECT_NE(result.problems[0].find("SndNoSuchThing"), std::string::npos);
    EXPECT_EQ(readManifest(out.path()).size(), 1u);
}
