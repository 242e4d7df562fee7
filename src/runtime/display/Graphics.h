#pragma once

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "runtime/display/ColorTransform.h"
#include "runtime/geom/Matrix.h"

namespace rt {

class DisplayObject;

enum class GradientType { Linear, Radial };
enum class SpreadMethod { Pad, Reflect, Repeat };
enum class LineCaps { None, Round, Square };
enum class LineJoints { Round, Bevel, Miter };

// A gradient in the unit gradient box (-819.2..819.2 on x), placed by `matrix`
// (see Matrix::gradientBox). Colours 0xRRGGBB, alphas 0..1, ratios 0..255.
struct GradientStyle {
    GradientType type = GradientType::Linear;
    std::vector<std::uint32_t> colors;
    std::vector<double> alphas;
    std::vector<double> ratios;
    Matrix matrix;
    SpreadMethod spread = SpreadMethod::Pad;
    double focalPointRatio = 0;  // radial: -1..1 along the gradient's x axis
};

// A recorded vector drawing: the commands are kept, replayed by the renderer and used for
// bounds and hit tests. The pen starts at (0, 0). Fills close their outlines; strokes are
// drawn over the fill they were drawn with.
class Graphics {
public:
    Graphics() = default;
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    static constexpr double NO_LINE = std::numeric_limits<double>::quiet_NaN();

    // A thickness of NaN (or below 0) ends stroking; 0 is a hairline of one device pixel.
    void lineStyle(double thickness = NO_LINE, std::uint32_t color = 0, double alpha = 1,
                   LineCaps caps = LineCaps::Round, LineJoints joints = LineJoints::Round, double miterLimit = 3);
    // Strokes the following lines with a gradient (after lineStyle set the thickness).
    void lineGradientStyle(const GradientStyle& gradient);
    void beginFill(std::uint32_t color, double alpha = 1);
    void beginGradientFill(GradientType type, std::vector<std::uint32_t> colors, std::vector<double> alphas,
                           std::vector<double> ratios, const Matrix& matrix = {},
                           SpreadMethod spread = SpreadMethod::Pad, double focalPointRatio = 0);
    void beginGradientFill(const GradientStyle& gradient);
    void endFill();
    // Even-odd (the default) or non-zero winding for the fills begun after this call.
    void setEvenOdd(bool evenOdd) { _evenOdd = evenOdd; }

    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void curveTo(double controlX, double controlY, double anchorX, double anchorY);
    void cubicCurveTo(double c1x, double c1y, double c2x, double c2y, double anchorX, double anchorY);
    // Back to the start of the current outline, joined.
    void closePath();

    void drawRect(double x, double y, double width, double height);
    // ellipseWidth/Height are the corner ellipse's diameters (height defaults to width).
    void drawRoundRect(double x, double y, double width, double height, double ellipseWidth,
                       double ellipseHeight = std::numeric_limits<double>::quiet_NaN());
    void drawCircle(double x, double y, double radius);
    void drawEllipse(double x, double y, double width, double height);

    void clear();
    // Takes over another drawing's commands (the owner stays).
    void copyFrom(const Graphics& other);

    bool empty() const { return _ops.empty(); }
    // Local bounds of everything drawn, strokes' half widths included; empty when nothing.
    Rectangle bounds() const;
    // Bounds of the outlines alone.
    Rectangle edgeBounds() const;
    // How far mitred corners may stick out beyond bounds() (which hold half the stroke).
    double strokeOvershoot() const { return _overshoot; }

    // Paints in the context's current user space.
    void draw(cairo_t* cr, const ColorTransform& colour = {}) const;
    // Whether a local point lies in a fill or on a stroke.
    bool hitTest(double x, double y) const;
    // Counts changes, so owners know when to redraw.
    std::uint64_t version() const { return _version; }
    // The object told of every change.
    void setOwner(DisplayObject* owner) { _owner = owner; }

private:
    enum class Op : std::uint8_t { Move, Line, Cubic, Close };
    struct PathOp {
        Op op;
        double v[6];
    };
    struct Fill {
        std::uint32_t color = 0;
        double alpha = 1;
        std::shared_ptr<GradientStyle> gradient;
        bool evenOdd = true;
    };
    struct Line {
        double thickness = 0;
        std::uint32_t color = 0;
        double alpha = 1;
        LineCaps caps = LineCaps::Round;
        LineJoints joints = LineJoints::Round;
        double miterLimit = 3;
        std::shared_ptr<GradientStyle> gradient;
    };
    // A run of path ops painted with one fill or one line style.
    struct Primitive {
        int fill = -1;
        int line = -1;
        std::size_t begin = 0, end = 0;
        double startX = 0, startY = 0;  // where the pen was when the run began
    };

    void changed();
    void push(Op op, std::initializer_list<double> v);
    void extend(double x, double y);
    void extendCubic(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3);
    void flushFill();
    void flushLine();
    void restartLine();
    bool openLine(Primitive& p) const;
    void emitPath(cairo_t* cr, const Primitive& p) const;
    void setSource(cairo_t* cr, std::uint32_t color, double alpha, const GradientStyle* g,
                   const ColorTransform& colour) const;
    void setLine(cairo_t* cr, const Line& line) const;

    std::vector<PathOp> _ops;       // every outline op, shared by fills and strokes
    std::vector<Primitive> _prims;  // what to paint, in order
    std::vector<Fill> _fills;
    std::vector<Line> _lines;
    std::vector<Primitive> _pendingLines;  // strokes waiting for their fill to be painted
    int _fill = -1, _line = -1;
    std::size_t _fillBegin = 0, _lineBegin = 0;
    double _lineStartX = 0, _lineStartY = 0;
    double _penX = 0, _penY = 0, _startX = 0, _startY = 0;
    bool _evenOdd = true;
    double _halfWidth = 0;
    double _overshoot = 0;
    double _x0 = INFINITY, _y0 = INFINITY, _x1 = -INFINITY, _y1 = -INFINITY;      // outlines
    double _sx0 = INFINITY, _sy0 = INFINITY, _sx1 = -INFINITY, _sy1 = -INFINITY;  // with strokes
    std::uint64_t _version = 0;
    DisplayObject* _owner = nullptr;
};

}  // namespace rt
