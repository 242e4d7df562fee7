#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "frameworks/core/ContextField.h"
#include "frameworks/graphics/RasterTexture.h"
#include "frameworks/graphics/RasteriserQueueItem.h"
#include "frameworks/utils/AssetClass.h"
#include "runtime/core/Function.h"
#include "runtime/display/DisplayObjectContainer.h"
#include "runtime/display/Stage.h"

namespace fw {

// Turns display objects, filters included, into textures: handed back at once, or put into
// a cache keyed by (name, frame), at once or through a work queue that spends about one
// frame period per frame. One scale applies to every rip. Static only; the cache, queue and
// scale belong to the current context.
//
// A rip moves the object into a holding container for the drawing and puts it back at
// its former index in its former parent. The object's own transform and colour transform
// are rendered once. offsetX/offsetY are the bounds' top-left in the object's parent space
// (relative to the object's origin when it stands at (0, 0), as in the clean rips and the
// rips of assets). Usable between init() and destroy()/finishedRipping(); a rip outside
// that time writes a trace line and makes nothing.
class Rasteriser {
public:
    // How far the bitmap reaches: the object's bounds only, grown by its own filters, or
    // grown by its own filters and its descendants'.
    static constexpr std::int32_t NO_FILTERS = 0;
    static constexpr std::int32_t PARENT_FILTERS_ONLY = 1;
    static constexpr std::int32_t ALL_FILTERS = 2;

    using ProgressCallback = rt::Function<void(std::int32_t total, std::int32_t done)>;
    using CompleteCallback = rt::Function<void()>;

    // Throws: the rasteriser is used through its static operations.
    Rasteriser();

    // --- set-up and cache ---
    // Keeps the stage; a new empty cache, holding container and queue (a running queue is
    // cancelled). The scale stays.
    static void init(const rt::StagePtr& stage);
    // Empties the cache and drops the holding container and the stage.
    static void destroy();
    // Drops the holding container: no rip is possible afterwards.
    static void finishedRipping();

    static double scale() { return _scale; }
    // Positive finite values only; others are refused with a trace line.
    static void setScale(double scale);

    // Keeps only retained textures, in their order; with clearRetained none.
    static void clear(bool clearRetained = false);
    // The earliest texture of that name and frame, or null.
    static RasterTexturePtr getTexture(std::string_view name, std::int32_t frame = 0);
    static RasterTexturePtr getTextureByIndex(std::int32_t index);
    static std::int32_t getTextureCount() { return static_cast<std::int32_t>(_textureCache.ref().size()); }
    static void removeTexture(std::string_view name, std::int32_t frame = 0);
    // Frames frameFrom (at least 1) to frameTo (0: no upper limit) of that name; single
    // images (frame 0) stay.
    static void removeTextureFrames(std::string_view name, std::int32_t frameFrom = 1, std::int32_t frameTo = 0);
    // Appended; a texture of a (name, frame) already held is kept too, behind the older one.
    static void addTexture(RasterTexturePtr texture);

    // --- ripping at once ---
    // Draws the object over `texture`, or into a new texture of the object's size when
    // null, and returns it. `quality`: a rendering-quality name; all but "low" smooth.
    static RasterTexturePtr ripOverTexture(RasterTexturePtr texture, const rt::DisplayObjectPtr& clip,
                                           std::string_view name, bool transparent = true,
                                           std::int32_t processFilters = ALL_FILTERS, bool retain = false,
                                           const std::optional<rt::Rectangle>& clipRect = std::nullopt,
                                           std::string_view quality = "best");
    // The same with the object at (0, 0), unrotated and opaque during the rip.
    static RasterTexturePtr ripOverTextureClean(RasterTexturePtr texture, const rt::DisplayObjectPtr& clip,
                                                std::string_view name, bool transparent = true,
                                                std::int32_t processFilters = ALL_FILTERS, bool retain = false,
                                                const std::optional<rt::Rectangle>& clipRect = std::nullopt,
                                                std::string_view quality = "best");
    // New textures, not put into the cache.
    static RasterTexturePtr ripToTexture(const rt::DisplayObjectPtr& clip, std::string_view name,
                                         bool transparent = true, std::int32_t processFilters = ALL_FILTERS,
                                         bool retain = false,
                                         const std::optional<rt::Rectangle>& clipRect = std::nullopt,
                                         std::string_view quality = "best");
    static RasterTexturePtr ripToTextureClean(const rt::DisplayObjectPtr& clip, std::string_view name,
                                              bool transparent = true, std::int32_t processFilters = ALL_FILTERS,
                                              bool retain = false,
                                              const std::optional<rt::Rectangle>& clipRect = std::nullopt,
                                              std::string_view quality = "best");
    // ripToTexture, then into the cache; the new texture is also returned.
    static RasterTexturePtr ripToLibrary(const rt::DisplayObjectPtr& clip, std::string_view name,
                                         bool transparent = true, std::int32_t processFilters = ALL_FILTERS,
                                         bool retain = false,
                                         const std::optional<rt::Rectangle>& clipRect = std::nullopt);
    // Each frame of the range (toFrame 0: the last; the range kept within the clip's
    // frames) into the cache, the texture's frame set to the frame number.
    static void ripFramesToLibrary(const rt::DisplayObjectPtr& clip, std::string_view name, std::int32_t fromFrame = 1,
                                   std::int32_t toFrame = 0, bool transparent = true,
                                   std::int32_t processFilters = ALL_FILTERS, bool retain = false);
    // A fresh instance named after its class: a clip with frames frame by frame from 1,
    // anything else once.
    static void rip(const AssetClass& asset, bool retain = false);

    // --- queue ---
    static void queue(const AssetClass& asset, bool retain = false);
    static void addToQueue(const rt::DisplayObjectPtr& clip, std::string_view name, bool transparent = true,
                           std::int32_t processFilters = ALL_FILTERS, bool retain = false,
                           const std::optional<rt::Rectangle>& clipRect = std::nullopt);
    // An empty range queues nothing.
    static void addFramesToQueue(const rt::DisplayObjectPtr& clip, std::string_view name, std::int32_t fromFrame = 1,
                                 std::int32_t toFrame = 0, bool transparent = true,
                                 std::int32_t processFilters = ALL_FILTERS, bool retain = false);
    // Works through the queue on the global dispatcher's enter-frame callbacks: at least
    // one image per frame and then more until the frame period (10 ms to 1 s) is spent;
    // progress(total, done) after each step, and at the end with the final counts, then
    // complete(). Nothing while running or with an empty queue.
    static void queueStart(const ProgressCallback& progressCallback, const CompleteCallback& completeCallback);
    // Only while running.
    static void queuePause(bool state);
    // Stops, empties the queue, total 0; the pause state stays.
    static void queueCancel();

    static std::size_t queueLength() { return _ripQueue.ref().size(); }
    static bool queueProcessing() { return _ripQueueProcessing; }
    static bool queuePaused() { return _ripQueuePaused; }
    static std::int32_t framesTotal() { return _ripFramesTotal; }
    static std::int32_t framesComplete() { return _ripFramesComplete; }
    // The time budget of one queue step in ms.
    static double stepPeriod() { return _ripStepPeriod; }

    // Cache and queue sizes to the debug trace, with comprehensive one line per entry.
    static void traceInfo(bool comprehensive = false);

private:
    static void queueStep(double);
    // Rips the current image; true when that finished the queue.
    static bool processQueueImage();
    static void finishQueue();
    static std::int32_t lastFrame(const rt::DisplayObjectPtr& clip);

    // What the statics below hold, one per context.
    struct State {
        State() = default;
        State(const State&) = delete;
        ~State();
        rt::StagePtr _stage;
        std::vector<RasterTexturePtr> _textureCache;
        std::shared_ptr<rt::DisplayObjectContainer> _container;
        std::vector<std::shared_ptr<RasteriserQueueItem>> _ripQueue;
        std::shared_ptr<RasteriserQueueItem> _ripQueueItem;
        std::int32_t _ripQueueIndex = 0;
        std::int32_t _ripQueueFrame = 0;
        ProgressCallback _ripProgressCallback;
        CompleteCallback _ripCompleteCallback;
        bool _ripQueueProcessing = false;
        bool _ripQueuePaused = false;
        double _ripStepPeriod = 0;
        std::int32_t _ripFramesTotal = 0;
        std::int32_t _ripFramesComplete = 0;
        double _scale = 1;
    };
    template <auto M>
    using Field = ContextField<State, M>;
    static constexpr Field<&State::_stage> _stage{};
    static constexpr Field<&State::_textureCache> _textureCache{};
    static constexpr Field<&State::_container> _container{};
    static constexpr Field<&State::_ripQueue> _ripQueue{};
    static constexpr Field<&State::_ripQueueItem> _ripQueueItem{};
    static constexpr Field<&State::_ripQueueIndex> _ripQueueIndex{};
    static constexpr Field<&State::_ripQueueFrame> _ripQueueFrame{};
    static constexpr Field<&State::_ripProgressCallback> _ripProgressCallback{};
    static constexpr Field<&State::_ripCompleteCallback> _ripCompleteCallback{};
    static constexpr Field<&State::_ripQueueProcessing> _ripQueueProcessing{};
    static constexpr Field<&State::_ripQueuePaused> _ripQueuePaused{};
    static constexpr Field<&State::_ripStepPeriod> _ripStepPeriod{};
    static constexpr Field<&State::_ripFramesTotal> _ripFramesTotal{};
    static constexpr Field<&State::_ripFramesComplete> _ripFramesComplete{};
    static constexpr Field<&State::_scale> _scale{};
};

}  // namespace fw
