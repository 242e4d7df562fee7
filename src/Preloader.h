#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frameworks/ui/UITextFieldManager.h"
#include "runtime/display/MovieClip.h"
#include "runtime/display/Sprite.h"
#include "runtime/display/Stage.h"
#include "runtime/events/Event.h"

class Main;

// The application's first object: a loading bar and a "please wait" message while the
// fonts, the strings, the clips and the sound pack load, a few megabytes a frame; then the
// home banner, the shell and Main.
class Preloader : public rt::Sprite {
public:
    // What one frame loads at most, so that the bar moves on a slow disk.
    static constexpr std::uint64_t BYTES_PER_FRAME = 4u << 20;

    explicit Preloader(rt::StagePtr stage);

    std::uint64_t bytesPerFrame = BYTES_PER_FRAME;
    ~Preloader() override;

    // Bytes loaded so far and bytes in all; the total grows once the fonts are known.
    std::uint64_t bytesLoaded() const { return _bytesLoaded; }
    std::uint64_t bytesTotal() const { return _bytesTotal; }
    bool loaded() const { return _next >= _items.size(); }
    bool finished() const { return _finished; }

    const rt::MovieClipPtr& clip() const { return _clip; }
    const rt::SpritePtr& background() const { return _bg; }
    const std::shared_ptr<Main>& main() const { return _main; }

    // Lays out for the stage's size.
    void layout();

    // What the runtime calls.
    void onFrame(rt::Event& e);
    void onResize(rt::Event& e);

    // The clip's message and bar follow the ratio; a failed item's text goes to the trace.
    void onProgress(std::uint64_t loaded, std::uint64_t total);
    void onError(const std::string& text);

private:
    struct Item {
        std::string what;
        std::uint64_t bytes;
        std::function<bool()> load;  // false: it failed (traced, loading goes on)
    };

    void listItems();
    void loadSome();
    void finish();
    void buildBanner();
    void listen(bool on);

    rt::StagePtr _stage;
    rt::SpritePtr _bg;
    rt::MovieClipPtr _clip;
    std::unique_ptr<fw::UITextFieldManager> _message;
    std::vector<Item> _items;
    std::size_t _next = 0;
    std::uint64_t _bytesLoaded = 0;
    std::uint64_t _bytesTotal = 0;
    bool _listening = false;
    bool _finished = false;
    std::shared_ptr<Main> _main;
};
