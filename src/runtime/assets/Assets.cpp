/*
 * Finds clips, images and sounds of the asset pack by name, loads them on first use and keeps them
 * in one process-wide registry. A request checks the registry, then the name, then the disk, and
 * failed lookups of well-formed names are kept as well, so they are traced once. Clips are kept as
 * parsed symbols and instantiated anew per request, while images and sounds are handed out from
 * the registry. The registry has no lock; loadSounds() uses threads but touches the maps from the
 * calling thread alone.
 */
#include "runtime/assets/Assets.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "runtime/assets/SvgSymbol.h"
#include "runtime/core/Settings.h"
#include "runtime/core/Trace.h"

namespace rt {

namespace {

// Clips and sounds are keyed by symbol, images by full file path. An unset directory means the
// settings decide, which differs from one set to an empty string. The transparent std::less<> lets
// a string_view be looked up without building a string.
struct Registry {
    std::optional<std::string> dir;
    std::optional<std::string> soundsDir;
    // A null entry remembers a symbol that failed, so the trace is written once.
    std::map<std::string, std::shared_ptr<SvgSymbol>, std::less<>> clips;
    std::map<std::string, BitmapDataPtr, std::less<>> images;
    std::map<std::string, Sound, std::less<>> sounds;
};

// Created on first use, so it does not depend on the initialisation order of other globals.
Registry& registry() {
    static Registry r;
    return r;
}

// With no dots or slashes allowed, a symbol can be put into a file name without leading to another
// directory.
bool validSymbol(std::string_view s) {
    return !s.empty() && s.size() <= 200 && std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    });
}

// A relative path that stays inside the pack.
bool safeRelative(std::string_view p) {
    // Refuses absolute paths, backslashes, and colons, which would allow a Windows drive or a URL
    // scheme.
    if (p.empty() || p[0] == '/' || p.find('\\') != std::string_view::npos || p.find(':') != std::string_view::npos)
        return false;
    std::filesystem::path path{std::string(p)};
    // Compares whole path parts: "a/../b.png" is refused, while "a..b.png" is an ordinary name.
    return std::none_of(path.begin(), path.end(), [](const auto& part) { return part == ".."; });
}

std::string soundsDirectory() {
    auto& r = registry();
    return r.soundsDir ? *r.soundsDir : Settings::current().soundsDir;
}

}  // namespace

void Assets::setDirectory(std::string dir) {
    // Clips and sounds are keyed by symbol alone, so entries from the old directory would
    // otherwise answer for the new one.
    clear();
    registry().dir = std::move(dir);
}

std::string Assets::directory() {
    auto& r = registry();
    if (r.dir) return *r.dir;
    const std::string& s = Settings::current().assetsDir;
    return s.empty() ? std::string("assets") : s;
}

void Assets::setSoundsDirectory(std::string dir) {
    registry().sounds.clear();
    registry().soundsDir = std::move(dir);
}

std::string Assets::path(std::string_view relative) { return directory() + "/" + std::string(relative); }

// Drops the loaded assets but keeps both directory settings. Remembered failures go too, so a file
// added since then is found.
void Assets::clear() {
    auto& r = registry();
    r.clips.clear();
    r.images.clear();
    r.sounds.clear();
}

MovieClipPtr Assets::placeholder(std::string_view symbol) {
    auto clip = MovieClip::create();
    SvgSymbol::drawPlaceholder(clip->graphics(), 100, 100);
    clip->setName(symbol);
    return clip;
}

namespace {

// Returns the parsed symbol, or null when it cannot be had. Either result is stored at the end, so
// the file is read and a failure traced once until clear().
std::shared_ptr<SvgSymbol> findSymbol(std::string_view symbol) {
    auto& r = registry();
    auto it = r.clips.find(symbol);
    if (it != r.clips.end()) return it->second;
    std::shared_ptr<SvgSymbol> sym;
    if (!validSymbol(symbol)) {
        Trace::write("Assets::clip: \"" + std::string(symbol) + "\" is not a symbol name");
    } else {
        std::string file = Assets::path("clips/" + std::string(symbol) + ".svg");
        std::string dir = Assets::path("clips");
        std::string error;
        if (!std::filesystem::exists(file)) {
            Trace::write("Assets::clip: no clip " + std::string(symbol) + " (" + file + ")");
        } else {
            // Images are looked for beside the clip, then from the top of the pack.
            SvgSymbol::ImageSource images = [dir](const std::string& href) -> BitmapDataPtr {
                // For the href "images/cat.png" with the pack in "assets", the first try is
                // assets/clips/images/cat.png and the second, through Assets::image(),
                // assets/images/cat.png. Both share the image map under their full paths.
                if (!safeRelative(href)) {
                    Trace::write("Assets::clip: image \"" + href + "\" is outside the asset pack");
                    return nullptr;
                }
                std::string beside = dir + "/" + href;
                if (std::filesystem::exists(beside)) {
                    auto& imgs = registry().images;
                    auto found = imgs.find(beside);
                    if (found != imgs.end()) return found->second;
                    auto bd = BitmapData::loadPng(beside);
                    imgs[beside] = bd;
                    return bd;
                }
                return Assets::image(href);
            };
            sym = SvgSymbol::load(file, images, error);
            if (!sym) Trace::write("Assets::clip: " + std::string(symbol) + ": " + error);
        }
    }
    r.clips.emplace(std::string(symbol), sym);
    return sym;
}

}  // namespace

MovieClipPtr Assets::clip(std::string_view symbol) {
    auto sym = findSymbol(symbol);
    if (!sym) return placeholder(symbol);
    return sym->instantiate();
}

// Tells only that the file exists. A file that cannot be parsed still passes here, and clip() then
// gives the placeholder.
bool Assets::hasClip(std::string_view symbol) {
    return validSymbol(symbol) && std::filesystem::exists(path("clips/" + std::string(symbol) + ".svg"));
}

BitmapDataPtr Assets::image(std::string_view relative) {
    if (!safeRelative(relative)) {
        Trace::write("Assets::image: \"" + std::string(relative) + "\" is outside the asset pack");
        return nullptr;
    }
    std::string file = path(relative);
    auto& imgs = registry().images;
    auto it = imgs.find(file);
    if (it != imgs.end()) return it->second;
    // Null is stored like an image, so a missing or unreadable file is not tried again before
    // clear().
    BitmapDataPtr bd = std::filesystem::exists(file) ? BitmapData::loadPng(file) : nullptr;
    if (!bd) Trace::write("Assets::image: no image " + file);
    imgs[file] = bd;
    return bd;
}

namespace {

// Tries the sound pack before the asset pack, and .wav before .ogg within each, so a .ogg in the
// sound pack wins over a .wav in the asset pack. An empty sounds directory is skipped, as it would
// otherwise search the file system's root. Callers check the symbol first.
std::optional<std::string> soundFile(std::string_view symbol) {
    for (const std::string& dir : {soundsDirectory(), Assets::path("sounds")}) {
        if (dir.empty()) continue;
        for (const char* ext : {".wav", ".ogg"}) {
            std::string f = dir + "/" + std::string(symbol) + ext;
            if (std::filesystem::exists(f)) return f;
        }
    }
    return std::nullopt;
}

}  // namespace

Sound Assets::sound(std::string_view symbol) {
    auto& r = registry();
    auto it = r.sounds.find(symbol);
    if (it != r.sounds.end()) return it->second;
    Sound s;
    if (!validSymbol(symbol)) {
        Trace::write("Assets::sound: \"" + std::string(symbol) + "\" is not a symbol name");
    } else if (auto f = soundFile(symbol)) {
        s = Sound::fromFile(*f);
    } else {
        Trace::write("Assets::sound: no sound " + std::string(symbol));
    }
    // A default Sound is stored for a bad name or a missing file, so that later requests get it
    // without another search or trace.
    r.sounds.emplace(std::string(symbol), s);
    return s;
}

void Assets::loadSounds(const std::vector<std::string>& symbols, unsigned threads) {
    auto& r = registry();
    struct Job {
        std::string symbol, file;
        Sound sound;
    };
    std::vector<Job> jobs;
    for (const std::string& symbol : symbols) {
        // Skips what is already kept, badly named, or listed twice, so no file is decoded more
        // than once.
        if (r.sounds.count(symbol) || !validSymbol(symbol) ||
            std::any_of(jobs.begin(), jobs.end(), [&](const Job& j) { return j.symbol == symbol; }))
            continue;
        if (auto f = soundFile(symbol)) jobs.push_back({symbol, *f, {}});
    }
    // Each worker takes the next file; decoding touches nothing shared.
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // fetch_add gives each index to exactly one worker, which writes to that job alone. The
        // vector no longer grows at this point, so its elements stay where they are.
        for (std::size_t i; (i = next.fetch_add(1)) < jobs.size();) jobs[i].sound = Sound::fromFile(jobs[i].file);
    };
    std::vector<std::thread> workers;
    const unsigned count = std::clamp<unsigned>(threads, 1, 16);
    // The calling thread works too, hence the start at 1. With 4 threads and 2 jobs, one extra
    // worker is started; a request for 0 threads counts as 1.
    for (unsigned t = 1; t < count && t < jobs.size(); ++t) workers.emplace_back(work);
    work();
    // All workers must have finished before their results are moved into the registry.
    for (auto& w : workers) w.join();
    for (auto& j : jobs) r.sounds.emplace(std::move(j.symbol), std::move(j.sound));
    // The rest (bad names, missing files) as a plain request has them traced and kept.
    for (const std::string& symbol : symbols) sound(symbol);
}

bool Assets::hasSound(std::string_view symbol) { return validSymbol(symbol) && soundFile(symbol).has_value(); }

}  // namespace rt
