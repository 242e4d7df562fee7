#include "runtime/render/Renderer.h"

#include <algorithm>
#include <cmath>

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

// What a cached object keeps: its picture and what it was drawn for.
struct BitmapCache : RenderCache {
    cairo_surface_t* surface = nullptr;
    double a = 0, b = 0, c = 0, d = 0;  // the device map's linear part
    ColorTransform colour;
    double originX = 0, originY = 0;    // where the picture's corner sits, relative to the object's origin
    ~BitmapCache() override {
        if (surface) cairo_surface_destroy(surface);
    }
};

// How far filters inside the subtree reach beyond its bounds (device pixels, roughly).
double filterReach(const DisplayObject& obj) {
    double reach = 0;
    for (auto& f : obj.filters()) {
        double l, t, r, b;
        f.extent(l, t, r, b);
        reach += std::max({l, t, r, b});
    }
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
}

cairo_surface_t* Renderer::renderStage(Stage& stage) {
    int w = std::max(1, stage.stageWidth()), h = std::max(1, stage.stageHeight());
    if (!_frame || cairo_image_surface_get_width(_frame) != w || cairo_image_surface_get_height(_frame) != h) {
        if (_frame) cairo_surface_destroy(_frame);
        _frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    }
    cairo_t* cr = cairo_create(_frame);
    cairo_set_tolerance(cr, TOLERANCE);
    std::uint32_t c = stage.color;
    cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    render(cr, stage);
    cairo_destroy(cr);
    cairo_surface_flush(_frame);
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
    if (DisplayObjectContainer* box = obj.asContainer()) {
        for (const auto& child : box->children()) renderObject(cr, *child, child->transformMatrix(), colour);
    }
    if (_tracksChanges) obj.clearDirty();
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
    paintTree(cr, mask, {});
    cairo_restore(cr);
}

void Renderer::paintCached(cairo_t* cr, DisplayObject& obj, const ColorTransform& colour, double alpha) {
    Matrix m = currentMatrix(cr);
    auto* cache = dynamic_cast<BitmapCache*>(obj.renderCache().get());
    bool keep = obj.cacheAsBitmap();
    constexpr double EPS = 1e-6;
    bool valid = cache && cache->surface && !obj.dirty() && std::abs(cache->a - m.a) < EPS &&
                 std::abs(cache->b - m.b) < EPS && std::abs(cache->c - m.c) < EPS && std::abs(cache->d - m.d) < EPS &&
                 cache->colour == colour;
    std::unique_ptr<BitmapCache> temp;
    if (!valid) {
        if (!keep) {
            temp = std::make_unique<BitmapCache>();
            cache = temp.get();
        } else if (!cache) {
            obj.renderCache() = std::make_unique<BitmapCache>();
            cache = static_cast<BitmapCache*>(obj.renderCache().get());
        }
        if (cache->surface) cairo_surface_destroy(cache->surface);
        cache->surface = nullptr;
        // Drawn with the device map's linear part; the translation is applied when painting.
        Matrix linear{m.a, m.b, m.c, m.d, 0, 0};
        Rectangle b = obj.boundsIn(linear, true);
        // Room for the filters of the children too.
        double inner = 0;
        if (const DisplayObjectContainer* box = obj.asContainer())
            for (const auto& c : box->children()) inner = std::max(inner, filterReach(*c));
        double l = inner, t = inner, r = inner, btm = inner;
        for (auto& f : obj.filters()) {
            double fl, ft, fr, fb;
            f.extent(fl, ft, fr, fb);
            l += fl;
            t += ft;
            r += fr;
            btm += fb;
        }
        double x0 = std::floor(b.x - l - 1), y0 = std::floor(b.y - t - 1);
        int w = static_cast<int>(std::ceil(b.right() + r + 1 - x0)), h = static_cast<int>(std::ceil(b.bottom() + btm + 1 - y0));
        cache->a = m.a;
        cache->b = m.b;
        cache->c = m.c;
        cache->d = m.d;
        cache->colour = colour;
        cache->originX = x0;
        cache->originY = y0;
        if (!b.isEmpty() && w > 0 && h > 0 && w <= MAX_SIDE && h <= MAX_SIDE) {
            cache->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
            cairo_t* off = cairo_create(cache->surface);
            cairo_set_tolerance(off, TOLERANCE);
            cairo_translate(off, -x0, -y0);
            cairo_matrix_t lm{m.a, m.b, m.c, m.d, 0, 0};
            cairo_transform(off, &lm);
            paintTree(off, obj, colour);
            cairo_destroy(off);
            Filters::apply(cache->surface, obj.filters());
            if (keep) ++_cacheRedraws;
        } else if (_tracksChanges) {
            obj.clearDirty();
        }
    }
    if (!cache->surface) {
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
    cairo_save(cr);
    cairo_identity_matrix(cr);
    // Whole pixels keep the copy a plain blit.
    double px = std::round(m.tx + cache->originX), py = std::round(m.ty + cache->originY);
    cairo_set_source_surface(cr, cache->surface, px, py);
    if (alpha < 1)
        cairo_paint_with_alpha(cr, alpha);
    else
        cairo_paint(cr);
    cairo_restore(cr);
}

}  // namespace rt
