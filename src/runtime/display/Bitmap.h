#pragma once

#include <memory>

#include "runtime/display/BitmapData.h"
#include "runtime/display/DisplayObject.h"

namespace rt {

// Shows a BitmapData at (0, 0) in its own space; hits on its box target its container.
class Bitmap : public DisplayObject {
public:
    explicit Bitmap(BitmapDataPtr data = nullptr, bool smoothing = false);
    ~Bitmap() override;
    static std::shared_ptr<Bitmap> create(BitmapDataPtr data = nullptr, bool smoothing = false) {
        return std::make_shared<Bitmap>(std::move(data), smoothing);
    }

    const BitmapDataPtr& bitmapData() const { return _data; }
    void setBitmapData(BitmapDataPtr data);
    bool smoothing() const { return _smoothing; }
    void setSmoothing(bool on);

    Rectangle contentBounds() const override;
    bool hitTestContent(double x, double y) const override;
    void drawContent(cairo_t* cr, const ColorTransform& colour) const override;

    // Painting a BitmapData with a colour transform, shared with BitmapData::draw.
    static void paintSurface(cairo_t* cr, cairo_surface_t* surface, const ColorTransform& colour, bool smoothing);
    // While a BitmapData::draw without smoothing runs on this thread, bitmaps are painted
    // by nearest pixel whatever their own setting; gives the previous state.
    static bool allowSmoothing(bool allowed);

private:
    BitmapDataPtr _data;
    bool _smoothing;
};

using BitmapPtr = std::shared_ptr<Bitmap>;

}  // namespace rt
