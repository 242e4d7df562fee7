/*
 * Maps an animal code or an effect symbol to an ordered list of recordings in installed packages,
 * and judges one recording at a time. The lists are plain data: nothing tests that a file exists
 * until checkRecording reads it. That function puts the caller's root in front of the path,
 * decodes the file itself or an entry unpacked from a bundle, measures it, and hands back audio at
 * the pack's rate if it passes.
 */
#include "sound-pack/Sources.h"

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>

#include <unistd.h>

#include "sound-pack/Dsp.h"
#include "sound-pack/ResourceBundle.h"

namespace soundpack {

namespace {

// Both prefixes are absolute because the root is joined in front as plain text: root "/tmp/t"
// gives "/tmp/t/usr/share/...". The root therefore needs no trailing slash.
const std::string STAMPS = "/usr/share/tuxpaint/stamps/";
const std::string MEDIA = "/usr/share/scratch/Media/Sounds/";

Recording stamp(const std::string& path) { return {"tuxpaint-stamps-default", STAMPS + path, ""}; }
Recording media(const std::string& path) { return {"scratch", MEDIA + path, ""}; }
Recording farm(const std::string& name) {
    // The path names the bundle and the entry names the file inside it; a non-empty entry is what
    // sends checkRecording through readEntry.
    return {"gcompris-qt-data", "/usr/share/gcompris-qt/rcc/explore_farm_animals.rcc",
            "/gcompris/src/activities/explore_farm_animals/resource/animals/" + name};
}

// A bundle entry is decoded from a private copy: the decoder reads files, not memory.
std::optional<Audio> readEntry(const std::string& root, const Recording& r, std::string* error) {
    auto bytes = readBundleEntry(root + r.path, r.entry, error);
    if (!bytes) return std::nullopt;
    static std::atomic<unsigned> counter{0};
    // The process id separates concurrent runs and the atomic counter separates threads of one
    // run, so two decodes do not share a file.
    const auto file = std::filesystem::temp_directory_path() /
                      ("tp-sound-pack-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) +
                       std::filesystem::path(r.entry).extension().string());
    {
        // The inner scope closes the stream, and so flushes it, before readAudio opens the same
        // file.
        std::ofstream out(file, std::ios::binary);
        out << *bytes;
    }
    auto audio = readAudio(file.string(), error);
    std::error_code ec;
    // Reached whether or not decoding worked. The error_code overload keeps a failed removal from
    // throwing and losing the decoded audio.
    std::filesystem::remove(file, ec);
    return audio;
}

}  // namespace

std::vector<Recording> noiseCandidates(int code) {
    switch (code) {
        case 0: return {stamp("animals/insects/bee.ogg"), stamp("animals/insects/hornet.ogg")};
        case 2:
            return {media("Animal/Kitten.wav"), media("Animal/Meow.wav"), stamp("seasonal/halloween/blackcat.ogg"),
                    farm("cat.ogg")};
        case 4: return {stamp("animals/birds/hen.ogg"), farm("chickens.ogg")};
        case 5: return {stamp("animals/mammals/apes/chimp.ogg")};
        case 6:
            return {stamp("animals/mammals/bovines/cow.ogg"), stamp("animals/mammals/bovines/cow_white.ogg"),
                    farm("cow.ogg")};
        case 7: return {media("Animal/Crickets.wav"), stamp("animals/insects/grasshopper.ogg")};
        case 8: return {stamp("animals/birds/crow.ogg")};
        case 9:
            return {stamp("animals/mammals/dogs/dog.ogg"), media("Animal/Dog2.wav"), media("Animal/Dog1.wav"),
                    farm("dog.ogg")};
        case 10: return {stamp("animals/mammals/equines/donkey.ogg")};
        case 11: return {stamp("animals/mammals/elephant.ogg")};
        case 12: return {stamp("animals/amphibians/frog.ogg")};
        case 13: return {media("Animal/HorseGallop.wav")};
        case 14: return {stamp("animals/birds/owl.ogg"), media("Animal/Owl.wav"), farm("owl.ogg")};
        case 15:
            return {stamp("animals/mammals/pig.ogg"), stamp("animals/mammals/pig_golden.ogg"),
                    stamp("animals/mammals/pig_golden2.ogg"), farm("pig.ogg")};
        case 17: return {stamp("animals/birds/seagull.ogg")};
        case 18: return {stamp("animals/mammals/aquatic/sea_lion.ogg"), media("Animal/SeaLion.mp3")};
        case 19: return {media("Animal/WolfHowl.wav")};
        case 20: return {stamp("animals/mammals/cats/tiger.ogg")};
        case 21:
            return {stamp("animals/birds/blackbird.ogg"), stamp("animals/birds/lark.ogg"), media("Animal/Bird.wav")};
        case 22:
            return {stamp("animals/birds/duck.ogg"), media("Animal/Duck.wav"), stamp("animals/birds/drake.ogg"),
                    farm("duck.ogg")};
        case 24: return {stamp("animals/mammals/equines/horse.ogg"), media("Animal/Horse.wav"), farm("horse.ogg")};
        case 25:
            return {stamp("animals/mammals/bovines/sheep.ogg"), stamp("animals/mammals/bovines/sheep_lamb.ogg"),
                    farm("sheep.ogg")};
        case 26: return {stamp("animals/birds/rooster.ogg"), media("Animal/Rooster.wav")};
        case 27: return {media("Animal/Goose.wav"), stamp("animals/birds/gander.ogg")};
        // Codes 1, 3, 16 and 23 land here along with unknown codes; synthAnimal has a case for
        // those four.
        default: return {};
    }
}

std::vector<Recording> effectCandidates(const std::string& symbol) {
    if (symbol == "SndTap1") return {media("Percussion/HandClap.wav")};
    if (symbol == "SndTap2") return {media("Human/FingerSnap.wav")};
    if (symbol == "SndTap3") return {stamp("hobbies/music/percussion/drum_tomtom_floor.ogg")};
    if (symbol == "SndTap4") return {media("Effects/WaterDrop.mp3")};
    if (symbol == "SndPop" || symbol == "SndPopPop") return {media("Effects/Pop.wav")};
    return {};
}

RecordingCheck checkRecording(const std::string& root, const Recording& recording, double minSeconds) {
    RecordingCheck check;
    std::string error;
    auto audio =
        recording.entry.empty() ? readAudio(root + recording.path, &error) : readEntry(root, recording, &error);
    if (!audio) {
        check.reason = error;
        return check;
    }
    // Clipping and peak come from the samples as decoded, since resampling would round off flat
    // tops and shift peaks. Length and RMS come from the trimmed audio, so silence at the ends
    // does not count.
    check.clipped = clippedFraction(audio->samples);
    check.peakDb = toDb(peak(audio->samples));
    Audio converted = resample(*audio, PACK_RATE);
    converted.samples = trimSilence(converted.samples, PACK_RATE);
    check.seconds = converted.seconds();
    double sum = 0;
    for (float s : converted.samples) sum += double(s) * s;
    check.rmsDb = converted.samples.empty() ? -INFINITY : toDb(std::sqrt(sum / double(converted.samples.size())));
    // Negated comparisons refuse a NaN level too, and an empty result fails through its RMS of
    // minus infinity. A peak of -30 dB is an amplitude of about 0.032. The first failing test
    // names the reason, so a recording both silent and short reports "silent".
    if (!(check.peakDb > -30.0) || !(check.rmsDb > -50.0)) {
        check.reason = "silent";
    } else if (check.clipped > 0.001) {
        check.reason = "clipped";
    } else if (check.seconds < minSeconds) {
        check.reason = "too short";
    } else {
        check.usable = true;
        check.audio = std::move(converted);
    }
    return check;
}

std::string copyrightFile(const std::string& root, const std::string& package) {
    return root + "/usr/share/doc/" + package + "/copyright";
}

}  // namespace soundpack
