#pragma once

#include <memory>

#include "runtime/display/DisplayObjectContainer.h"
#include "runtime/display/Graphics.h"

namespace rt {

// A container with a drawing surface under its children.
class Sprite : public DisplayObjectContainer {
public:
    static std::shared_ptr<Sprite> create() { return std::make_shared<Sprite>(); }

    Sprite() { _graphics.setOwner(this); }

    // Drawing on it marks the sprite for redrawing.
    Graphics& graphics() { return _graphics; }
    const Graphics& graphics() const { return _graphics; }

    // Pointer input shows a hand cursor over it (a plain setting).
    bool buttonMode = false;

    Rectangle contentBounds() const override { return _graphics.bounds(); }
    double contentOvershoot() const override { return _graphics.strokeOvershoot(); }
    bool hitTestContent(double x, double y) const override { return _graphics.hitTest(x, y); }
    void drawContent(cairo_t* cr, const ColorTransform& colour) const override { _graphics.draw(cr, colour); }

private:
    Graphics _graphics;
};

// A drawing surface without children; hits on it target its container.
class Shape : public DisplayObject {
public:
    static std::shared_ptr<Shape> create() { return std::make_shared<Shape>(); }

    Shape() { _graphics.setOwner(this); }

    Graphics& graphics() { return _graphics; }
    const Graphics& graphics() const { return _graphics; }

    Rectangle contentBounds() const override { return _graphics.bounds(); }
    double contentOvershoot() const override { return _graphics.strokeOvershoot(); }
    bool hitTestContent(double x, double y) const override { return _graphics.hitTest(x, y); }
    void drawContent(cairo_t* cr, const ColorTransform& colour) const override { _graphics.draw(cr, colour); }

private:
    Graphics _graphics;
};

using SpritePtr = std::shared_ptr<Sprite>;
using ShapePtr = std::shared_ptr<Shape>;

}  // namespace rt
