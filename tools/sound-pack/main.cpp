// sound-pack: builds the game's sound pack, or lists what a pack folder is missing.
//
//   sound-pack [--out DIR] [--synth] [--only SYM,SYM...] [--quick] [--threads N]
//   sound-pack [--out DIR] --check    lists the sounds missing from the pack folder
//   sound-pack --survey              measures every recording the pack may use
//
// DIR defaults to the game's sounds folder (--sounds-dir / TOWERPALS_SOUNDS_DIR).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/core/CommandLine.h"
#include "runtime/core/Settings.h"
#include "sound-pack/Catalogue.h"
#include "sound-pack/Pack.h"
#include "sound-pack/Sources.h"

namespace {

// A few symbols of every kind: enough to see the whole road of the pipeline in seconds.
const char* const QUICK_SYMBOLS =
    "animalSound0_5s,animalSound0_4s,animalSound0_3s,animalSound0_2s,animalSound0_1s,animalSound0_05s,"
    "animalSound6_2s,animalSound9_2s,animalSound13_2s,animalSound27_05s,animalVoice6_long,animalVoice0_short,"
    "SndTapWhichSide,SndPop,SndTap1";

// Cuts the list at commas and drops empty items, so "SndPop,,SndTap1" gives two symbols and an
// empty string gives an empty vector, which main treats as no selection made. Spaces are kept as
// part of a symbol.
std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> out;
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty()) out.push_back(item);
    return out;
}

// Prints one row per candidate recording of each animal code, usable or not, with the reason from
// its check. It writes no sounds, and the result is 0 even when every recording is skipped.
int survey(const std::string& root) {
    for (int code = 0; code < soundpack::ANIMAL_COUNT; ++code) {
        auto candidates = soundpack::noiseCandidates(code);
        // An animal without candidates gets this single row, as the loop below then has nothing to
        // run over.
        if (candidates.empty()) std::printf("%2d  (no recording: synthesised)\n", code);
        for (const auto& r : candidates) {
            auto c = soundpack::checkRecording(root, r);
            // `clipped` is a fraction, so it is multiplied by 100 for the percent column: 0.0005
            // prints as 0.050%.
            std::printf("%2d  %-8s %-68s %5.2f s  peak %6.1f  rms %6.1f  clipped %.3f%%  %s\n", code,
                        c.usable ? "usable" : "skip", r.source().c_str(), c.seconds, c.peakDb, c.rmsDb, c.clipped * 100,
                        c.reason.c_str());
        }
    }
    return 0;
}

}  // namespace

// Parses the options, then takes one of three roads: survey first, then check, then build. With
// several mode flags the earlier road wins, so --survey together with --check only surveys.
int main(int argc, char** argv) {
    soundpack::PackOptions options;
    // Set before the options are declared, because the help text of --texts quotes it and it stays
    // in force when that option is not given.
    options.textsFile = TP_SOUNDPACK_TEXTS;
    bool quick = false, doSurvey = false, check = false;
    std::string only;
    // Settings gets a made-up command line holding just a program name, so this tool's own options
    // never reach its parser.
    const char* defaultArgs[] = {"sound-pack"};
    const std::string defaultOut = rt::Settings::load(1, defaultArgs).soundsDir;

    rt::CommandLine line("sound-pack", "Builds the game's sound pack, or lists what a pack folder is missing.");
    CLI::App& app = line.app();
    app.add_option(
           "--out", options.outDir,
           "The pack folder. Default: the game's sounds folder (--sounds-dir, TOWERPALS_SOUNDS_DIR), now " + defaultOut)
        ->type_name("DIR");
    app.add_flag("--synth", options.synthOnly, "Synthesise every sound; read no package");
    app.add_option("--only", only, "Build only these symbols. Default: all")->type_name("SYM,SYM...");
    app.add_flag("--quick", quick, "A few synthesised sounds of every kind, in seconds");
    app.add_flag("--check", check, "List the sounds missing from the pack folder; exit 1 when any is");
    app.add_flag("--survey", doSurvey, "Measure every recording the pack may use");
    app.add_option("--media-root", options.mediaRoot, "Prefix of every package file read. Default: none")
        ->type_name("DIR");
    app.add_option("--texts", options.textsFile, "The spoken lines. Default: " + options.textsFile)->type_name("FILE");
    app.add_option("--threads", options.threads, "Worker threads; 0 chooses from the machine. Default: 0")
        ->type_name("N");
    // The variables bound above hold the user's values only after this call. A returned status
    // ends the program here with that exit code.
    if (auto status = line.parse(argc, argv, std::cout, std::cerr)) return *status;
    options.only = split(only);
    // Comes before the output folder is settled, since a survey needs only the media root.
    if (doSurvey) return survey(options.mediaRoot);
    if (quick) {
        options.synthOnly = true;
        // An explicit --only list wins over the quick set, but its sounds are still synthesised.
        if (options.only.empty()) options.only = split(QUICK_SYMBOLS);
    }
    if (options.outDir.empty()) options.outDir = defaultOut;
    if (check) {
        auto missing = soundpack::missingSymbols(options.outDir);
        for (const auto& sym : missing) std::cout << "missing: " << sym << "\n";
        // The number present is the full symbol count less the missing ones: 3 missing out of 100
        // would print "97 of 100".
        std::cout << options.outDir << ": " << soundpack::allSymbols().size() - missing.size() << " of "
                  << soundpack::allSymbols().size() << " sounds present\n";
        return missing.empty() ? 0 : 1;
    }
    // Flushes after each message so that progress shows at once, even through a pipe.
    options.log = [](const std::string& text) { std::cout << text << "\n" << std::flush; };
    std::cout << "sound-pack: building into " << options.outDir << "\n";
    auto result = soundpack::buildPack(options);
    std::cout << "sound-pack: " << result.entries.size() << " sounds written, manifest " << options.outDir
              << "/manifest.tsv\n";
    // How evenly loud each kind of sound came out, on the broadcast meter.
    auto spread = [&](const std::string& label, auto pick) {
        // The limits start far outside real levels, so the first matching sound replaces all
        // three. Starting the peak at 0 would hide negative peaks such as -1.5 dBTP.
        double lo = 1e9, hi = -1e9, peakHi = -1e9;
        int n = 0;
        for (const auto& e : result.entries) {
            auto info = soundpack::findSymbol(e.symbol);
            // Tests the lookup before using it; an entry with an unknown symbol is left out of the
            // figures.
            if (!info || !pick(*info)) continue;
            lo = std::min(lo, e.lufs);
            hi = std::max(hi, e.lufs);
            peakHi = std::max(peakHi, e.truePeakDb);
            ++n;
        }
        // A build limited by --only may hold no sound of a kind; without this test the starting
        // limits would be printed as levels.
        if (n > 0)
            std::printf("sound-pack: %s: %d sounds, %.2f to %.2f LUFS (spread %.2f LU), true peaks up to %.2f dBTP\n",
                        label.c_str(), n, lo, hi, hi - lo, peakHi);
    };
    using soundpack::SymbolKind;
    spread("animal noises", [](const soundpack::SymbolInfo& i) { return i.kind == SymbolKind::AnimalNoise; });
    // Long and short names are measured as one group, so the spread also shows any difference
    // between the two.
    spread("spoken names", [](const soundpack::SymbolInfo& i) {
        return i.kind == SymbolKind::AnimalNameLong || i.kind == SymbolKind::AnimalNameShort;
    });
    spread("guide's lines", [](const soundpack::SymbolInfo& i) { return i.kind == SymbolKind::Speech; });
    spread("effects", [](const soundpack::SymbolInfo& i) { return i.kind == SymbolKind::Effect; });
    spread("headphone taps", [](const soundpack::SymbolInfo& i) { return i.kind == SymbolKind::HeadphoneTap; });
    for (const auto& p : result.problems) std::cerr << "sound-pack: " << p << "\n";
    // The exit code follows `ok` alone, not whether any problems were printed.
    return result.ok ? 0 : 1;
}
