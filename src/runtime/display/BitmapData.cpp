/*
 * Keeps a picture as a cairo ARGB32 surface and edits it either directly in memory or by painting
 * through cairo. Cairo stores colours multiplied by alpha, so single pixels are converted on the
 * way in and out. Direct writes are enclosed by a flush before and a dirty mark after, to keep
 * cairo's own view of the surface in step. Edits finish by invalidating the registered viewers.
 * Display objects are painted by a function installed through setContentPainter, and until then
 * such draws only write a trace.
 */
#include "runtime/display/BitmapData.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/Strings.h"
#include "runtime/core/Trace.h"
#include "runtime/display/Bitmap.h"
#include "runtime/display/DisplayObject.h"
#include "runtime/display/Filters.h"

namespace rt {

namespace {

BitmapData::ContentPainter g_contentPainter = nullptr;

// Rows lie a stride apart, which cairo chooses and which may be more than width * 4 bytes, so a
// row must not be reached by counting pixels from the start.
std::uint32_t* row(cairo_surface_t* s, int y) {
    return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) +
                                            static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(s));
}

// Divides each colour by alpha, rounding to nearest: 0x80400000 has alpha 128 and red 64, and (64
// * 255 + 64) / 128 = 128 gives 0x80800000. The cap at 255 keeps a colour larger than its alpha
// from spilling into the next channel.
std::uint32_t unpremultiply(std::uint32_t p) {
    std::uint32_t a = p >> 24;
    if (a == 0) return 0;
    if (a == 255) return p;
    auto c = [&](int s) { return std::min<std::uint32_t>(255, (((p >> s) & 0xFF) * 255 + a / 2) / a) << s; };
    return a << 24 | c(16) | c(8) | c(0);
}

// The inverse of unpremultiply, but lossy at low alpha: 0x01800000 is stored with red (128 + 127)
// / 255 = 1 and reads back as 0x01FF0000.
std::uint32_t premultiply(std::uint32_t p) {
    std::uint32_t a = p >> 24;
    if (a == 255) return p;
    auto c = [&](int s) { return ((((p >> s) & 0xFF) * a + 127) / 255) << s; };
    return a << 24 | c(16) | c(8) | c(0);
}

int shiftOf(BitmapChannel c) {
    switch (c) {
        case BitmapChannel::Red: return 16;
        case BitmapChannel::Green: return 8;
        case BitmapChannel::Blue: return 0;
        case BitmapChannel::Alpha: return 24;
    }
    return 24;
}

// The part of `r` (whole pixels) that lies inside w x h.
void clampRect(const Rectangle& r, int w, int h, int& x0, int& y0, int& x1, int& y1) {
    // The edges are floored, not the size: x = 0.6 with width 1.6 ends at 2.2, so columns 0 and 1
    // are covered. The ends are exclusive, and a rectangle wholly outside the picture gets equal
    // start and end on that axis.
    x0 = std::clamp(static_cast<int>(std::floor(r.x)), 0, w);
    y0 = std::clamp(static_cast<int>(std::floor(r.y)), 0, h);
    x1 = std::clamp(static_cast<int>(std::floor(r.x + r.width)), 0, w);
    y1 = std::clamp(static_cast<int>(std::floor(r.y + r.height)), 0, h);
}

}  // namespace

// The size is held within 1 to 8191. The surface is created from the clamped members, so they must
// be initialised before it.
BitmapData::BitmapData(int width, int height, bool transparent, std::uint32_t fillColor)
    : _width(std::clamp(width, 1, 8191)),
      _height(std::clamp(height, 1, 8191)),
      _transparent(transparent),
      _surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, _width, _height)) {
    if (!transparent) fillColor |= 0xFF000000;
    fillRect(rect(), fillColor);
}

// Takes over the caller's reference, which the destructor releases; the caller must not destroy
// the surface as well.
BitmapData::BitmapData(cairo_surface_t* adopt)
    : _width(cairo_image_surface_get_width(adopt)),
      _height(cairo_image_surface_get_height(adopt)),
      _transparent(true),
      _surface(adopt) {}

// The Bitmaps that show this picture hold it, so none is left when it goes.
BitmapData::~BitmapData() { cairo_surface_destroy(_surface); }

std::shared_ptr<BitmapData> BitmapData::loadPng(const std::string& path) {
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    // Cairo reports failure through an error surface rather than a null pointer, so the surface is
    // destroyed on this path too.
    if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
        Trace::write("BitmapData::loadPng: cannot read " + path + ": " +
                     cairo_status_to_string(cairo_surface_status(png)));
        cairo_surface_destroy(png);
        return nullptr;
    }
    // Cairo may decode a PNG into another pixel format; the copy brings it to ARGB32, which the
    // pixel code here relies on.
    auto bd = fromSurface(png);
    cairo_surface_destroy(png);
    return bd;
}

// The caller owns the result. An empty source still gives a 1 x 1 surface.
cairo_surface_t* BitmapData::copySurface(cairo_surface_t* source) {
    int w = cairo_image_surface_get_width(source), h = cairo_image_surface_get_height(source);
    cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, w), std::max(1, h));
    cairo_t* cr = cairo_create(argb);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Finishes pending drawing so that callers can read the pixel memory straight away.
    cairo_surface_flush(argb);
    return argb;
}

std::shared_ptr<BitmapData> BitmapData::fromSurface(cairo_surface_t* source) {
    // The copy goes to the adopting constructor, and the caller keeps its own reference to
    // `source`.
    return std::shared_ptr<BitmapData>(new BitmapData(copySurface(source)));
}

std::shared_ptr<BitmapData> BitmapData::decodePng(std::string_view bytes) {
    struct Reader {
        std::string_view s;
        std::size_t pos = 0;
    } reader{bytes};
    cairo_surface_t* png = cairo_image_surface_create_from_png_stream(
        [](void* closure, unsigned char* data, unsigned int length) {
            auto* r = static_cast<Reader*>(closure);
            // Data that ends early fails the decode: with 10 bytes held and 8 read, a request for
            // 4 is an error, not a short read.
            if (r->pos + length > r->s.size()) return CAIRO_STATUS_READ_ERROR;
            std::copy_n(r->s.data() + r->pos, length, data);
            r->pos += length;
            return CAIRO_STATUS_SUCCESS;
        },
        &reader);
    if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(png);
        return nullptr;
    }
    auto bd = fromSurface(png);
    cairo_surface_destroy(png);
    return bd;
}

// The copy has its own surface and starts without viewers, so later edits to either picture leave
// the other alone.
std::shared_ptr<BitmapData> BitmapData::clone() const {
    auto copy = std::make_shared<BitmapData>(_width, _height, _transparent, 0);
    copy->copyPixels(*this, rect(), {0, 0});
    return copy;
}

std::uint32_t BitmapData::getPixel32(int x, int y) const {
    // Outside the picture the answer is 0, the same as for a fully transparent pixel.
    if (x < 0 || y < 0 || x >= _width || y >= _height) return 0;
    cairo_surface_flush(_surface);
    return unpremultiply(row(_surface, y)[x]);
}

void BitmapData::setPixel32(int x, int y, std::uint32_t argb) {
    if (x < 0 || y < 0 || x >= _width || y >= _height) return;
    // An opaque picture ignores the alpha it is given and stores full alpha.
    if (!_transparent) argb |= 0xFF000000;
    cairo_surface_flush(_surface);
    row(_surface, y)[x] = premultiply(argb);
    cairo_surface_mark_dirty(_surface);
    // Viewers are told once per pixel; to set an area to one colour, fillRect tells them once.
    changed();
}

void BitmapData::fillRect(const Rectangle& r, std::uint32_t argb) {
    if (!_transparent) argb |= 0xFF000000;
    int x0, y0, x1, y1;
    clampRect(r, _width, _height, x0, y0, x1, y1);
    cairo_surface_flush(_surface);
    // Converted once for the whole area, as the fill writes raw stored pixels.
    std::uint32_t p = premultiply(argb);
    for (int y = y0; y < y1; ++y) std::fill(row(_surface, y) + x0, row(_surface, y) + x1, p);
    cairo_surface_mark_dirty(_surface);
    changed();
}

cairo_t* BitmapData::drawingContext(const Matrix& m, const Rectangle* clip) {
    cairo_t* cr = cairo_create(_surface);
    // The clip is set before the matrix, so it is in this picture's pixels: a clip 10 wide covers
    // 10 pixels even when the matrix doubles the source. The caller destroys the returned context.
    if (clip) {
        cairo_rectangle(cr, clip->x, clip->y, clip->width, clip->height);
        cairo_clip(cr);
    }
    cairo_matrix_t cm{m.a, m.b, m.c, m.d, m.tx, m.ty};
    cairo_set_matrix(cr, &cm);
    return cr;
}

void BitmapData::draw(DisplayObject& source, const Matrix& m, const ColorTransform* colour, const Rectangle* clip,
                      bool smoothing) {
    drawWithQuality(source, m, colour, clip, smoothing, {});
}

void BitmapData::drawWithQuality(DisplayObject& source, const Matrix& m, const ColorTransform* colour,
                                 const Rectangle* clip, bool smoothing, std::string_view quality) {
    if (!g_contentPainter) {
        Trace::write("BitmapData::draw: no renderer to paint a display object with");
        return;
    }
    // The name is matched without regard to case; one that matches nothing leaves cairo's default
    // antialiasing in place.
    const std::string q = Strings::lower(quality);
    cairo_t* cr = drawingContext(m, clip);
    // The context carries the edge blending to every shape painted into it.
    if (q == "low")
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    else if (q == "medium")
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_FAST);
    else if (q == "high")
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
    else if (q == "best")
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_BEST);
    // The earlier state is put back afterwards instead of plain true, so that a draw started
    // inside another draw does not undo the outer one's setting.
    const bool before = Bitmap::allowSmoothing(smoothing);
    g_contentPainter(cr, source, colour ? *colour : ColorTransform{});
    Bitmap::allowSmoothing(before);
    cairo_destroy(cr);
    changed();
}

void BitmapData::setContentPainter(ContentPainter painter) { g_contentPainter = painter; }

void BitmapData::draw(const BitmapData& source, const Matrix& m, const ColorTransform* colour, const Rectangle* clip,
                      bool smoothing) {
    cairo_t* cr = drawingContext(m, clip);
    Bitmap::paintSurface(cr, source._surface, colour ? *colour : ColorTransform{}, smoothing);
    cairo_destroy(cr);
    changed();
}

void BitmapData::copyPixels(const BitmapData& source, const Rectangle& r, Point dest) {
    cairo_t* cr = cairo_create(_surface);
    double dx = std::floor(dest.x), dy = std::floor(dest.y);
    cairo_rectangle(cr, dx, dy, std::floor(r.width), std::floor(r.height));
    cairo_clip(cr);
    // Shifts the source so that its pixel r.x lands on dest.x: with r.x = 5 and dest.x = 20 the
    // source origin goes to 15.
    cairo_set_source_surface(cr, source._surface, dx - std::floor(r.x), dy - std::floor(r.y));
    // Replaces the target pixels, alpha included, instead of blending over them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    changed();
}

void BitmapData::copyChannel(const BitmapData& source, const Rectangle& r, Point dest, BitmapChannel from,
                             BitmapChannel to) {
    int sx0, sy0, sx1, sy1;
    clampRect(r, source._width, source._height, sx0, sy0, sx1, sy1);
    // The offset from source to target: with sx0 = 4 and dest.x = 10 it is 6, so column 4 lands on
    // 10.
    int ox = static_cast<int>(std::floor(dest.x)) - sx0, oy = static_cast<int>(std::floor(dest.y)) - sy0;
    cairo_surface_flush(source._surface);
    cairo_surface_flush(_surface);
    // Read everything first so that copying within one picture works.
    std::vector<std::uint32_t> values;
    // Negative extents are raised to 0 first, as they would turn into huge unsigned sizes.
    values.reserve(static_cast<std::size_t>(std::max(0, sx1 - sx0)) * std::max(0, sy1 - sy0));
    for (int y = sy0; y < sy1; ++y)
        for (int x = sx0; x < sx1; ++x)
            values.push_back((unpremultiply(row(source._surface, y)[x]) >> shiftOf(from)) & 0xFF);
    std::size_t i = 0;
    int toShift = shiftOf(to);
    for (int y = sy0; y < sy1; ++y) {
        // `i` advances in the loop header, so a target pixel skipped by `continue` still uses up
        // its value and the rest stay aligned.
        for (int x = sx0; x < sx1; ++x, ++i) {
            int tx = x + ox, ty = y + oy;
            if (tx < 0 || ty < 0 || tx >= _width || ty >= _height) continue;
            if (to == BitmapChannel::Alpha && !_transparent) continue;
            // Stored colours depend on alpha, so the pixel is unpremultiplied, has one channel
            // replaced and is premultiplied again. Putting 0xAB into the green of 0xFF102030 gives
            // 0xFF10AB30.
            std::uint32_t p = unpremultiply(row(_surface, ty)[tx]);
            p = (p & ~(0xFFu << toShift)) | values[i] << toShift;
            row(_surface, ty)[tx] = premultiply(p);
        }
    }
    cairo_surface_mark_dirty(_surface);
    changed();
}

void BitmapData::applyFilter(const BitmapData& source, const Rectangle& r, Point dest, const BitmapFilter& filter) {
    double l, t, rr, b;
    filter.extent(l, t, rr, b);
    // Margins are rounded up to whole pixels: a width of 10 with 2.5 on each side needs 3 + 10 + 3
    // = 16 columns.
    int padL = static_cast<int>(std::ceil(l)), padT = static_cast<int>(std::ceil(t));
    int w = static_cast<int>(std::floor(r.width)) + padL + static_cast<int>(std::ceil(rr));
    int h = static_cast<int>(std::floor(r.height)) + padT + static_cast<int>(std::ceil(b));
    if (w <= 0 || h <= 0) return;
    cairo_surface_t* tmp = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(tmp);
    // Only pixels inside `r` reach the filter; the margin around them stays clear. Working on a
    // separate surface also lets `source` be this same picture.
    cairo_rectangle(cr, padL, padT, std::floor(r.width), std::floor(r.height));
    cairo_clip(cr);
    cairo_set_source_surface(cr, source._surface, padL - std::floor(r.x), padT - std::floor(r.y));
    cairo_paint(cr);
    cairo_destroy(cr);
    Filters::apply(tmp, filter);
    cr = cairo_create(_surface);
    double dx = std::floor(dest.x), dy = std::floor(dest.y);
    cairo_rectangle(cr, dx, dy, std::floor(r.width), std::floor(r.height));
    cairo_clip(cr);
    // Column padL of the filtered surface lands on dest.x. The clip is the size of `r`, so what
    // the filter spread into the margins is not copied.
    cairo_set_source_surface(cr, tmp, dx - padL, dy - padT);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(tmp);
    changed();
}

void BitmapData::colorTransform(const Rectangle& r, const ColorTransform& ct) {
    int x0, y0, x1, y1;
    clampRect(r, _width, _height, x0, y0, x1, y1);
    // Leaves before a row address is formed, since y0 may equal the height, and viewers are not
    // disturbed.
    if (x1 <= x0 || y1 <= y0) return;
    cairo_surface_flush(_surface);
    // Starts at the area's first pixel but passes the full stride, so each step down lands in the
    // same column of the next row.
    ct.applyToPixels(reinterpret_cast<unsigned char*>(row(_surface, y0) + x0), x1 - x0, y1 - y0,
                     cairo_image_surface_get_stride(_surface));
    cairo_surface_mark_dirty(_surface);
    changed();
}

std::vector<unsigned char> BitmapData::encodePng() const {
    std::vector<unsigned char> out;
    cairo_surface_write_to_png_stream(
        _surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            auto* v = static_cast<std::vector<unsigned char>*>(closure);
            // Cairo delivers the encoded image in pieces, which are joined in the order they
            // arrive.
            v->insert(v->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    return out;
}

bool BitmapData::savePng(const std::string& path) const {
    cairo_status_t st = cairo_surface_write_to_png(_surface, path.c_str());
    if (st != CAIRO_STATUS_SUCCESS) {
        Trace::write("BitmapData::savePng: cannot write " + path + ": " + cairo_status_to_string(st));
        return false;
    }
    return true;
}

void BitmapData::changed() {
    // The pointers are not owned. invalidate() must not add or remove viewers of this picture, as
    // that would upset the loop.
    for (auto* v : _viewers) v->invalidate();
}

void BitmapData::addViewer(DisplayObject* viewer) { _viewers.push_back(viewer); }

// Takes out one entry and does nothing when there is none; addViewer does not check for
// duplicates, so calls to the two must pair up.
void BitmapData::removeViewer(DisplayObject* viewer) {
    auto it = std::find(_viewers.begin(), _viewers.end(), viewer);
    if (it != _viewers.end()) _viewers.erase(it);
}

}  // namespace rt
