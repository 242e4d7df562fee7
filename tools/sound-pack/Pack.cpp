/*
 * Builds the game's sound files into an output directory, with pictures, licence texts, a README
 * and a manifest beside them. Every sound goes through a choice with a fallback: an installed
 * recording or speech program where one is usable, otherwise the tool's own synthesis. The run
 * first settles options, texts and one source noise per animal on a single thread, then worker
 * threads make, write and measure the sounds. Licences, README and manifest come last, because
 * they depend on which packages the sounds turned out to use. Problems are gathered along the way,
 * and a single one makes the whole result not ok.
 */
#include "sound-pack/Pack.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "sound-pack/Audio.h"
#include "sound-pack/Catalogue.h"
#include "sound-pack/Dsp.h"
#include "sound-pack/Sources.h"
#include "sound-pack/Spawn.h"
#include "sound-pack/Synth.h"

namespace fs = std::filesystem;

namespace soundpack {

namespace {

// Goes into the manifest's source column, and the README explains this exact word.
constexpr const char* SYNTHESISED = "synthesised";
// Serves twice: with "voice_" before it as the Festival function that selects the voice, and as
// the directory whose presence shows that the voice is installed.
constexpr const char* FESTIVAL_VOICE = "cmu_us_slt_arctic_hts";
// A spoken name is one recording of a fixed length, the speech at its start and a pause after,
// so that repeats in a band come evenly paced: 4 long ones in 5 s, 3 in 4 s, 2 in 3 s.
struct NameShape {
    // Speech is cut in speak() to leave at least 0.1 s of silence, so speechMax should stay at or
    // below recording - 0.1, or names within their limit would lose their ends.
    double recording;  // seconds
    double speechMax;  // seconds of speech at most: the rest is the pause before a repeat
    double speechMin;  // a short word is said slower until it takes this long
    double rate;       // speaking rate; under 1 slower, as one speaks to a young child
};
// Values follow the field order: recording, speechMax, speechMin, rate. A long name leaves at
// least 0.2 s of pause (1.2 - 1.0), a short one 0.14 s (0.7 - 0.56).
constexpr NameShape LONG_NAME{1.2, 1.0, 0.5, 0.8};
constexpr NameShape SHORT_NAME{0.7, 0.56, 0.35, 0.95};
// Floor for the slowing of short names; reaching it also ends the retries.
constexpr double SLOWEST_RATE = 0.5;
// Letters have no NameShape, so their rate comes from here and they are neither slowed, sped up
// nor padded.
constexpr double LETTER_RATE = 0.9;
// Letters are cheered, a little higher than the names, so "B!" is never the bee's name again.
constexpr const char* LETTER_PITCH_CENTS = "250";
// Short enough to leave the first consonant audible, long enough to avoid a click at the start.
constexpr double SPEECH_FADE = 0.005;
// Applies to recorded effects only, and before a pop is doubled, so the doubled one may last up to
// 0.62 s.
constexpr double MAX_EFFECT_SECONDS = 0.5;

// Indexed by animal code, so the order must follow the codes and a null entry must hold the place
// of an animal without a picture. Paths are relative to the Tux Paint stamps directory.
const char* const PICTURES[ANIMAL_COUNT] = {
    "animals/insects/bee.png",
    nullptr,  // bobcat
    "seasonal/halloween/blackcat.png",
    nullptr,  // purring cat
    "animals/birds/hen.png",
    "animals/mammals/apes/chimp.png",
    "animals/mammals/bovines/cow.png",
    "animals/insects/grasshopper.png",
    "animals/birds/crow.png",
    "animals/mammals/dogs/dog.png",
    "animals/mammals/equines/donkey.png",
    "animals/mammals/elephant.png",
    "animals/amphibians/frog.png",
    nullptr,  // galloping horse
    "animals/birds/owl.png",
    "animals/mammals/pig.png",
    nullptr,
    /* rattlesnake */ "animals/birds/seagull.png",
    "animals/mammals/aquatic/sea_lion.png",
    nullptr,  // wolf
    "animals/mammals/cats/tiger.png",
    "animals/birds/blackbird.png",
    "animals/birds/duck.png",
    nullptr,  // hawk
    "animals/mammals/equines/horse.png",
    "animals/mammals/bovines/sheep.png",
    "animals/birds/rooster.png",
    "animals/birds/gander.png",
};

// The format must hold exactly one conversion for a double; the result is cut at 63 characters.
std::string format(const char* fmt, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

// Whether a file is a PNG whose pixels carry transparency.
bool pngWithAlpha(const std::string& path) {
    // A missing file reads as empty data and so gives false, which makes the caller skip that
    // picture without reporting a problem.
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 33 bytes are the 8-byte signature plus the whole IHDR chunk (4 length, 4 type, 13 data, 4
    // checksum), so the read at offset 25 below stays inside the data.
    if (data.size() < 33 || data.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return false;
    // The colour type follows the signature (8), chunk length and type (8), width and height (8)
    // and bit depth (1). Types 4 and 6 have an alpha channel; other types carry transparency in a
    // tRNS chunk.
    unsigned char colourType = static_cast<unsigned char>(data[25]);
    return colourType == 4 || colourType == 6 || data.find("tRNS") != std::string::npos;
}

// What speech tools are at hand, set once in run() before the workers start. Both stay false for a
// synth-only pack. Without sox, letters keep their normal pitch and long names are not sped up but
// cut.
struct Media {
    bool speech = false;
    bool sox = false;
};

// Holds the state of one build. The texts, tools and source noises are filled before the worker
// threads start and only read by them; the problems and packages do change while they run, and go
// through the mutex. The options are kept by reference, so they must outlive the builder.
class Builder {
public:
    explicit Builder(const PackOptions& o) : _o(o) {}

    PackResult run();

private:
    // The callback runs under the lock, so lines from different workers arrive one at a time and
    // the callback need not be thread-safe itself.
    void log(const std::string& line) {
        std::lock_guard<std::mutex> lock(_logMutex);
        if (_o.log) _o.log(line);
    }
    void problem(const std::string& line) {
        std::lock_guard<std::mutex> lock(_logMutex);
        _result.problems.push_back(line);
        // Calls the callback directly rather than log(), which would lock the same non-recursive
        // mutex again and hang.
        if (_o.log) _o.log("problem: " + line);
    }
    // Every package whose material ends up in the pack must be named here before copyLicences()
    // and writeReadme() run, or its licence will be left out.
    void use(const std::string& package) {
        std::lock_guard<std::mutex> lock(_logMutex);
        _packages.insert(package);
    }

    // A sound on its way to a file, with the text for the manifest's source column. Empty samples
    // mean that nothing was made.
    struct Made {
        std::vector<float> samples;
        std::string source;
    };

    void chooseNoiseSources(const std::set<int>& codes);
    std::optional<Made> make(const SymbolInfo& s, const std::string& work);
    std::optional<Made> speak(const SymbolInfo& s, const std::string& work);
    std::optional<Made> effect(const SymbolInfo& s);
    void copyPictures();
    void copyLicences();
    void writeReadme();

    const PackOptions& _o;
    PackResult _result;
    Media _media;
    std::map<std::string, std::string> _texts;
    std::map<int, Made> _noises;  // trimmed source noise per animal
    // A set, so a package used by many sounds is listed once and the order is the same whatever
    // thread came first.
    std::set<std::string> _packages;
    std::mutex _logMutex;
};

// Picks one source per animal, so that all lengths of its noise come from the same recording.
// Candidates are tried in the order given and the first usable one wins; if none is, the noise is
// synthesised. Runs before the workers start, so it fills _noises without a lock.
void Builder::chooseNoiseSources(const std::set<int>& codes) {
    for (int code : codes) {
        Made chosen;
        if (!_o.synthOnly) {
            for (const Recording& r : noiseCandidates(code)) {
                RecordingCheck check = checkRecording(_o.mediaRoot, r);
                std::string stats = format("%.2f s", check.seconds) + format(", peak %.1f dBFS", check.peakDb) +
                                    format(", rms %.1f dBFS", check.rmsDb) +
                                    format(", clipped %.3f%%", check.clipped * 100);
                if (!check.usable) {
                    // The measurements are added only when the reason has no colon in it.
                    log("animal " + std::to_string(code) + ": skipped " + r.path + " (" + check.reason +
                        (check.reason.find(':') == std::string::npos ? "; " + stats : "") + ")");
                    continue;
                }
                log("animal " + std::to_string(code) + ": " + r.source() + " (" + stats + ")");
                chosen.samples = std::move(check.audio.samples);
                removeDc(chosen.samples, PACK_RATE);
                chosen.source = r.source();
                use(r.package);
                break;
            }
        }
        // Reached when only synthesis is wanted, when no candidate was usable, or when the chosen
        // one came out empty; the source is overwritten to match.
        if (chosen.samples.empty()) {
            chosen.samples = synthAnimal(code);
            removeDc(chosen.samples, PACK_RATE);
            chosen.samples = trimSilence(chosen.samples, PACK_RATE);
            chosen.source = SYNTHESISED;
            log("animal " + std::to_string(code) + ": synthesised");
        }
        _noises[code] = std::move(chosen);
    }
}

namespace {

bool isLetter(const std::string& symbol) {
    // True for "SndB", false for longer symbols such as "SndPopPop".
    return symbol.size() == 4 && symbol.compare(0, 3, "Snd") == 0 &&
           std::isupper(static_cast<unsigned char>(symbol[3]));
}

}  // namespace

// Speaks a text with Festival, adjusts its pace and pitch, and falls back to synthBabble() when
// speech is unavailable or fails. Animal names are then set into a recording of fixed length;
// letters and other speech keep their own length. Several workers run this at once, so each
// temporary file has the symbol in its name.
std::optional<Builder::Made> Builder::speak(const SymbolInfo& s, const std::string& work) {
    auto text = _texts.find(s.symbol);
    if (text == _texts.end()) {
        problem(s.symbol + ": no text in " + _o.textsFile);
        return std::nullopt;
    }
    const NameShape* shape = s.kind == SymbolKind::AnimalNameLong    ? &LONG_NAME
                             : s.kind == SymbolKind::AnimalNameShort ? &SHORT_NAME
                                                                     : nullptr;
    const bool letter = isLetter(s.symbol);
    // 0 means no limit and switches off the speeding up below.
    const double maxSeconds = shape ? shape->speechMax : 0.0;
    double rate = shape ? shape->rate : letter ? LETTER_RATE : 1.0;
    Made made;
    if (_media.speech) {
        std::string txt = work + "/" + s.symbol + ".txt", wav = work + "/" + s.symbol + ".speech.wav";
        std::ofstream(txt) << text->second << "\n";
        std::string error;
        const std::string voice = std::string("(voice_") + FESTIVAL_VOICE + ")";
        auto say = [&](double speakingRate) -> std::optional<Audio> {
            // The rate is appended to the engine settings in force at that point, so the voice has
            // to be evaluated before it.
            const std::string speed = "(set! hts_engine_params (append hts_engine_params (list (list \"-r\" " +
                                      format("%.2f", speakingRate) + "))))";
            if (!runProgram({"text2wave", "-eval", voice, "-eval", speed, txt, "-o", wav}, &error)) return std::nullopt;
            auto heard = readAudio(wav, &error);
            if (!heard) return std::nullopt;
            Audio a = resample(*heard, PACK_RATE);
            removeDc(a.samples, PACK_RATE);
            // Trimmed closely so that seconds() measures the speech itself; the length checks
            // below rely on that.
            a.samples = trimSilence(a.samples, PACK_RATE, 0.002);
            return a;
        };
        std::optional<Audio> audio = say(rate);
        // One syllable at the usual pace is over before a five-year-old has caught it.
        for (int round = 0; audio && shape && round < 2 && audio->seconds() < shape->speechMin && rate > SLOWEST_RATE;
             ++round) {
            // Scales the rate by how far the word falls short: 0.4 s spoken at 0.8 with a minimum
            // of 0.5 s gives 0.8 * 0.4 / 0.5 = 0.64. At 0.3 s the result would be 0.48, so 0.5 is
            // used and the loop ends.
            rate = std::max(SLOWEST_RATE, rate * audio->seconds() / shape->speechMin);
            // If the slower attempt fails, the earlier, shorter speech is kept.
            if (auto slower = say(rate)) audio = slower;
        }
        if (audio) {
            Audio a = std::move(*audio);
            std::string tools = "festival,festvox-us-slt-hts";
            // Replaces `a` with its processed version. Without sox, or when sox or the reading
            // back fails, `a` stays as it was, so these effects are improvements the speech can do
            // without.
            auto throughSox = [&](const std::string& name, std::vector<std::string> effect) {
                if (!_media.sox) return;
                std::string in = work + "/" + s.symbol + "." + name + ".in.wav",
                            out = work + "/" + s.symbol + "." + name + ".wav";
                writeWav(in, a);
                // -R: sox's own random numbers fixed, float out: no dither, so the same bytes every run.
                std::vector<std::string> args = {"sox", "-R", in, "-e", "floating-point", "-b", "32", out};
                args.insert(args.end(), effect.begin(), effect.end());
                if (!runProgram(args, &error)) return;
                if (auto t = readAudio(out, &error)) {
                    a = resample(*t, PACK_RATE);
                    a.samples = trimSilence(a.samples, PACK_RATE, 0.002);
                    use("sox");
                    // The tempo effect may run up to three times, but sox is named once in the
                    // source.
                    if (tools.find(",sox") == std::string::npos) tools += ",sox";
                }
            };
            if (letter) throughSox("pitch", {"pitch", LETTER_PITCH_CENTS});
            // A name too long for its pause is spoken faster, same pitch, until it fits.
            for (int round = 0; round < 3 && maxSeconds > 0 && a.seconds() > maxSeconds; ++round)
                throughSox("tempo", {"tempo", "-s", format("%.3f", a.seconds() / (maxSeconds * 0.97))});
            if (maxSeconds > 0 && a.seconds() > maxSeconds)
                log(s.symbol + ": " + format("%.2f s", a.seconds()) + " is longer than " +
                    format("%.2f s", maxSeconds));
            made.samples = std::move(a.samples);
            made.source = tools + ":texts.tsv";
            use("festival");
            use("festvox-us-slt-hts");
        } else {
            log(s.symbol + ": speech synthesis failed (" + error + "), synthesised instead");
        }
    }
    // Both ways of having no speech meet here: no Festival, or a failed synthesis. The source then
    // says so in the manifest.
    if (made.samples.empty()) {
        made.samples = synthBabble(text->second, maxSeconds, letter);
        removeDc(made.samples, PACK_RATE);
        made.samples = trimSilence(made.samples, PACK_RATE, 0.002);
        made.source = SYNTHESISED;
    }
    if (shape) {
        const std::size_t length = std::size_t(std::lround(shape->recording * PACK_RATE));
        // Leaves at least 0.1 s of silence for the pause. At 44100 Hz a long name has 52920
        // samples, of which speech may fill 48510 (1.1 s); anything beyond is cut and faded over
        // 50 ms so that it does not stop dead.
        if (made.samples.size() > length - std::size_t(0.1 * PACK_RATE)) {
            made.samples.resize(length - std::size_t(0.1 * PACK_RATE));
            applyFades(made.samples, PACK_RATE, 0.05);
        }
        // Pads with silence to the exact length, which keeps repeats evenly spaced.
        made.samples.resize(length, 0.0f);
    }
    // The added pause does not pull the level up, since the loudness measure is gated and leaves
    // silence out.
    matchLoudness(made.samples, PACK_RATE, TARGET_LUFS, SPEECH_FADE);
    return made;
}

// Takes the first usable recording for the symbol, or else synthesises the effect. Unlike an
// unusable animal noise, a rejected candidate is passed over without a log line.
std::optional<Builder::Made> Builder::effect(const SymbolInfo& s) {
    Made made;
    if (!_o.synthOnly) {
        for (const Recording& r : effectCandidates(s.symbol)) {
            RecordingCheck check = checkRecording(_o.mediaRoot, r, 0.01);
            if (!check.usable) continue;
            made.samples = std::move(check.audio.samples);
            removeDc(made.samples, PACK_RATE);
            // A tap is short: a long ringing tail would blur which ear it came from.
            const std::size_t longest = std::size_t(MAX_EFFECT_SECONDS * PACK_RATE);
            if (made.samples.size() > longest) {
                made.samples.resize(longest);
                const std::size_t tail = std::size_t(0.06 * PACK_RATE);
                // Fades backwards from the end: i = 0 silences the last sample, and the gain rises
                // to almost 1 at 60 ms before it.
                for (std::size_t i = 0; i < tail; ++i) made.samples[longest - 1 - i] *= float(double(i) / tail);
            }
            if (s.symbol == "SndPopPop") {  // the same pop twice
                // The second pop starts 0.12 s after the first, 5292 samples at 44100 Hz. Samples
                // are added, not copied, because a pop longer than that overlaps its repeat;
                // matchLoudness() below then settles the level.
                const std::size_t second = std::size_t(0.12 * PACK_RATE), n = made.samples.size();
                std::vector<float> twice(second + n, 0.0f);
                for (std::size_t i = 0; i < n; ++i) {
                    twice[i] += made.samples[i];
                    twice[second + i] += made.samples[i];
                }
                made.samples = std::move(twice);
            }
            made.source = r.package + ":" + r.path;
            use(r.package);
            break;
        }
    }
    if (made.samples.empty()) {
        made.samples = synthEffect(s.symbol);
        removeDc(made.samples, PACK_RATE);
        made.samples = trimSilence(made.samples, PACK_RATE);
        made.source = SYNTHESISED;
    }
    // The headphone check's taps are heard alone and must be plain; the rest sit under speech.
    matchLoudness(made.samples, PACK_RATE, s.kind == SymbolKind::HeadphoneTap ? TARGET_LUFS : EFFECT_LUFS, 0.002);
    return made;
}

// Called by several workers at once. Shared source noises are only read here; each call cuts its
// own copy.
std::optional<Builder::Made> Builder::make(const SymbolInfo& s, const std::string& work) {
    switch (s.kind) {
        case SymbolKind::AnimalNoise: {
            // at() throws if the code is missing, so run() must collect the codes from the same
            // list of symbols that the workers go through.
            const Made& source = _noises.at(s.code);
            Made made;
            made.source = source.source;
            // Multiplies before dividing to keep whole-number precision: 2500 ms at 44100 Hz gives
            // 110250 samples.
            made.samples = fitLength(source.samples, std::size_t(s.millis) * PACK_RATE / 1000, PACK_RATE);
            // Levelled after fitting, because cutting and repeating change the loudness; the fades
            // belong to the final edges.
            matchLoudness(made.samples, PACK_RATE, TARGET_LUFS, FADE_SECONDS);
            return made;
        }
        case SymbolKind::AnimalNameLong:
        case SymbolKind::AnimalNameShort:
        case SymbolKind::Speech: return speak(s, work);
        case SymbolKind::Effect:
        case SymbolKind::HeadphoneTap: return effect(s);
    }
    return std::nullopt;
}

// Copies the pictures that exist and have transparency, and lists them in pictures.tsv. Animals
// without one are left out quietly; only a failed copy counts as a problem. The list is written
// even if it holds nothing but its header.
void Builder::copyPictures() {
    std::error_code ec;
    fs::create_directories(_o.outDir + "/pictures", ec);
    std::ostringstream list;
    list << "code\tfile\tsource\n";
    int copied = 0;
    for (int code = 0; code < ANIMAL_COUNT; ++code) {
        if (!PICTURES[code]) continue;
        std::string from = _o.mediaRoot + "/usr/share/tuxpaint/stamps/" + PICTURES[code];
        if (!pngWithAlpha(from)) continue;
        std::string file = "pictures/animal" + std::to_string(code) + ".png";
        fs::copy_file(from, _o.outDir + "/" + file, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            problem(file + ": " + ec.message());
            continue;
        }
        list << code << "\t" << file << "\ttuxpaint-stamps-default:/usr/share/tuxpaint/stamps/" << PICTURES[code]
             << "\n";
        ++copied;
    }
    std::ofstream(_o.outDir + "/pictures/pictures.tsv") << list.str();
    if (copied) use("tuxpaint-stamps-default");
    log("pictures: " + std::to_string(copied) + " copied");
}

void Builder::copyLicences() {
    std::error_code ec;
    fs::create_directories(_o.outDir + "/licences", ec);
    // The character class includes the full stop because licence names such as "GPL-2.0" contain
    // one; a full stop that ends a sentence is therefore caught too and stripped below.
    const std::regex common("/usr/share/common-licenses/([A-Za-z0-9.+_-]+)");
    std::set<std::string> commons;
    for (const std::string& package : _packages) {
        std::string from = copyrightFile(_o.mediaRoot, package);
        std::ifstream in(from);
        if (!in) {
            problem(package + ": no copyright file at " + from);
            continue;
        }
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(_o.outDir + "/licences/" + package + ".copyright") << text;
        for (std::sregex_iterator m(text.begin(), text.end(), common), end; m != end; ++m) {
            std::string name = (*m)[1].str();
            while (!name.empty() && (name.back() == '.' || name.back() == ',')) name.pop_back();
            commons.insert(name);
        }
    }
    for (const std::string& name : commons) {
        std::string from = _o.mediaRoot + "/usr/share/common-licenses/" + name;
        // Follows symbolic links, so a name that links to a versioned licence is copied as real
        // text. Names with no such file are skipped.
        if (!fs::is_regular_file(from, ec)) continue;
        fs::copy_file(from, _o.outDir + "/licences/common-licenses-" + name, fs::copy_options::overwrite_existing, ec);
    }
}

// Only the loudness target and the package list are filled in. The lengths, fades, sample rate and
// peak limit are plain text and must be edited by hand when the constants change.
void Builder::writeReadme() {
    std::ostringstream out;
    out << "Sound pack\n==========\n\n"
        << "Every sound of the game, one <Symbol>.wav each: mono, 44100 Hz, 16-bit, DC removed, animal\n"
        << "noises cut or repeated to exact lengths (ending on whole calls or a 50 ms fade) with 10 ms\n"
        << "fades, spoken names at the start of 1.2 s (long) or 0.7 s (short) recordings; noises and names\n"
        << "matched to " << format("%.0f", TARGET_LUFS) << " LUFS integrated loudness (ITU-R BS.1770-4, measured with\n"
        << "libebur128) with true peaks at or below -1 dBTP.\n\n"
        << "manifest.tsv names each sound's source: \"package:file\" for a recording from a Debian\n"
        << "package (\"package:bundle#entry\" for one inside a resource bundle),\n"
        << "\"festival,festvox-us-slt-hts:texts.tsv\" for speech synthesised from the texts\n"
        << "in the repository's tools/sound-pack/texts.tsv, \"synthesised\" for sounds made by the\n"
        << "tool's own code. pictures/ holds animal pictures from tuxpaint-stamps-default.\n"
        << "licences/ holds the copyright and licence texts of every package used:\n\n";
    for (const std::string& p : _packages) out << "  " << p << "\n";
    if (_packages.empty()) out << "  (none: everything here was synthesised)\n";
    std::ofstream(_o.outDir + "/README.txt") << out.str();
}

// Meant to be called once per builder, since results and packages build up in its fields. The
// order of the steps matters: tools and texts before any sound, source noises before the workers,
// and licences, README and manifest after them.
PackResult Builder::run() {
    std::error_code ec;
    fs::create_directories(_o.outDir, ec);
    if (ec) {
        problem(_o.outDir + ": " + ec.message());
        return _result;
    }
    // Scratch space for speech files, inside the output directory and removed at the end.
    const std::string work = _o.outDir + "/.work";
    fs::create_directories(work, ec);

    std::vector<std::string> textProblems;
    _texts = readTexts(_o.textsFile, &textProblems);
    for (const std::string& p : textProblems) problem(p);

    if (!_o.synthOnly) {
        const std::string voice = _o.mediaRoot + "/usr/share/festival/voices/us/" + FESTIVAL_VOICE;
        // Both the program and the voice are needed; with only one of them, all speech is
        // synthesised.
        _media.speech = onPath("text2wave") && fs::is_directory(voice, ec);
        _media.sox = onPath("sox");
        if (!_media.speech) log("festival with festvox-us-slt-hts is not installed: speech is synthesised");
        if (!fs::is_directory(_o.mediaRoot + "/usr/share/tuxpaint/stamps", ec))
            log("tuxpaint-stamps-default is not installed: its animals are synthesised");
        if (!fs::is_directory(_o.mediaRoot + "/usr/share/scratch/Media/Sounds", ec))
            log("scratch is not installed: its animals are synthesised");
    } else {
        log("no media packages used: every sound is synthesised");
    }

    std::vector<SymbolInfo> todo;
    // An empty `only` list means every sound. Names in it that match nothing are reported below
    // rather than ignored.
    for (const SymbolInfo& s : allSymbols())
        if (_o.only.empty() || std::find(_o.only.begin(), _o.only.end(), s.symbol) != _o.only.end()) todo.push_back(s);
    for (const std::string& name : _o.only)
        if (!findSymbol(name)) problem(name + ": not a sound of the game");

    // A set, because an animal's noise may be wanted in several lengths but its source is chosen
    // once.
    std::set<int> codes;
    for (const SymbolInfo& s : todo)
        if (s.kind == SymbolKind::AnimalNoise) codes.insert(s.code);
    chooseNoiseSources(codes);

    // One slot per symbol, sized before the threads start. Each worker writes only the slots it
    // has claimed, so no lock is needed, and the manifest keeps the order of the symbols whichever
    // sound finishes first.
    std::vector<std::optional<ManifestEntry>> entries(todo.size());
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        // The atomic counter hands each index to exactly one worker, so a slow sound does not hold
        // up the others. `continue` still moves on to the next index.
        for (std::size_t i = next++; i < todo.size(); i = next++) {
            const SymbolInfo& s = todo[i];
            auto made = make(s, work);
            if (!made || made->samples.empty()) {
                problem(s.symbol + ": nothing made");
                // The slot stays empty, so the sound is missing from the manifest and the pack is
                // not ok, but the others are still made.
                continue;
            }
            ManifestEntry e;
            e.symbol = s.symbol;
            e.file = s.symbol + ".wav";
            e.source = made->source;
            Audio audio{PACK_RATE, std::move(made->samples)};
            std::string error;
            if (!writeWav(_o.outDir + "/" + e.file, audio, &error)) {
                problem(error);
                continue;
            }
            // Measured on what was written, after rounding to 16 bits.
            auto written = readAudio(_o.outDir + "/" + e.file, &error);
            if (!written) {
                problem(error);
                continue;
            }
            e.samples = written->samples.size();
            e.lufs = loudness(written->samples, PACK_RATE);
            e.peakDb = toDb(peak(written->samples));
            e.truePeakDb = toDb(truePeak(written->samples, PACK_RATE));
            entries[i] = e;
        }
    };
    // hardware_concurrency() may return 0 when the count is unknown, hence the lower bound of 1.
    // The limit of 8 applies only to this automatic choice, not to a number given in the options.
    unsigned threads = _o.threads ? _o.threads : std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
    // From here on there is a single thread again, so the fields can be read without the lock.
    for (auto& t : pool) t.join();
    for (auto& e : entries)
        if (e) _result.entries.push_back(*e);

    // Comes before the licences and README because it may add the stamps package to the set they
    // are made from.
    if (!_o.synthOnly && fs::is_directory(_o.mediaRoot + "/usr/share/tuxpaint/stamps", ec)) copyPictures();
    copyLicences();
    writeReadme();
    std::ofstream(_o.outDir + "/manifest.tsv") << manifestText(_result.entries);
    fs::remove_all(work, ec);

    _result.packagesUsed.assign(_packages.begin(), _packages.end());
    // A pack limited by `only` is judged against that selection, not against all the game's
    // sounds.
    _result.ok = _result.problems.empty() && _result.entries.size() == todo.size();
    return _result;
}

}  // namespace

// Tab-separated, one line per sound; the header must keep the same order as the columns written
// below. A silent sound shows its loudness as "-inf".
std::string manifestText(const std::vector<ManifestEntry>& entries) {
    std::ostringstream out;
    out << "symbol\tfile\tsource\tsamples\tloudness_lufs\tpeak_dbfs\ttrue_peak_dbtp\n";
    for (const ManifestEntry& e : entries)
        out << e.symbol << "\t" << e.file << "\t" << e.source << "\t" << e.samples << "\t" << format("%.2f", e.lufs)
            << "\t" << format("%.2f", e.peakDb) << "\t" << format("%.2f", e.truePeakDb) << "\n";
    return out.str();
}

// The builder refers to `options` without copying it, which holds because it lives no longer than
// this call.
PackResult buildPack(const PackOptions& options) {
    Builder builder(options);
    return builder.run();
}

}  // namespace soundpack
