#include "runtime/render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "runtime/display/BitmapData.h"
#include "runtime/display/DisplayObjectContainer.h"
#include "runtime/display/Filters.h"
#include "runtime/display/Stage.h"

namespace rt {

namespace {

// Off-screen pictures larger than this on a side are not made (they would be mostly unseen).
constexpr int MAX_SIDE = 4096;
// Curves flattened to a third of a pixel: no visible difference, fewer edges to fill.
constexpr double TOLERANCE = 0.3;

Matrix currentMatrix(cairo_t* cr) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

// One picture of a cached object and what it was drawn for. A picture drawn without
// filters holds the object's own colours.
struct Picture {
    cairo_surface_t* surface = nullptr;
    int width = 0, height = 0;          // the part of `surface` that holds the picture
    double a = 0, b = 0, c = 0, d = 0;  // the device map's linear part
    ColorTransform colour;              // drawn into the picture (filtered objects only)
    bool colourBaked = false;
    double originX = 0, originY = 0;  // where the picture's corner sits, relative to the object's origin
    std::uint64_t drawnAt = 0;        // the latest revision when drawn
    std::uint64_t serial = 0;         // which drawing this is
    std::uint64_t used = 0;           // when last shown
    // The subtree drawn, in order, each object with its number of children: a clip back
    // on a frame it showed before finds its picture by this.
    std::vector<std::pair<const DisplayObject*, std::size_t>> shape;
};

// What a cached object keeps: a picture for each arrangement of its subtree seen lately
// (the frames of the clips in it), so that going back to a frame is a copy. Its colour
// transform is applied to a copy of the picture shown (`tinted`), kept while both stay.
struct BitmapCache : RenderCache {
    std::vector<Picture> pictures;
    int current = -1;  // the picture shown last, still right while the object is clean
    std::vector<std::pair<const DisplayObject*, std::size_t>> scratch;
    cairo_surface_t* tinted = nullptr;
    ColorTransform tint;           // what `tinted` holds
    std::uint64_t tintedFrom = 0;  // of which picture's drawing
    std::uint64_t clock = 0;
    ~BitmapCache() override {
        for (auto& p : pictures)
            if (p.surface) cairo_surface_destroy(p.surface);
        if (tinted) cairo_surface_destroy(tinted);
    }
};

// Pictures kept per cached object; the one shown least lately makes room.
constexpr std::size_t MAX_PICTURES = 8;
std::uint64_t g_serial = 0;

// Lists the subtree of `obj` (itself included) into `out`; returns the highest revision
// in it, its root's placement left out (the picture does not hold it). With `clear`, the
// objects are marked seen and nested pictures must be looked up again.
std::uint64_t listSubtree(DisplayObject& obj, std::vector<std::pair<const DisplayObject*, std::size_t>>& out,
                          bool clear, bool root = true) {
    std::uint64_t top = root ? obj.revision() : std::max(obj.revision(), obj.placement());
    DisplayObjectContainer* box = obj.asContainer();
    out.emplace_back(&obj, box ? box->children().size() : 0);
    if (clear) {
        obj.clearDirty();
        if (auto* nested = dynamic_cast<BitmapCache*>(obj.renderCache().get())) nested->current = -1;
    }
    if (box)
        for (const auto& child : box->children()) top = std::max(top, listSubtree(*child, out, clear, false));
    return top;
}

// How far a picture drawn under linear map `drawn` would be stretched shown under `now`
// (the larger singular value of now * drawn^-1); infinite when `drawn` is singular.
double stretch(const Matrix& drawn, const Matrix& now, Matrix& relative) {
    const double det = drawn.a * drawn.d - drawn.b * drawn.c;
    if (std::abs(det) < 1e-12) return HUGE_VAL;
    const Matrix inverse{drawn.d / det, -drawn.b / det, -drawn.c / det, drawn.a / det, 0, 0};
    relative = Matrix::product(inverse, Matrix{now.a, now.b, now.c, now.d, 0, 0});
    const Matrix& r = relative;
    const double p = r.a * r.a + r.b * r.b, q = r.c * r.c + r.d * r.d, x = r.a * r.c + r.b * r.d;
    return std::sqrt((p + q) / 2 + std::sqrt((p - q) * (p - q) / 4 + x * x));
}

// Copies the w x h pixels at (x, y) of one image surface to the same place of another
// (both flushed; the caller marks the target dirty).
void copyPixels(cairo_surface_t* from, cairo_surface_t* to, int x, int y, int w, int h) {
    const int fromStride = cairo_image_surface_get_stride(from), toStride = cairo_image_surface_get_stride(to);
    const unsigned char* src = cairo_image_surface_get_data(from);
    unsigned char* dst = cairo_image_surface_get_data(to);
    for (int row = y; row < y + h; ++row)
        std::copy_n(src + static_cast<std::ptrdiff_t>(row) * fromStride + 4 * x, 4 * w,
                    dst + static_cast<std::ptrdiff_t>(row) * toStride + 4 * x);
}

// A transparent surface of at least w x h, the old one when it is big enough and not
// much bigger.
cairo_surface_t* reuseSurface(cairo_surface_t* old, int w, int h) {
    if (old) {
        const int ow = cairo_image_surface_get_width(old), oh = cairo_image_surface_get_height(old);
        if (ow >= w && oh >= h && ow * oh <= 2 * w * h + 4096) {
            cairo_t* cr = cairo_create(old);
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_paint(cr);
            cairo_destroy(cr);
            return old;
        }
        cairo_surface_destroy(old);
    }
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
}

// Pictures shown more than this much larger than drawn are drawn again, sharp.
constexpr double MAX_STRETCH = 1.5;

// How far filters inside the subtree reach beyond its bounds (device pixels, roughly).
double filterReach(const DisplayObject& obj) {
    const double reach = BitmapFilter::reachOf(obj.filters());
    double inner = 0;
    if (const DisplayObjectContainer* box = obj.asContainer())
        for (const auto& c : box->children()) inner = std::max(inner, filterReach(*c));
    return reach + inner;
}

// Clips to the device box of `obj` (plus room) so that groups stay small.
void clipToBounds(cairo_t* cr, const DisplayObject& obj, double pad) {
    Matrix m = currentMatrix(cr);
    Rectangle b = obj.boundsIn(m, true);
    b.inflate(pad + 1, pad + 1);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, std::floor(b.x), std::floor(b.y), std::ceil(b.width) + 1, std::ceil(b.height) + 1);
    cairo_restore(cr);
    cairo_clip(cr);
}

}  // namespace

namespace {

void paintOffScreen(cairo_t* cr, DisplayObject& source, const ColorTransform& colour) {
    Renderer renderer(false);
    renderer.renderContent(cr, source, colour);
}

const bool g_painterInstalled = (BitmapData::setContentPainter(&paintOffScreen), true);

}  // namespace

// Named on the link line of every program that uses the runtime, so that this file (and the
// painter it installs) is always linked in.
extern "C" const bool tp_runtime_renderer = g_painterInstalled;

Renderer::Renderer(bool tracksChanges) : _tracksChanges(tracksChanges) {}

Renderer::~Renderer() {
    if (_frame) cairo_surface_destroy(_frame);
    if (_spare) cairo_surface_destroy(_spare);
}

bool Renderer::frameFits(const Stage& stage) const {
    const int w = std::max(1, stage.stageWidth()), h = std::max(1, stage.stageHeight());
    return _frame && cairo_image_surface_get_width(_frame) == w && cairo_image_surface_get_height(_frame) == h;
}

bool Renderer::stageChanged(const Stage& stage) const {
    return !frameFits(stage) || stage.dirty() || stage.color != _frameColour;
}

cairo_surface_t* Renderer::renderStage(Stage& stage) {
    int w = std::max(1, stage.stageWidth()), h = std::max(1, stage.stageHeight());
    // What the tracking cannot bound: a new frame, its size or colour, the stage's own
    // filters, mask or picture.
    const bool fits = frameFits(stage);
    bool whole =
        !fits || stage.color != _frameColour || !stage.filters().empty() || stage.mask() || stage.cacheAsBitmap();
    _frameColour = stage.color;
    if (!fits) {
        if (_frame) cairo_surface_destroy(_frame);
        _frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    }
    _damage.reset(w, h, MAX_PARTIAL_SHARE);
    whole = !_tracker.walk(stage, whole ? nullptr : &_damage) || whole || _damage.whole();
    if (whole) {
        _damage.reset(w, h);
        _damage.addAll();
    } else if (_damage.empty()) {
        // Nothing to draw (what changed shows nowhere): the stage is as seen.
        if (_tracksChanges) stage.clearDirty();
        return _frame;
    }
    const std::uint32_t c = stage.color;
    auto paintBackground = [&](cairo_t* cr) {
        cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    };
    if (whole) {
        cairo_t* cr = cairo_create(_frame);
        cairo_set_tolerance(cr, TOLERANCE);
        paintBackground(cr);
        render(cr, stage);
        cairo_destroy(cr);
        cairo_surface_flush(_frame);
        return _frame;
    }
    // Gradients and groups come out a little different when the drawing is cut by a clip,
    // so the boxes are not clipped: everything that reaches them is drawn whole on a spare
    // frame, and the boxes are copied over.
    if (!_spare || cairo_image_surface_get_width(_spare) != w || cairo_image_surface_get_height(_spare) != h) {
        if (_spare) cairo_surface_destroy(_spare);
        _spare = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    }
    cairo_t* cr = cairo_create(_spare);
    cairo_set_tolerance(cr, TOLERANCE);
    cairo_save(cr);
    for (const Rectangle& box : _damage.boxes()) cairo_rectangle(cr, box.x, box.y, box.width, box.height);
    cairo_clip(cr);
    paintBackground(cr);
    cairo_restore(cr);
    _cull = &_damage.boxes();
    render(cr, stage);
    _cull = nullptr;
    cairo_destroy(cr);
    cairo_surface_flush(_spare);
    cairo_surface_flush(_frame);
    for (const Rectangle& box : _damage.boxes())
        copyPixels(_spare, _frame, static_cast<int>(box.x), static_cast<int>(box.y), static_cast<int>(box.width),
                   static_cast<int>(box.height));
    cairo_surface_mark_dirty(_frame);
    return _frame;
}

void Renderer::render(cairo_t* cr, DisplayObject& obj, const ColorTransform& colour) {
    renderObject(cr, obj, obj.transformMatrix(), colour);
}

void Renderer::renderContent(cairo_t* cr, DisplayObject& obj, const ColorTransform& colour) {
    cairo_save(cr);
    paintTree(cr, obj, colour);
    cairo_restore(cr);
}

void Renderer::renderObject(cairo_t* cr, DisplayObject& obj, const Matrix& local, const ColorTransform& parentColour) {
    if (!obj.visible() || obj.isMask() || obj.alpha() <= 0) return;
    // A scale of 0 shows nothing, and cairo would refuse every later drawing of the frame.
    if (local.a * local.d - local.b * local.c == 0) return;
    cairo_save(cr);
    cairo_matrix_t cm{local.a, local.b, local.c, local.d, local.tx, local.ty};
    cairo_transform(cr, &cm);
    ColorTransform colour = ColorTransform::product(obj.colorTransform(), parentColour);
    double alpha = obj.alpha();
    const DisplayObjectContainer* box = obj.asContainer();
    bool offscreen = !obj.filters().empty() || obj.cacheAsBitmap();
    bool leaf = !box || box->numChildren() == 0;
    if (alpha < 1 && leaf && !offscreen) {
        // One painting only: its alpha can go straight into the colours.
        colour.alphaMultiplier *= alpha;
        colour.alphaOffset *= alpha;
        alpha = 1;
    }
    bool masked = obj.mask() != nullptr;
    bool group = masked || (alpha < 1 && !offscreen);
    if (group) {
        clipToBounds(cr, obj, filterReach(obj));
        cairo_push_group(cr);
    }
    if (offscreen) {
        paintCached(cr, obj, colour, group ? 1 : alpha);
    } else {
        paintTree(cr, obj, colour);
    }
    if (group) {
        cairo_pattern_t* content = cairo_pop_group(cr);
        if (masked) {
            cairo_push_group(cr);
            paintMaskShape(cr, obj);
            cairo_pattern_t* maskPattern = cairo_pop_group(cr);
            if (alpha < 1) {
                // Fold the alpha into the content before masking.
                cairo_push_group(cr);
                cairo_set_source(cr, content);
                cairo_paint_with_alpha(cr, alpha);
                cairo_pattern_destroy(content);
                content = cairo_pop_group(cr);
            }
            cairo_set_source(cr, content);
            cairo_mask(cr, maskPattern);
            cairo_pattern_destroy(maskPattern);
        } else {
            cairo_set_source(cr, content);
            cairo_paint_with_alpha(cr, alpha);
        }
        cairo_pattern_destroy(content);
    }
    cairo_restore(cr);
}

// Whether a local box can show at all under the current clip.
bool inClip(cairo_t* cr, const Rectangle& box) {
    double x0, y0, x1, y1;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    Rectangle b = box;
    b.inflate(2, 2);  // anti-aliased edges and hairlines
    return b.right() >= x0 && b.x <= x1 && b.bottom() >= y0 && b.y <= y1;
}

void Renderer::paintTree(cairo_t* cr, DisplayObject& obj, const ColorTransform& colour) {
    Rectangle content = obj.contentBounds();
    if (!content.isEmpty()) {
        double over = obj.contentOvershoot();
        content.inflate(over, over);
        if (inClip(cr, content)) obj.drawContent(cr, colour);
    }
    if (DisplayObjectContainer* box = obj.asContainer()) paintChildren(cr, *box, colour);
    if (_tracksChanges) obj.clearDirty();
}

void Renderer::paintChildren(cairo_t* cr, DisplayObjectContainer& box, const ColorTransform& colour) {
    const auto& children = box.children();
    const std::vector<ChangeTracker::Shown>* shown = _cull ? _tracker.children(&box) : nullptr;
    if (shown && shown->size() != children.size()) shown = nullptr;
    for (std::size_t i = 0; i < children.size(); ++i) {
        DisplayObject& child = *children[i];
        if (shown && (*shown)[i].object == &child) {
            Rectangle reach = (*shown)[i].box;
            reach.inflate(ChangeTracker::PAD, ChangeTracker::PAD);
            if (std::none_of(_cull->begin(), _cull->end(), [&](const Rectangle& b) { return reach.intersects(b); }))
                continue;
        }
        renderObject(cr, child, child.transformMatrix(), colour);
    }
}

void Renderer::paintMaskShape(cairo_t* cr, DisplayObject& obj) {
    DisplayObject& mask = *obj.mask();
    // The mask relative to the masked object: through the root when it has a parent,
    // else as a sibling in the masked object's parent.
    Matrix rel;
    if (mask.parent())
        rel = Matrix::product(mask.concatenatedMatrix(), obj.concatenatedMatrix().inverted());
    else
        rel = Matrix::product(mask.transformMatrix(), obj.transformMatrix().inverted());
    cairo_save(cr);
    cairo_matrix_t cm{rel.a, rel.b, rel.c, rel.d, rel.tx, rel.ty};
    cairo_transform(cr, &cm);
    const std::vector<Rectangle>* cull = std::exchange(_cull, nullptr);
    paintTree(cr, mask, {});
    _cull = cull;
    cairo_restore(cr);
}

void Renderer::paintCached(cairo_t* cr, DisplayObject& obj, const ColorTransform& colour, double alpha) {
    Matrix m = currentMatrix(cr);
    const bool keep = obj.cacheAsBitmap();
    // Filters work on the coloured picture, so a filtered one is drawn in its colours.
    const bool bakeColour = !obj.filters().empty();
    constexpr double EPS = 1e-6;
    Matrix relative;
    bool sameMap = false;
    // Whether `p` can be shown under the current map and colours.
    auto fits = [&](const Picture& p) {
        if (!p.surface || p.colourBaked != bakeColour || (bakeColour && !(p.colour == colour))) return false;
        sameMap = std::abs(p.a - m.a) < EPS && std::abs(p.b - m.b) < EPS && std::abs(p.c - m.c) < EPS &&
                  std::abs(p.d - m.d) < EPS;
        // A kept picture serves under any map that does not blow it up; a passing one
        // (filters alone) only under its own.
        return sameMap || (keep && stretch(Matrix{p.a, p.b, p.c, p.d, 0, 0}, m, relative) <= MAX_STRETCH);
    };
    BitmapCache* cache = nullptr;
    Picture* picture = nullptr;
    if (keep) {
        cache = dynamic_cast<BitmapCache*>(obj.renderCache().get());
        if (!cache) {
            obj.renderCache() = std::make_unique<BitmapCache>();
            cache = static_cast<BitmapCache*>(obj.renderCache().get());
        }
        if (cache->current >= 0 && !obj.dirty() && fits(cache->pictures[cache->current]))
            picture = &cache->pictures[cache->current];
    } else {
        if (_passingDepth == _passing.size()) _passing.push_back(std::make_unique<BitmapCache>());
        cache = static_cast<BitmapCache*>(_passing[_passingDepth].get());
    }
    // A filtered object inside this one's subtree draws on the next depth's pictures.
    struct DepthScope {
        std::size_t& depth;
        bool entered;
        ~DepthScope() {
            if (entered) --depth;
        }
    } depthScope{_passingDepth, !keep};
    if (!keep) ++_passingDepth;
    if (!picture) {
        cache->scratch.clear();
        const std::uint64_t newest = listSubtree(obj, cache->scratch, _tracksChanges);
        // One picture per arrangement: a stale one of the same arrangement is drawn over.
        int slot = -1;
        for (std::size_t i = 0; i < cache->pictures.size(); ++i) {
            if (cache->pictures[i].shape != cache->scratch) continue;
            slot = static_cast<int>(i);
            if (cache->pictures[i].drawnAt >= newest && fits(cache->pictures[i])) picture = &cache->pictures[i];
            break;
        }
        if (!picture) {
            sameMap = true;
            if (slot < 0 && cache->pictures.size() < MAX_PICTURES) {
                cache->pictures.emplace_back();
                slot = static_cast<int>(cache->pictures.size()) - 1;
            } else if (slot < 0) {
                slot = 0;
                for (std::size_t i = 1; i < cache->pictures.size(); ++i)
                    if (cache->pictures[i].used < cache->pictures[slot].used) slot = static_cast<int>(i);
            }
            Picture& p = cache->pictures[slot];
            // Drawn with the device map's linear part; the translation is applied when painting.
            Matrix linear{m.a, m.b, m.c, m.d, 0, 0};
            Rectangle b = obj.boundsIn(linear, true);
            // Room for the filters of the children too.
            double inner = 0;
            if (const DisplayObjectContainer* box = obj.asContainer())
                for (const auto& c : box->children()) inner = std::max(inner, filterReach(*c));
            double l, t, r, btm;
            BitmapFilter::extentOf(obj.filters(), l, t, r, btm);
            l += inner;
            t += inner;
            r += inner;
            btm += inner;
            double x0 = std::floor(b.x - l - 1), y0 = std::floor(b.y - t - 1);
            int w = static_cast<int>(std::ceil(b.right() + r + 1 - x0)),
                h = static_cast<int>(std::ceil(b.bottom() + btm + 1 - y0));
            p.a = m.a;
            p.b = m.b;
            p.c = m.c;
            p.d = m.d;
            p.colour = bakeColour ? colour : ColorTransform{};
            p.colourBaked = bakeColour;
            p.originX = x0;
            p.originY = y0;
            p.width = w;
            p.height = h;
            p.drawnAt = DisplayObject::latestRevision();
            p.serial = ++g_serial;
            p.shape = cache->scratch;
            if (!b.isEmpty() && w > 0 && h > 0 && w <= MAX_SIDE && h <= MAX_SIDE) {
                p.surface = reuseSurface(p.surface, w, h);
                cairo_t* off = cairo_create(p.surface);
                cairo_set_tolerance(off, TOLERANCE);
                cairo_rectangle(off, 0, 0, w, h);
                cairo_clip(off);
                cairo_translate(off, -x0, -y0);
                cairo_matrix_t lm{m.a, m.b, m.c, m.d, 0, 0};
                cairo_transform(off, &lm);
                // The picture is drawn whole, whatever part of the frame is being drawn.
                const std::vector<Rectangle>* cull = std::exchange(_cull, nullptr);
                paintTree(off, obj, p.colour);
                _cull = cull;
                cairo_destroy(off);
                if (!obj.filters().empty()) {
                    // The filters see exactly the picture's part of a reused surface.
                    cairo_surface_t* part = cairo_image_surface_create_for_data(
                        cairo_image_surface_get_data(p.surface), CAIRO_FORMAT_ARGB32, w, h,
                        cairo_image_surface_get_stride(p.surface));
                    Filters::apply(part, obj.filters());
                    cairo_surface_destroy(part);
                    cairo_surface_mark_dirty(p.surface);
                }
                if (keep) ++_cacheRedraws;
                picture = &p;
            } else {
                if (p.surface) cairo_surface_destroy(p.surface);
                p.surface = nullptr;
                p.shape.clear();  // nothing kept to find again
            }
        }
    }
    if (!picture) {
        cache->current = -1;
        if (obj.boundsIn(m, true).isEmpty()) return;
        // Too large for a picture of its own: drawn directly, without its filters.
        if (alpha < 1) cairo_push_group(cr);
        paintTree(cr, obj, colour);
        if (alpha < 1) {
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, alpha);
        }
        return;
    }
    cache->current = static_cast<int>(picture - cache->pictures.data());
    picture->used = ++cache->clock;
    cairo_surface_t* shown = picture->surface;
    if (!picture->colourBaked && !colour.isIdentity()) {
        // The colour transform on a copy, made again only when it or the picture changes.
        if (!cache->tinted || !(cache->tint == colour) || cache->tintedFrom != picture->serial) {
            cache->tinted = reuseSurface(cache->tinted, picture->width, picture->height);
            cairo_surface_flush(picture->surface);
            cairo_surface_flush(cache->tinted);
            copyPixels(picture->surface, cache->tinted, 0, 0, picture->width, picture->height);
            colour.applyToPixels(cairo_image_surface_get_data(cache->tinted), picture->width, picture->height,
                                 cairo_image_surface_get_stride(cache->tinted));
            cairo_surface_mark_dirty(cache->tinted);
            cache->tint = colour;
            cache->tintedFrom = picture->serial;
        }
        shown = cache->tinted;
    }
    cairo_save(cr);
    cairo_identity_matrix(cr);
    if (sameMap) {
        // Whole pixels keep the copy a plain blit.
        double px = std::round(m.tx + picture->originX), py = std::round(m.ty + picture->originY);
        cairo_set_source_surface(cr, shown, px, py);
    } else {
        // The picture mapped from the map it was drawn under to the one it is shown under.
        cairo_matrix_t mapped{relative.a, relative.b, relative.c, relative.d, m.tx, m.ty};
        cairo_transform(cr, &mapped);
        cairo_translate(cr, picture->originX, picture->originY);
        cairo_set_source_surface(cr, shown, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    }
    if (alpha < 1)
        cairo_paint_with_alpha(cr, alpha);
    else
        cairo_paint(cr);
    cairo_restore(cr);
}

}  // namespace rt
