#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/display/BitmapFilter.h"
#include "runtime/display/ColorTransform.h"
#include "runtime/geom/Matrix.h"

namespace rt {

class DisplayObject;

// Channels for copyChannel, combinable as bits.
enum class BitmapChannel : unsigned { Red = 1, Green = 2, Blue = 4, Alpha = 8 };

// A picture in memory: a premultiplied ARGB32 cairo image surface. Colours at this
// interface are straight 0xAARRGGBB. Changes are told to the Bitmaps that show it.
class BitmapData {
public:
    BitmapData(int width, int height, bool transparent = true, std::uint32_t fillColor = 0xFFFFFFFF);
    ~BitmapData();
    BitmapData(const BitmapData&) = delete;
    BitmapData& operator=(const BitmapData&) = delete;

    // Null (with a trace line) when the file is missing or not a PNG.
    static std::shared_ptr<BitmapData> loadPng(const std::string& path);
    // The picture in PNG bytes; null when they are no PNG.
    static std::shared_ptr<BitmapData> decodePng(std::string_view bytes);
    std::shared_ptr<BitmapData> clone() const;
    // A copy of any cairo image surface as a new ARGB32 surface (the caller owns it).
    static cairo_surface_t* copySurface(cairo_surface_t* source);
    // A picture made from a copy of a cairo image surface.
    static std::shared_ptr<BitmapData> fromSurface(cairo_surface_t* source);

    int width() const { return _width; }
    int height() const { return _height; }
    bool transparent() const { return _transparent; }
    Rectangle rect() const { return {0, 0, static_cast<double>(_width), static_cast<double>(_height)}; }
    cairo_surface_t* surface() const { return _surface; }

    // 0 outside the picture.
    std::uint32_t getPixel32(int x, int y) const;
    std::uint32_t getPixel(int x, int y) const { return getPixel32(x, y) & 0xFFFFFF; }
    void setPixel32(int x, int y, std::uint32_t argb);

    void fillRect(const Rectangle& r, std::uint32_t argb);
    // Paints `source` as it is in its own space (its position, rotation, alpha, colour
    // transform, filters and mask ignored) mapped by `matrix`, its colours through `colour`,
    // only inside `clipRect` when given; `smoothing` filters bitmaps when scaled (without
    // it every bitmap in `source` is painted by nearest pixel).
    void draw(DisplayObject& source, const Matrix& matrix = {}, const ColorTransform* colour = nullptr,
              const Rectangle* clipRect = nullptr, bool smoothing = false);
    // As draw(), with a rendering-quality name for the edges of shapes: "low" (not blended),
    // "medium", "high", "best"; any other keeps the renderer's own.
    void drawWithQuality(DisplayObject& source, const Matrix& matrix, const ColorTransform* colour,
                         const Rectangle* clipRect, bool smoothing, std::string_view quality);
    void draw(const BitmapData& source, const Matrix& matrix = {}, const ColorTransform* colour = nullptr,
              const Rectangle* clipRect = nullptr, bool smoothing = false);
    void copyPixels(const BitmapData& source, const Rectangle& sourceRect, Point destPoint);
    // One channel of the source area into one channel here.
    void copyChannel(const BitmapData& source, const Rectangle& sourceRect, Point destPoint,
                     BitmapChannel sourceChannel, BitmapChannel destChannel);
    // The source area, filtered, placed at destPoint.
    void applyFilter(const BitmapData& source, const Rectangle& sourceRect, Point destPoint,
                     const BitmapFilter& filter);
    void colorTransform(const Rectangle& r, const ColorTransform& ct);

    std::vector<unsigned char> encodePng() const;
    bool savePng(const std::string& path) const;

    // What paints an object's picture and children in a context's current space for
    // draw(DisplayObject&); the renderer installs it.
    using ContentPainter = void (*)(cairo_t* cr, DisplayObject& source, const ColorTransform& colour);
    static void setContentPainter(ContentPainter painter);

    // Tells the Bitmaps that show this picture that it changed.
    void changed();
    void addViewer(DisplayObject* viewer);
    void removeViewer(DisplayObject* viewer);

private:
    explicit BitmapData(cairo_surface_t* adopt);
    // A context on this picture, clipped and mapped for draw().
    cairo_t* drawingContext(const Matrix& m, const Rectangle* clip);

    int _width, _height;
    bool _transparent;
    cairo_surface_t* _surface;
    std::vector<DisplayObject*> _viewers;
};

using BitmapDataPtr = std::shared_ptr<BitmapData>;

}  // namespace rt
