/*
 * Loads the game's assets in slices, one slice per frame, while a bar shows the share of bytes
 * done, and then hands the stage over to the shell and Main. The constructor puts up the loading
 * screen and lists the items with their sizes; each ENTER_FRAME then runs loadSome() until the
 * list is used up. The byte counters drive only the bar, while the position in the list decides
 * when loading is over. finish() runs once, in the same frame as the last item.
 */
#include "Preloader.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "Main.h"
#include "frameworks/graphics/Rasteriser.h"
#include "platform/Platform.h"
#include "platform/data/LevelDataManager.h"
#include "runtime/assets/Assets.h"
#include "runtime/core/Settings.h"
#include "runtime/core/Trace.h"
#include "runtime/text/FontSystem.h"
#include "runtime/text/StyleSheet.h"
#include "runtime/text/TextField.h"

namespace {

using Listener = rt::EventDispatcher::Listener;
namespace fs = std::filesystem;

// On failure file_size gives the largest value of its type, which would ruin the byte totals, so
// an unreadable file counts as 0.
std::uint64_t fileSize(const fs::path& p) {
    std::error_code ec;
    const auto n = fs::file_size(p, ec);
    return ec ? 0 : n;
}

// name stem -> file, for the files of `dir` with one of the extensions; the first seen wins.
void collect(const std::string& dir, std::initializer_list<const char*> extensions,
             std::map<std::string, fs::path>& into) {
    std::error_code ec;
    // A missing or unnamed folder adds nothing and is no error.
    if (dir.empty() || !fs::is_directory(dir, ec)) return;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        // The extension includes its dot and is compared by exact case, so "bell.WAV" does not
        // match ".wav".
        const auto ext = entry.path().extension().string();
        if (std::find(extensions.begin(), extensions.end(), ext) == extensions.end()) continue;
        into.emplace(entry.path().stem().string(), entry.path());
    }
}

// Gives null for a null root, a root that is no container, an unknown name or an object of another
// type, so callers need only one test.
template <class T>
std::shared_ptr<T> descendant(const rt::DisplayObjectPtr& root, std::string_view name) {
    auto* c = root ? root->asContainer() : nullptr;
    return c ? std::dynamic_pointer_cast<T>(c->findDescendant(name)) : nullptr;
}

}  // namespace

Preloader::Preloader(rt::StagePtr stage) : _stage(std::move(stage)) {
    if (_stage) {
        _stage->scaleMode = "noScale";
        _stage->align = "TL";
        _stage->quality = "high";
    }
    listen(true);
    _bg = rt::Sprite::create();
    _bg->setName("_bg");
    _clip = rt::Assets::clip("PreloaderClip");
    if (_stage) {
        _stage->addChild(_bg);
        _stage->addChild(_clip);
    }
    if (auto field = descendant<rt::TextField>(_clip, "clip_loading_message")) {
        _message = std::make_unique<fw::UITextFieldManager>(field, false, fw::UITextFieldManager::ALIGN_CENTER);
        _message->setText(platform::LevelDataManager::sharedManager().getString("preloader", "pleasewait"));
    }
    // The items come before the first onProgress(), since listing them sets the total.
    listItems();
    onProgress(0, _bytesTotal);
    layout();
}

// Has an effect only when loading is cut short; after finish() the listeners are already gone.
Preloader::~Preloader() { listen(false); }

// The flag makes a repeated call with the same value harmless, so each listener is added and
// removed once.
void Preloader::listen(bool on) {
    if (!_stage || on == _listening) return;
    _listening = on;
    const auto frame = Listener::bind(this, &Preloader::onFrame);
    const auto resize = Listener::bind(this, &Preloader::onResize);
    if (on) {
        _stage->addEventListener(rt::Event::ENTER_FRAME, frame);
        _stage->addEventListener(rt::Event::RESIZE, resize);
    } else {
        _stage->removeEventListener(rt::Event::ENTER_FRAME, frame);
        _stage->removeEventListener(rt::Event::RESIZE, resize);
    }
}

void Preloader::listItems() {
    // The fonts first: every text on screen waits for them. Their files are known once the
    // font system has looked for them, so their bytes join the total then.
    _items.push_back({"fonts", 0, [this] {
                          // The bytes join both counters here because the item itself is listed
                          // with 0, and loadSome() would otherwise count them twice. With 100
                          // bytes listed and 50 of fonts, the bar goes from 0/100 to 50/150.
                          const auto& files = rt::FontSystem::instance().loadedFiles();
                          std::uint64_t bytes = 0;
                          for (const auto& f : files) bytes += fileSize(f);
                          _bytesTotal += bytes;
                          _bytesLoaded += bytes;
                          return !files.empty();
                      }});
    const std::string strings = rt::Assets::path(platform::LevelDataManager::FILE_NAME);
    _items.push_back({"strings", fileSize(strings), [] {
                          platform::LevelDataManager::sharedManager();
                          return true;
                      }});
    std::map<std::string, fs::path> clips, sounds;
    collect(rt::Assets::path("clips"), {".svg"}, clips);
    for (const auto& [symbol, file] : clips) {
        // The symbol is copied into the function, because the map it comes from is gone by the
        // time a later frame loads the item.
        _items.push_back({"clip " + symbol, fileSize(file),
                          [symbol = symbol] { return rt::Assets::hasClip(symbol) && !!rt::Assets::clip(symbol); }});
    }
    // The built sound pack wins over the fallback sounds, as it does for Assets.
    collect(rt::Settings::current().soundsDir, {".wav", ".ogg"}, sounds);
    // This pass adds only the names the first one lacked: a "bell" found in both folders stays one
    // item, with the size of the first file.
    collect(rt::Assets::path("sounds"), {".wav", ".ogg"}, sounds);
    for (const auto& [symbol, file] : sounds) {
        _items.push_back(
            {"sound " + symbol, fileSize(file), [symbol = symbol] { return !rt::Assets::sound(symbol).empty(); }});
    }
    for (const auto& item : _items) _bytesTotal += item.bytes;
}

void Preloader::onFrame(rt::Event&) {
    if (_finished) return;
    loadSome();
    if (loaded()) finish();
}

// The budget is checked before an item, not after, so an item is never split and a frame may
// overshoot. With a budget of 4 MB and items of 3, 3 and 1 MB, the first two load in one frame and
// the third in the next. bytesPerFrame must be above 0, or nothing loads.
void Preloader::loadSome() {
    std::uint64_t budget = 0;
    while (_next < _items.size() && budget < bytesPerFrame) {
        // The position moves on before the load, so an item that fails is not tried again and
        // cannot hold up the rest.
        auto& item = _items[_next++];
        bool ok = false;
        try {
            ok = item.load();
        } catch (const std::exception& e) {
            // A throw leaves ok false, so the trace gets the reason here and the general failure
            // line below.
            rt::Trace::write("Preloader: " + item.what + ": " + e.what());
        }
        if (!ok) onError("Preloader: could not load " + item.what);
        // A failed item counts as well, or the bar would stop short of full.
        _bytesLoaded += item.bytes;
        // An item of 0 bytes still costs 1, so a long run of them cannot escape the budget; with
        // bytesPerFrame at 1, each frame loads one item.
        budget += std::max<std::uint64_t>(item.bytes, 1);
    }
    onProgress(_bytesLoaded, _bytesTotal);
}

void Preloader::onProgress(std::uint64_t bytesLoadedNow, std::uint64_t bytesTotalNow) {
    auto bar = descendant<rt::DisplayObject>(_clip, "clip_loaderBar");
    if (!bar) return;
    // Both counts become doubles first, as whole-number division would hold the bar at 0 until the
    // end.
    bar->setScaleX(bytesTotalNow > 0 ? static_cast<double>(bytesLoadedNow) / static_cast<double>(bytesTotalNow) : 0);
}

void Preloader::onError(const std::string& text) { rt::Trace::write(text); }

void Preloader::onResize(rt::Event&) { layout(); }

void Preloader::layout() {
    if (!_stage) return;
    const double sw = _stage->stageWidth();
    const double sh = _stage->stageHeight();
    // The smaller ratio keeps the whole 1024 by 768 clip in view: a stage of 1280 by 720 gives
    // 0.9375 and 1.25, so 0.9375 is used.
    const double s = std::min(sh / 768.0, sw / 1024.0);
    _clip->setScaleX(s);
    _clip->setScaleY(s);
    auto& g = _bg->graphics();
    // Without the clear, each resize would add another rectangle. The new one reaches 10 beyond
    // the stage on every side.
    g.clear();
    g.beginFill(0x000000);
    g.drawRect(-10, -10, sw + 20, sh + 20);
    g.endFill();
}

// Each part is filled in only if the clip has it, so a banner lacking a field is still handed to
// the platform.
void Preloader::buildBanner() {
    const auto& strings = platform::LevelDataManager::sharedManager();
    auto banner = rt::Assets::clip("PlatformScreenClip");
    auto description = descendant<rt::DisplayObjectContainer>(banner, "clip_description");
    if (auto title = descendant<rt::TextField>(description, "clip_title")) {
        fw::UITextFieldManager(title, false, fw::UITextFieldManager::ALIGN_LEFT)
            .setText(strings.getString("home", "descriptiontitle"));
    }
    if (auto body = descendant<rt::TextField>(description, "clip_body")) {
        auto sheet = std::make_shared<rt::StyleSheet>();
        rt::Value p = rt::Value::record();
        p.set("fontFamily", "_Calibri");
        sheet->setStyle("p", p);
        rt::Value strong = rt::Value::record();
        strong.set("display", "inline");
        strong.set("fontFamily", "_CalibriBold");
        sheet->setStyle("strong", strong);
        body->setStyleSheet(sheet);
        body->setEmbedFonts(true);
        body->setHtmlText(strings.getString("home", "descriptionbody"));
    }
    // The game's name and its guide, so that signing in looks like the start of a game.
    if (auto name = descendant<rt::TextField>(banner, "txt_game_title")) {
        fw::UITextFieldManager(name, true, fw::UITextFieldManager::ALIGN_CENTER)
            .setText(strings.getString("home", "gametitle"));
    }
    if (auto spot = descendant<rt::DisplayObjectContainer>(banner, "clip_brigo"))
        spot->addChild(rt::Assets::clip("BrigoGreetingClip"));
    if (auto headphones = descendant<rt::TextField>(banner, "txt_headphones_required")) {
        fw::UITextFieldManager(headphones, true, fw::UITextFieldManager::ALIGN_CENTER)
            .setText(strings.getString("home", "headphonesrequired"));
    }
    platform::Platform::addBanner(banner);
}

// Main comes last: adding it under a preloader that is on the stage starts it, and its start
// registers a handler with the platform set up here.
void Preloader::finish() {
    _finished = true;
    listen(false);
    onProgress(1, 1);
    buildBanner();
    platform::Platform::init(_stage, "towerPals", platform::Platform::ORIENTATION_PORTRAIT,
                             rt::Settings::current().testBuild);
    fw::Rasteriser::init(_stage);
    if (_message) _message->release();
    _bg->removeFromParent();
    _clip->removeFromParent();
    _main = std::make_shared<Main>();
    addChild(_main);
}
