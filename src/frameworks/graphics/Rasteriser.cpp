/*
 * Draws display objects into bitmaps, either at once or spread over frames, and keeps the named
 * results in a per-context list. Immediate and queued rips end in ripOverTexture, which borrows
 * the object from its parent, scales it, measures it, draws it and puts it back; the library
 * variants then append the result to the cache. init must come first, because it creates the
 * holding container that a rip needs. Queued items stay in the list while an index walks over
 * them, driven by an enter-frame callback that is registered only while the queue runs. Finishing
 * and cancelling share one reset, so the queue can be filled and started again afterwards.
 */
#include "frameworks/graphics/Rasteriser.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "frameworks/core/Callbacks.h"
#include "frameworks/core/Engine.h"
#include "frameworks/utils/ClassUtil.h"
#include "frameworks/utils/ClipEffectsUtil.h"
#include "runtime/core/Clock.h"
#include "runtime/core/Strings.h"
#include "runtime/core/Trace.h"
#include "runtime/core/TweenTarget.h"
#include "runtime/display/Sprite.h"

namespace fw {

TP_REGISTER_CLASS(fw::Rasteriser);

namespace {

// The comparison ignores case, so "LOW" turns smoothing off as well, while an unknown name leaves
// it on.
bool smoothsAt(std::string_view quality) { return rt::Strings::lower(quality) != "low"; }

// The filters of a subtree as they were, so that a rip at another scale gives them back
// exactly rather than through a multiply and its reciprocal.
class FilterSnapshot {
public:
    // Must be taken before the filters are scaled. Objects without filters are not recorded, so
    // restore() leaves them alone.
    explicit FilterSnapshot(const rt::DisplayObjectPtr& root) { take(root); }
    void restore() const {
        for (const auto& [object, filters] : _saved) object->setFilters(filters);
    }

private:
    // Walks depth first through the containers. The saved pointers share ownership, so an object
    // that leaves the tree during the rip can still be given its filters back.
    void take(const rt::DisplayObjectPtr& object) {
        if (!object->filters().empty()) _saved.emplace_back(object, object->filters());
        if (auto* container = object->asContainer())
            for (const auto& child : container->children()) take(child);
    }
    std::vector<std::pair<rt::DisplayObjectPtr, std::vector<rt::BitmapFilter>>> _saved;
};

}  // namespace

Rasteriser::Rasteriser() {
    throw std::logic_error("Cannot construct rasteriser instance. Call static methods directly.");
}

void Rasteriser::init(const rt::StagePtr& stage) {
    // Clearing the list alone would leave queueStep registered for frames with nothing to work on;
    // cancelling also removes the callback.
    if (_ripQueueProcessing) queueCancel();
    _stage = stage;
    _textureCache.ref().clear();
    _container = rt::Sprite::create();
    _ripQueue.ref().clear();
    _ripFramesTotal = 0;
}

// The callback is a static function and would outlive this state, so a context that ends with its
// queue running has to unregister it here.
Rasteriser::State::~State() {
    if (_ripQueueProcessing) Engine::removeEnterFrameCallback(FrameCallback(&Rasteriser::queueStep));
}

// Retained textures go too. The queue is not touched: if one is running, its next unpaused step
// finds no container and cancels it.
void Rasteriser::destroy() {
    _textureCache.ref().clear();
    _container = nullptr;
    _stage = nullptr;
}

// Cached textures stay available, and so does the stage.
void Rasteriser::finishedRipping() { _container = nullptr; }

void Rasteriser::setScale(double scale) {
    // Written as a negated comparison so that NaN is refused too: NaN > 0 is false. Infinity
    // passes that test and is caught by isfinite.
    if (!(scale > 0) || !std::isfinite(scale)) {
        rt::Trace::write("Rasteriser::scale: " + std::to_string(scale) + " refused; the scale stays " +
                         std::to_string(_scale.ref()));
        return;
    }
    _scale = scale;
}

void Rasteriser::clear(bool clearRetained) {
    if (clearRetained)
        _textureCache.ref().clear();
    else
        std::erase_if(_textureCache.ref(), [](const RasterTexturePtr& t) { return !t->retain; });
}

// Linear search in insertion order. Of two textures with the same name and frame the later one
// stays hidden until the earlier is removed.
RasterTexturePtr Rasteriser::getTexture(std::string_view name, std::int32_t frame) {
    for (const auto& t : _textureCache)
        if (t->frame == frame && t->name == name) return t;
    return nullptr;
}

// An index is only a position in the list: removing an earlier texture shifts the following ones
// down by one.
RasterTexturePtr Rasteriser::getTextureByIndex(std::int32_t index) {
    if (index < 0 || index >= getTextureCount()) return nullptr;
    return _textureCache[static_cast<std::size_t>(index)];
}

void Rasteriser::removeTexture(std::string_view name, std::int32_t frame) {
    // Takes out the first match only, so a duplicate behind it becomes the one getTexture finds.
    auto it = std::find_if(_textureCache.ref().begin(), _textureCache.ref().end(),
                           [&](const RasterTexturePtr& t) { return t->frame == frame && t->name == name; });
    if (it != _textureCache.ref().end()) _textureCache.ref().erase(it);
}

void Rasteriser::removeTextureFrames(std::string_view name, std::int32_t frameFrom, std::int32_t frameTo) {
    frameFrom = std::max(frameFrom, 1);
    // Unlike removeTexture this drops duplicates as well. With frameFrom 0 and frameTo 3, frames 1
    // to 3 go; with frameTo 0, every frame from frameFrom on.
    std::erase_if(_textureCache.ref(), [&](const RasterTexturePtr& t) {
        return t->name == name && t->frame >= frameFrom && (frameTo == 0 || t->frame <= frameTo);
    });
}

void Rasteriser::addTexture(RasterTexturePtr texture) {
    // Null is ignored, which lets ripToLibrary pass on the result of a rip that made nothing.
    if (texture) _textureCache.ref().push_back(std::move(texture));
}

RasterTexturePtr Rasteriser::ripOverTexture(RasterTexturePtr texture, const rt::DisplayObjectPtr& clip,
                                            std::string_view name, bool transparent, std::int32_t processFilters,
                                            bool retain, const std::optional<rt::Rectangle>& clipRect,
                                            std::string_view quality) {
    // Both early exits hand back the argument unchanged: null for a caller that wanted a new
    // texture, the untouched bitmap for one that supplied its own.
    if (!_container) {
        rt::Trace::write("Rasteriser::ripOverTexture: " + std::string(name) +
                         " not ripped: the rasteriser is not initialised or has finished ripping");
        return texture;
    }
    if (!clip) {
        rt::Trace::write("Rasteriser::ripOverTexture: " + std::string(name) + " not ripped: no display object");
        return texture;
    }
    const double scale = _scale;
    const bool scaled = scale != 1;
    const double scaleX = clip->scaleX(), scaleY = clip->scaleY();
    std::optional<FilterSnapshot> filters;
    // Scaling comes before measuring, so the bounds, bitmap size and offsets are all in scaled
    // pixels. A clip at scaleX 0.5 with scale 2 is drawn at 1.0. The snapshot has to precede
    // scaleFilters, or it would save the scaled filters.
    if (scaled) {
        filters.emplace(clip);
        clip->setScaleX(scaleX * scale);
        clip->setScaleY(scaleY * scale);
        ClipEffectsUtil::scaleFilters(*clip, scale);
    }

    const bool wasVisible = clip->visible();
    rt::DisplayObjectContainer* parent = clip->parent();
    // Held so that a listener of the stage notices cannot drop the parent meanwhile.
    std::shared_ptr<rt::DisplayObject> parentHold = parent ? parent->weak_from_this().lock() : nullptr;
    // Read before addChild below, which takes the clip out of this parent and with it the index.
    const int index = parent ? parent->getChildIndex(clip.get()) : -1;
    // A hidden object is ripped as if shown; its own flag returns at the end.
    clip->setVisible(true);
    _container->addChild(clip);

    // Measured in the holding container's coordinates, so the clip's own position, rotation and
    // scale are part of the bounds.
    const rt::Rectangle bounds = processFilters == NO_FILTERS ? clip->getBounds(_container.ref().get())
                                                              : ClipEffectsUtil::getFilterBounds(
                                                                    *_container, *clip, processFilters == ALL_FILTERS);
    // Rounded up so that a partly covered last pixel keeps its column or row: a width of 40.2
    // gives 41.
    int width = static_cast<int>(std::ceil(bounds.width)), height = static_cast<int>(std::ceil(bounds.height));
    if (width <= 0 || height <= 0) {
        rt::Trace::write("Rasteriser::ripOverTexture: " + std::string(name) +
                         " has no size; a 1 x 1 transparent texture stands in");
        // Only the empty side is raised: 30 x 0 becomes 30 x 1.
        width = std::max(width, 1);
        height = std::max(height, 1);
    }
    // The size and the transparent flag matter only for a new texture; a supplied one keeps its
    // own size, and its old pixels are not cleared before the drawing.
    if (!texture) texture = std::make_shared<RasterTexture>(width, height, transparent, 0);
    // Shifts the bounds' corner to the bitmap's origin. With bounds.x = -12.5 the content moves
    // right by 12.5, so nothing left of the clip's origin is cut off.
    const rt::Matrix drawing = rt::Matrix::translation(-bounds.x, -bounds.y);
    // The container is drawn rather than the clip, which makes the clip's own transform part of
    // the picture.
    texture->drawWithQuality(*_container, drawing, nullptr, clipRect ? &*clipRect : nullptr, smoothsAt(quality),
                             quality);
    // Truncation goes towards zero: -12.5 is stored as -12, and 12.5 as 12. The texture's frame is
    // not set here; the frame-ripping callers do that.
    texture->offsetX = static_cast<std::int32_t>(std::trunc(bounds.x));
    texture->offsetY = static_cast<std::int32_t>(std::trunc(bounds.y));
    texture->name = std::string(name);
    texture->retain = retain;

    // Undone while the clip is still in the holding container, so its parent does not get it back
    // at the rip scale. The saved factors are written back instead of dividing, which could leave
    // rounding errors.
    if (scaled) {
        clip->setScaleX(scaleX);
        clip->setScaleY(scaleY);
        filters->restore();
    }
    _container->removeChild(clip);
    // A clip that had no parent ends without one.
    if (parent && parentHold) parent->addChildAt(clip, index);
    clip->setVisible(wasVisible);
    return texture;
}

RasterTexturePtr Rasteriser::ripOverTextureClean(RasterTexturePtr texture, const rt::DisplayObjectPtr& clip,
                                                 std::string_view name, bool transparent, std::int32_t processFilters,
                                                 bool retain, const std::optional<rt::Rectangle>& clipRect,
                                                 std::string_view quality) {
    // Leaves the trace line and the return value for a null clip to ripOverTexture, before the
    // clip is read below.
    if (!clip)
        return ripOverTexture(std::move(texture), clip, name, transparent, processFilters, retain, clipRect, quality);
    // The clip's own scaleX and scaleY are not neutralised, so they still show in the result.
    const double rotation = clip->rotation(), alpha = clip->alpha(), x = clip->x(), y = clip->y();
    clip->setRotation(0);
    clip->setAlpha(1);
    clip->setPosition(0, 0);
    texture = ripOverTexture(std::move(texture), clip, name, transparent, processFilters, retain, clipRect, quality);
    clip->setRotation(rotation);
    clip->setAlpha(alpha);
    clip->setPosition(x, y);
    return texture;
}

RasterTexturePtr Rasteriser::ripToTexture(const rt::DisplayObjectPtr& clip, std::string_view name, bool transparent,
                                          std::int32_t processFilters, bool retain,
                                          const std::optional<rt::Rectangle>& clipRect, std::string_view quality) {
    return ripOverTexture(nullptr, clip, name, transparent, processFilters, retain, clipRect, quality);
}

RasterTexturePtr Rasteriser::ripToTextureClean(const rt::DisplayObjectPtr& clip, std::string_view name,
                                               bool transparent, std::int32_t processFilters, bool retain,
                                               const std::optional<rt::Rectangle>& clipRect, std::string_view quality) {
    return ripOverTextureClean(nullptr, clip, name, transparent, processFilters, retain, clipRect, quality);
}

RasterTexturePtr Rasteriser::ripToLibrary(const rt::DisplayObjectPtr& clip, std::string_view name, bool transparent,
                                          std::int32_t processFilters, bool retain,
                                          const std::optional<rt::Rectangle>& clipRect) {
    RasterTexturePtr texture = ripToTexture(clip, name, transparent, processFilters, retain, clipRect);
    // The cache and the caller share one texture object, so a caller that sets its frame
    // afterwards also changes the key under which getTexture finds it.
    addTexture(texture);
    return texture;
}

// An object without frames, or a null clip, counts as one frame.
std::int32_t Rasteriser::lastFrame(const rt::DisplayObjectPtr& clip) {
    auto* frames = dynamic_cast<rt::FrameTarget*>(clip.get());
    return frames ? std::max(frames->totalFrames(), 1) : 1;
}

void Rasteriser::ripFramesToLibrary(const rt::DisplayObjectPtr& clip, std::string_view name, std::int32_t fromFrame,
                                    std::int32_t toFrame, bool transparent, std::int32_t processFilters, bool retain) {
    const std::int32_t last = lastFrame(clip);
    // For a clip of 10 frames, 0 to 0 becomes 1 to 10, and 8 to 20 becomes 8 to 10. Starting at 12
    // leaves the loop below without a pass.
    if (toFrame == 0 || toFrame > last) toFrame = last;
    fromFrame = std::max(fromFrame, 1);
    auto* frames = dynamic_cast<rt::FrameTarget*>(clip.get());
    for (std::int32_t f = fromFrame; f <= toFrame; ++f) {
        // The clip is left standing on the last frame ripped. An object without frames is drawn
        // once and stored as frame 1, not 0.
        if (frames) frames->gotoAndStop(f);
        if (RasterTexturePtr texture = ripToLibrary(clip, name, transparent, processFilters, retain))
            texture->frame = f;
    }
}

void Rasteriser::rip(const AssetClass& asset, bool retain) {
    rt::DisplayObjectPtr instance = asset.make ? asset.make() : nullptr;
    if (!instance) {
        rt::Trace::write("Rasteriser::rip: " + asset.qualifiedName + " made no display object");
        return;
    }
    // Decides the key: a clip with frames is stored from frame 1 even if it has just one, so
    // getTexture with its default frame 0 finds only assets of the other kind.
    if (auto* frames = dynamic_cast<rt::FrameTarget*>(instance.get())) {
        frames->gotoAndStop(1);
        ripFramesToLibrary(instance, asset.className(), 1, lastFrame(instance), true, ALL_FILTERS, retain);
    } else {
        ripToLibrary(instance, asset.className(), true, ALL_FILTERS, retain);
    }
}

// Makes the instance now and draws it later; the queue item keeps it alive until the queue is
// emptied. Frame numbering is the same as in rip().
void Rasteriser::queue(const AssetClass& asset, bool retain) {
    rt::DisplayObjectPtr instance = asset.make ? asset.make() : nullptr;
    if (!instance) {
        rt::Trace::write("Rasteriser::queue: " + asset.qualifiedName + " made no display object");
        return;
    }
    if (auto* frames = dynamic_cast<rt::FrameTarget*>(instance.get())) {
        frames->gotoAndStop(1);
        addFramesToQueue(instance, asset.className(), 1, lastFrame(instance), true, ALL_FILTERS, retain);
    } else {
        addToQueue(instance, asset.className(), true, ALL_FILTERS, retain);
    }
}

void Rasteriser::addToQueue(const rt::DisplayObjectPtr& clip, std::string_view name, bool transparent,
                            std::int32_t processFilters, bool retain, const std::optional<rt::Rectangle>& clipRect) {
    auto item = std::make_shared<RasteriserQueueItem>();
    item->ripType = RasteriserQueueItem::TYPE_SINGLEFRAME;
    item->clip = clip;
    item->name = std::string(name);
    item->transparent = transparent;
    item->processFilters = processFilters;
    item->retain = retain;
    item->clipRect = clipRect;
    // Captured now, so a later setScale does not affect images already queued.
    item->scale = _scale;
    _ripQueue.ref().push_back(std::move(item));
    _ripFramesTotal += 1;
}

void Rasteriser::addFramesToQueue(const rt::DisplayObjectPtr& clip, std::string_view name, std::int32_t fromFrame,
                                  std::int32_t toFrame, bool transparent, std::int32_t processFilters, bool retain) {
    const std::int32_t last = lastFrame(clip);
    if (toFrame == 0 || toFrame > last) toFrame = last;
    fromFrame = std::max(fromFrame, 1);
    // Needed because processQueueImage tests the end of the range only after ripping: an empty
    // range would still yield one image, and its count would lower the total.
    if (fromFrame > toFrame) {
        rt::Trace::write("Rasteriser::addFramesToQueue: " + std::string(name) + " has no frames " +
                         std::to_string(fromFrame) + " to " + std::to_string(toFrame) + "; nothing queued");
        return;
    }
    auto item = std::make_shared<RasteriserQueueItem>();
    item->ripType = RasteriserQueueItem::TYPE_FRAMES;
    item->clip = clip;
    item->name = std::string(name);
    item->fromFrame = fromFrame;
    item->toFrame = toFrame;
    item->transparent = transparent;
    item->processFilters = processFilters;
    item->retain = retain;
    item->scale = _scale;
    _ripQueue.ref().push_back(std::move(item));
    // Both ends are included: frames 3 to 7 add 5. Adding to a running queue is allowed and raises
    // the total that progress reports.
    _ripFramesTotal += toFrame - fromFrame + 1;
}

void Rasteriser::queueStart(const ProgressCallback& progressCallback, const CompleteCallback& completeCallback) {
    if (_ripQueueProcessing || _ripQueue.ref().empty()) return;
    const double fps = _stage ? _stage->frameRate() : Engine::targetFrameRate();
    // Seconds per frame, limited, then in ms: 60 fps gives about 16.7, 200 fps is raised to 10,
    // and 0.5 fps is cut to 1000.
    _ripStepPeriod = std::clamp(1 / fps, 0.01, 1.0) * 1000;
    _ripQueueIndex = 0;
    _ripQueueItem = _ripQueue.ref().front();
    _ripQueueFrame = _ripQueueItem->fromFrame;
    _ripProgressCallback = progressCallback;
    _ripCompleteCallback = completeCallback;
    _ripFramesComplete = 0;
    _ripQueueProcessing = true;
    // Registered last, when the state that queueStep reads is complete.
    Engine::addEnterFrameCallback(FrameCallback(&Rasteriser::queueStep));
}

// The flag outlives a cancel, so a queue cancelled while paused starts its next run paused until
// this is called with false.
void Rasteriser::queuePause(bool state) {
    if (_ripQueueProcessing) _ripQueuePaused = state;
}

// Also the normal end of a run, through finishQueue. The completed count is left standing and goes
// back to 0 only in queueStart.
void Rasteriser::queueCancel() {
    Engine::removeEnterFrameCallback(FrameCallback(&Rasteriser::queueStep));
    _ripQueue.ref().clear();
    _ripQueueItem = nullptr;
    _ripQueueIndex = 0;
    _ripQueueFrame = 0;
    _ripFramesTotal = 0;
    _ripQueueProcessing = false;
    _ripProgressCallback = nullptr;
    _ripCompleteCallback = nullptr;
}

void Rasteriser::queueStep(double) {
    if (!_ripQueueProcessing || _ripQueuePaused) return;
    if (!_container) {
        rt::Trace::write("Rasteriser::queueStep: no holding container; the queue stops");
        // Drops the callbacks too, so a queue stopped this way reports no completion.
        queueCancel();
        return;
    }
    const std::int64_t start = rt::Clock::millisSinceStart();
    // The time is checked after each image, so even one that takes longer than the budget makes
    // progress. Returning on true skips the progress call below, as finishQueue has already sent
    // the last one and reset the totals.
    do {
        if (processQueueImage()) return;
    } while (static_cast<double>(rt::Clock::millisSinceStart() - start) < _ripStepPeriod.ref());
    callGuarded("Rasteriser::queueStep", _ripProgressCallback, _ripFramesTotal, _ripFramesComplete);
}

bool Rasteriser::processQueueImage() {
    // A local owner keeps the item alive even if the queue is emptied during the rip.
    const std::shared_ptr<RasteriserQueueItem> item = _ripQueueItem;
    // Ripped at the scale it was queued with.
    const double scaleNow = _scale;
    _scale = item->scale;
    // Starts as true so that an exception gives up the rest of a frame item; otherwise the same
    // frame would be tried again on the next call.
    bool itemDone = true;
    try {
        if (item->ripType == RasteriserQueueItem::TYPE_FRAMES) {
            if (auto* frames = dynamic_cast<rt::FrameTarget*>(item->clip.get())) frames->gotoAndStop(_ripQueueFrame);
            if (RasterTexturePtr texture =
                    ripToLibrary(item->clip, item->name, item->transparent, item->processFilters, item->retain))
                texture->frame = _ripQueueFrame;
            // For a range of 3 to 7 the item is done when this reaches 8.
            ++_ripQueueFrame;
            itemDone = _ripQueueFrame > item->toFrame;
        } else {
            ripToLibrary(item->clip, item->name, item->transparent, item->processFilters, item->retain, item->clipRect);
        }
    } catch (const std::exception& e) {
        rt::Trace::write("Rasteriser::queueStep: " + item->name + " failed: " + e.what());
    }
    // Placed after the catch, so the caller's scale returns when the rip threw a standard
    // exception as well.
    _scale = scaleNow;
    // Counts attempts: an image that failed or made no texture is included.
    ++_ripFramesComplete;
    if (!itemDone) return false;
    // The size is read afresh here, so items appended during the run are still worked through.
    if (static_cast<std::size_t>(++_ripQueueIndex) >= _ripQueue.ref().size()) {
        finishQueue();
        return true;
    }
    _ripQueueItem = _ripQueue[static_cast<std::size_t>(_ripQueueIndex)];
    _ripQueueFrame = _ripQueueItem->fromFrame;
    return false;
}

void Rasteriser::finishQueue() {
    // Copied first because queueCancel clears the total and both callbacks. Cancelling before the
    // calls means that a completion callback can fill and start a new queue without this code
    // wiping it afterwards.
    const std::int32_t total = _ripFramesTotal, done = _ripFramesComplete;
    const ProgressCallback progress = _ripProgressCallback;
    const CompleteCallback complete = _ripCompleteCallback;
    queueCancel();
    callGuarded("Rasteriser::queueStep", progress, total, done);
    callGuarded("Rasteriser::queueStep", complete);
}

// The queue figure counts items, not images: a clip of 10 frames is one entry, and finished items
// are included until the whole queue ends. Textures of a sequence are listed as name:frame, single
// images by name alone.
void Rasteriser::traceInfo(bool comprehensive) {
    rt::Trace::write("Rasteriser::traceInfo");
    rt::Trace::write("  textures: " + std::to_string(_textureCache.ref().size()));
    if (comprehensive)
        for (const auto& t : _textureCache)
            rt::Trace::write("    " + t->name + (t->frame > 0 ? ":" + std::to_string(t->frame) : std::string()));
    rt::Trace::write("  queue: " + std::to_string(_ripQueue.ref().size()));
    if (comprehensive)
        for (const auto& item : _ripQueue) rt::Trace::write("    " + item->name);
}

}  // namespace fw
