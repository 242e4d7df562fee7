#pragma once

namespace rt {

struct Point {
    double x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// An axis-aligned box. A box with no width or no height is empty and adds nothing to a union.
struct Rectangle {
    double x = 0, y = 0, width = 0, height = 0;

    double left() const { return x; }
    double top() const { return y; }
    double right() const { return x + width; }
    double bottom() const { return y + height; }
    bool isEmpty() const { return !(width > 0) || !(height > 0); }

    bool contains(double px, double py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    bool intersects(const Rectangle& o) const;
    Rectangle intersection(const Rectangle& o) const;  // empty (all zero) when apart
    Rectangle unite(const Rectangle& o) const;         // empty boxes are ignored
    void inflate(double dx, double dy) {
        x -= dx;
        y -= dy;
        width += 2 * dx;
        height += 2 * dy;
    }

    friend bool operator==(const Rectangle&, const Rectangle&) = default;
};

}  // namespace rt
