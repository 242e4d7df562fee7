/*
 * Walks an SVG element tree and builds a matching tree of SvgNode prototypes, tracing and counting
 * problems instead of stopping at them. One Reading object holds what the walk shares: class
 * rules, gradients, the drawing's size and the limits on nesting and copies. Style sheets have to
 * be collected first, because gradient stops and elements look up their classes there, and the
 * size and gradients have to be known before any child is read. The walk then recurses through
 * containers, passing the inherited style down; shapes become paths that are replayed into
 * Graphics, while texts and images become nodes of their own.
 */
#include "runtime/assets/svg/SvgReader.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "runtime/assets/SvgPath.h"
#include "runtime/assets/svg/SvgGradients.h"
#include "runtime/assets/svg/SvgStyle.h"
#include "runtime/assets/svg/SvgValues.h"
#include "runtime/core/Strings.h"
#include "runtime/core/Trace.h"
#include "runtime/text/TextField.h"

namespace rt::svg {

namespace {

// A Shape node with the placeholder drawn at the given size, for an image without a bitmap. The
// matrix, alpha and visibility are left to the caller.
SvgNode placeholderNode(double w, double h, const std::string& name) {
    SvgNode n;
    n.kind = SvgNode::Kind::Shape;
    n.name = name;
    n.graphics = std::make_shared<Graphics>();
    SvgSymbol::drawPlaceholder(*n.graphics, w, h);
    return n;
}

// The state of one pass over one document. The node handles and the image source are borrowed, so
// both the document and the source must outlive it.
class Reading {
public:
    Reading(const std::string& symbol, const SvgSymbol::ImageSource& images) : _symbol(symbol), _images(images) {}

    int warnings = 0;

    void collectStyleSheets(const pugi::xml_node& root) {
        // Kept because <use> and clip-path look up ids in the whole document, wherever the walk
        // happens to be.
        _root = root;
        _classes = classRules(root);
    }
    void collectGradients(const pugi::xml_node& root) { _gradients.collect(root, _classes, _warn); }

    // The drawing's size, from the view box or else the root's width and height.
    void measureView(const pugi::xml_node& root) {
        std::vector<double> box = parseSvgNumbers(root.attribute("viewBox").value());
        // The view box counts only with four numbers and a positive size: "0 0 200 100" gives 200
        // by 100. Anything else falls back to width and height, where missing or negative values
        // become 0.
        if (box.size() == 4 && box[2] > 0 && box[3] > 0) {
            _viewWidth = box[2];
            _viewHeight = box[3];
        } else {
            _viewWidth = std::max(0.0, length(root.attribute("width").value()).value_or(0));
            _viewHeight = std::max(0.0, length(root.attribute("height").value()).value_or(0));
        }
    }

    // Children of a container element into `out`.
    void readChildren(const pugi::xml_node& parent, const Style& style, SvgNode& out) {
        // No artist nests this deep; a file that does would run the reader out of stack.
        if (_depth >= MAX_DEPTH) {
            // Told once per document, however many groups are cut off.
            if (!_tooDeep) warn("groups nested deeper than " + std::to_string(MAX_DEPTH) + " left out");
            _tooDeep = true;
            return;
        }
        ++_depth;
        // Lowers the depth again on every way out of the function, so siblings start from the same
        // count.
        struct Leave {
            int& depth;
            ~Leave() { --depth; }
        } leave{_depth};
        // Both variables keep the painting order. With rect, circle, g, rect, the first two are
        // drawn on the group itself, the g becomes a child, and the last rect needs a new Shape
        // child to lie above it.
        std::shared_ptr<Graphics> run;  // drawing elements merged into one shape
        bool ownDrawing = true;         // still before any child: draw on the group itself
        // Ends the merging only; the finished drawing stays owned by its node in `out`. Call it
        // before adding any other child, or later shapes would be drawn beneath that child.
        auto flushRun = [&] { run.reset(); };
        for (auto child : parent.children()) {
            if (child.type() != pugi::node_element) continue;
            std::string tag = localName(child);
            // These draw nothing where they stand. Gradients, styles, clip paths and symbols are
            // reached by other routes, by id or by a search of the document. Skipping them does
            // not end a run.
            if (tag == "defs" || tag == "linearGradient" || tag == "radialGradient" || tag == "title" ||
                tag == "desc" || tag == "metadata" || tag == "style" || tag == "namedview" || tag == "clipPath" ||
                tag == "mask" || tag == "pattern" || tag == "symbol" || tag == "filter")
                continue;
            auto props = properties(child, &_classes);
            Style s = inherit(style, props, _warn);
            // Hidden groups, texts, images and uses still become nodes, only invisible ones;
            // hidden shapes are dropped further down.
            bool hidden = get(props, "display") == "none" || get(props, "visibility") == "hidden";
            std::string id = child.attribute("id").value();
            // data-name wins over the id whenever it is present, even when it is empty.
            std::string name = child.attribute("data-name") ? child.attribute("data-name").value() : id;
            Matrix m;
            if (auto t = child.attribute("transform")) {
                bool ok = true;
                m = parseSvgTransform(t.value(), &ok);
                if (!ok) warn("bad transform on " + describe(child));
            }
            // Opacity is not part of the inherited style. A node carries it as its alpha, while a
            // shape drawn into a shared Graphics has it multiplied into its paint.
            double opacity = get(props, "opacity").empty() ? 1 : svg::opacity(get(props, "opacity"));
            if (tag == "g" || tag == "a" || tag == "switch") {
                flushRun();
                ownDrawing = false;
                SvgNode g = node(SvgNode::Kind::Group, name, opacity, hidden);
                g.matrix = m;
                // The attribute's presence is enough; its value is not looked at.
                g.frame = child.attribute("data-frame") != nullptr;
                g.label = child.attribute("data-label").value();
                g.clip = clipOutline(child, props, m);
                readChildren(child, s, g);
                out.children.push_back(std::move(g));
            } else if (tag == "text") {
                if (!get(props, "clip-path").empty() && get(props, "clip-path") != "none")
                    warn("clip-path on " + describe(child) + " left out");
                flushRun();
                ownDrawing = false;
                out.children.push_back(readText(child, s, props, m, name, opacity, hidden));
            } else if (tag == "image") {
                flushRun();
                ownDrawing = false;
                out.children.push_back(readImage(child, m, name, opacity, hidden));
                out.children.back().clip = clipOutline(child, props, m);
            } else if (tag == "path" || tag == "rect" || tag == "circle" || tag == "ellipse" || tag == "line" ||
                       tag == "polyline" || tag == "polygon") {
                // Leaves before flushRun, so a hidden or empty shape does not split the run around
                // it.
                if (hidden) continue;
                SvgPath path = geometry(child, tag);
                if (path.empty()) continue;
                auto outline = clipOutline(child, props, m);
                // A shape named "clip_..." needs a node to carry its name, and a clipped one needs
                // a node to carry its outline. Other shapes are merged and their names are
                // dropped.
                bool named = name.rfind("clip_", 0) == 0 || outline;
                Graphics* g;
                if (named) {
                    flushRun();
                    ownDrawing = false;
                    SvgNode shape;
                    shape.kind = SvgNode::Kind::Shape;
                    shape.name = name;
                    shape.graphics = std::make_shared<Graphics>();
                    shape.clip = outline;
                    out.children.push_back(std::move(shape));
                    // The pointer goes to the Graphics held by the shared pointer, not into the
                    // vector, so it stays good when the vector grows.
                    g = out.children.back().graphics.get();
                } else if (ownDrawing && out.kind == SvgNode::Kind::Group) {
                    if (!out.graphics) out.graphics = std::make_shared<Graphics>();
                    g = out.graphics.get();
                } else {
                    // The first shape after a child opens a new unnamed Shape node; the shapes
                    // that follow draw into the same Graphics until the next flush.
                    if (!run) {
                        SvgNode shape;
                        shape.kind = SvgNode::Kind::Shape;
                        shape.graphics = run = std::make_shared<Graphics>();
                        out.children.push_back(std::move(shape));
                    }
                    g = run.get();
                }
                // Lines and polylines are passed as open, which means they are stroked but not
                // filled.
                draw(*g, path, m, s, tag == "line" || tag == "polyline", opacity);
            } else if (tag == "use") {
                flushRun();
                ownDrawing = false;
                readUse(child, s, m, name, opacity, hidden, out);
            }
            // Other elements are skipped.
        }
    }

    // The outline of the element's clip-path (url(#id) of a <clipPath> in user space), in the
    // space of the element's parent: `m` is the element's own transform. Null without one.
    std::shared_ptr<Graphics> clipOutline(const pugi::xml_node& element, const Properties& props, const Matrix& m) {
        std::string ref = get(props, "clip-path");
        if (ref.empty() || ref == "none") return nullptr;
        // The paint parser is used here only for its reading of url(#id); the colour argument has
        // no bearing on that.
        auto p = paint(ref, 0);
        pugi::xml_node target;
        if (p && p->kind == Paint::Kind::Url)
            target = _root.find_node([&](const pugi::xml_node& n) {
                return localName(n) == "clipPath" && std::string_view(n.attribute("id").value()) == p->url;
            });
        if (!target) {
            warn("clip-path \"" + ref + "\" of " + describe(element) + " names no clipPath; drawn unclipped");
            return nullptr;
        }
        if (std::string_view(target.attribute("clipPathUnits").value()) == "objectBoundingBox")
            warn("clipPath \"" + p->url + "\" in box units is read in user space");
        Matrix own;
        if (auto t = target.attribute("transform")) own = parseSvgTransform(t.value(), nullptr);
        auto outline = std::make_shared<Graphics>();
        // Each clip shape gets the same plain fill without a stroke, whatever paint it has itself.
        // Only its geometry and clip-rule are taken over.
        Style fill;
        fill.fill = Paint{Paint::Kind::Color, 0, {}};
        fill.stroke = Paint{};
        for (auto shape : target.children()) {
            if (shape.type() != pugi::node_element) continue;
            std::string tag = localName(shape);
            if (tag != "path" && tag != "rect" && tag != "circle" && tag != "ellipse" && tag != "polygon") continue;
            Matrix sm;
            if (auto t = shape.attribute("transform")) sm = parseSvgTransform(t.value(), nullptr);
            auto shapeProps = properties(shape, &_classes);
            fill.evenOdd = get(shapeProps, "clip-rule") == "evenodd";
            // The left matrix of a product applies first: the shape's own, then the clipPath's,
            // then the element's. With translations of 5, 10 and 100, a point at x 0 ends at 115.
            draw(*outline, geometry(shape, tag), Matrix::product(Matrix::product(sm, own), m), fill, false, 1);
        }
        // A clipPath without usable shapes gives an empty outline, not null, so it is still
        // distinct from having no clip at all.
        return outline;
    }

    // The style the top-level children start from: the defaults overlaid with the root element's
    // own properties.
    Style inheritRoot(const Style& base, const pugi::xml_node& root) {
        return inherit(base, properties(root, &_classes), _warn);
    }

    // <use href="#id" x y>: a group holding a copy of the element it names.
    void readUse(const pugi::xml_node& use, const Style& s, const Matrix& m, const std::string& name, double opacity,
                 bool hidden, SvgNode& out) {
        std::string href = use.attribute("xlink:href").value();
        if (href.empty()) href = use.attribute("href").value();
        // Only references within the document are followed; any other href leaves the id empty and
        // is reported below.
        std::string id = !href.empty() && href[0] == '#' ? href.substr(1) : std::string();
        pugi::xml_node target = id.empty() ? pugi::xml_node() : _root.find_node([&](const pugi::xml_node& n) {
            return std::string_view(n.attribute("id").value()) == id;
        });
        // Comparing with `use` catches an element that names itself directly. Longer circles, and
        // those met inside a copy, end at the depth limit.
        if (!target || _useDepth > 8 || target == use) {
            warn("<use> of \"" + href + "\" cannot be drawn");
            return;
        }
        // Counts copies over the whole document, since the depth limit alone is not enough: ten
        // uses at each of eight levels would ask for 100 million copies.
        if (++_uses > MAX_USES) {
            if (_uses == MAX_USES + 1)
                warn("more than " + std::to_string(MAX_USES) + " <use> copies; the rest left out");
            return;
        }
        SvgNode g = node(SvgNode::Kind::Group, name, opacity, hidden);
        double x = length(use.attribute("x").value()).value_or(0), y = length(use.attribute("y").value()).value_or(0);
        // x and y apply before the element's own transform: x 10 under scale(2) puts the copy at
        // 20.
        g.matrix = Matrix::product(Matrix::translation(x, y), m);
        ++_useDepth;
        // A symbol is skipped as a child, so its contents are read directly, with the symbol's own
        // properties added to the style. Any other target is wrapped in a small document, so that
        // readChildren meets it as a single child with its own transform and style.
        if (localName(target) == "symbol") {
            readChildren(target, inherit(s, properties(target, &_classes), _warn), g);
        } else {
            // The copy is read apart from the document, so ids are looked up in the original.
            pugi::xml_document copy;
            pugi::xml_node placed = copy.append_copy(target);
            placed.remove_attribute("id");  // the copy is not the original's namesake
            // The nodes made here keep strings and drawings but no XML handles, so the copy may go
            // away at the end of the block.
            readChildren(copy, s, g);
        }
        --_useDepth;
        out.children.push_back(std::move(g));
    }

private:
    static SvgNode node(SvgNode::Kind kind, const std::string& name, double opacity, bool hidden) {
        SvgNode n;
        n.kind = kind;
        n.name = name;
        n.alpha = opacity;
        n.visible = !hidden;
        return n;
    }

    // The element name without its namespace prefix: "svg:rect" gives "rect".
    static std::string localName(const pugi::xml_node& n) {
        std::string_view name = n.name();
        std::size_t colon = name.find(':');
        return std::string(colon == std::string_view::npos ? name : name.substr(colon + 1));
    }

    std::string describe(const pugi::xml_node& n) {
        std::string id = n.attribute("id").value();
        return "<" + std::string(n.name()) + (id.empty() ? "" : " id=\"" + id + "\"") + ">";
    }

    // Every problem passes through here, directly or by way of `_warn`, so the count returned by
    // read matches the lines traced.
    void warn(const std::string& what) {
        ++warnings;
        Trace::write("SvgSymbol::parse: " + _symbol + ": " + what);
    }

    // The element's outline in its own coordinates; draw applies the transform. Missing or
    // unreadable numbers count as 0.
    SvgPath geometry(const pugi::xml_node& n, const std::string& tag) {
        // Percentages are of the drawing's size: across, down, or its diagonal over root 2.
        auto whole = [&](std::string_view k) {
            // For a drawing of 300 by 400 the diagonal is 500, so a radius of 100% is about 353.6.
            if (k == "r") return std::hypot(_viewWidth, _viewHeight) / std::numbers::sqrt2;
            return k.find('y') != std::string_view::npos || k == "height" ? _viewHeight : _viewWidth;
        };
        auto num = [&](const char* k, double d = 0) { return length(n.attribute(k).value(), whole(k)).value_or(d); };
        if (tag == "path") {
            bool ok = true;
            SvgPath p = SvgPath::parse(n.attribute("d").value(), &ok);
            if (!ok) warn("bad path data in " + describe(n) + "; drawn as far as it could be read");
            return p;
        }
        if (tag == "rect") {
            auto rx = length(n.attribute("rx").value(), _viewWidth),
                 ry = length(n.attribute("ry").value(), _viewHeight);
            // These are the corner radii. One given alone serves for both, so rx 5 without ry
            // makes round corners of 5 by 5; with neither, the corners are square.
            double x = rx.value_or(ry.value_or(0)), y = ry.value_or(rx.value_or(0));
            return SvgPath::rect(num("x"), num("y"), num("width"), num("height"), x, y);
        }
        if (tag == "circle") return SvgPath::ellipse(num("cx"), num("cy"), num("r"), num("r"));
        if (tag == "ellipse") return SvgPath::ellipse(num("cx"), num("cy"), num("rx"), num("ry"));
        if (tag == "line") {
            SvgPath p;
            p.moveTo({num("x1"), num("y1")});
            p.lineTo({num("x2"), num("y2")});
            return p;
        }
        // Only a polygon is closed back to its first point.
        return SvgPath::poly(n.attribute("points").value(), tag == "polygon");
    }

    // Replays a path into `g`, which may already hold other shapes. The path is taken by value
    // because it is transformed in place, and the line style is set at the start and dropped at
    // the end so that neighbouring shapes do not affect each other.
    void draw(Graphics& g, SvgPath path, const Matrix& m, const Style& s, bool open, double opacity) {
        Rectangle box = path.bounds();  // before the element's transform: bounding-box units
        path.transform(m);
        g.setEvenOdd(s.evenOdd);
        bool filled = !open && s.fill.kind != Paint::Kind::None;
        if (filled) {
            std::optional<GradientStyle> grad;
            if (s.fill.kind == Paint::Kind::Url) grad = _gradients.resolve(s.fill.url, box, m, _warn);
            if (grad) {
                // A gradient has an alpha for each stop, so the opacities are multiplied into
                // every one of them.
                for (auto& a : grad->alphas) a *= s.fillOpacity * opacity;
                g.beginGradientFill(*grad);
            } else if (s.fill.kind == Paint::Kind::Color) {
                g.beginFill(s.fill.color, s.fill.alpha * s.fillOpacity * opacity);
            } else {
                // The gradient was not found, which resolve has already reported. The shape goes
                // unfilled, and endFill must not be called for it.
                filled = false;
            }
        }
        if (s.stroke.kind != Paint::Kind::None && s.strokeWidth > 0) {
            // The points are already transformed, so the width has to be scaled to match. The root
            // of the determinant is the mean scale: scale(2, 8) gives 4, and a stroke of 3 becomes
            // 12.
            double scale = std::sqrt(std::abs(m.a * m.d - m.b * m.c));
            std::uint32_t colour = s.stroke.kind == Paint::Kind::Color ? s.stroke.color : 0;
            g.lineStyle(s.strokeWidth * scale, colour, s.stroke.alpha * s.strokeOpacity * opacity, s.caps, s.joints,
                        s.miterLimit);
            // The line style has to be set before its gradient. When the gradient cannot be
            // resolved, the black line set above remains.
            if (s.stroke.kind == Paint::Kind::Url)
                if (auto grad = _gradients.resolve(s.stroke.url, box, m, _warn)) g.lineGradientStyle(*grad);
        } else {
            g.lineStyle();
        }
        for (auto& c : path.cmds) {
            switch (c.op) {
                case SvgPath::Op::Move: g.moveTo(c.p[0].x, c.p[0].y); break;
                case SvgPath::Op::Line: g.lineTo(c.p[0].x, c.p[0].y); break;
                case SvgPath::Op::Cubic:
                    g.cubicCurveTo(c.p[0].x, c.p[0].y, c.p[1].x, c.p[1].y, c.p[2].x, c.p[2].y);
                    break;
                case SvgPath::Op::Close: g.closePath(); break;
            }
        }
        if (filled) g.endFill();
        g.lineStyle();
    }

    SvgNode readText(const pugi::xml_node& n, const Style& textStyle, const std::map<std::string, std::string>& props,
                     const Matrix& m, const std::string& name, double opacity, bool hidden) {
        // Editors often put the font and colour on the first line's tspan; a field has
        // one format, so that line's style is the field's.
        Style s = textStyle;
        for (auto c : n.children())
            if (c.type() == pugi::node_element && localName(c) == "tspan") {
                s = inherit(textStyle, properties(c, &_classes), _warn);
                break;
            }
        SvgNode t = node(SvgNode::Kind::Text, name, opacity, hidden);
        // Lines: the element's own text, then each tspan with its own y on a new line.
        std::string text;
        // Two tspans "A" and "B" that each have a y give "A", a line break, then "B". The first
        // adds no break because the text is still empty, and a tspan without a y continues the
        // line.
        for (auto c : n.children()) {
            if (c.type() == pugi::node_pcdata) {
                text += c.value();
            } else if (localName(c) == "tspan") {
                if (c.attribute("y") && !text.empty()) text += "\n";
                text += c.text().get();
            }
        }
        t.text = std::string(Strings::trim(text));
        t.format.font = s.fontFamily;
        t.format.size = s.fontSize;
        // A field has one plain colour, so text filled with a gradient or with nothing comes out
        // black.
        t.format.color = s.fill.kind == Paint::Kind::Color ? s.fill.color : 0;
        t.format.bold = s.bold;
        t.format.align = s.anchor == "middle" ? TextFormat::ALIGN_CENTER
                         : s.anchor == "end"  ? TextFormat::ALIGN_RIGHT
                                              : TextFormat::ALIGN_LEFT;
        (void)props;
        auto num = [&](const char* k) { return length(n.attribute(k).value()); };
        std::optional<double> w = num("data-width"), h = num("data-height");
        // One missing measure is enough for the warning; the missing one stays 0 in the node.
        if (!w || !h) warn("text " + describe(n) + " has no data-width/data-height; sized to its text");
        t.boxWidth = w.value_or(0);
        t.boxHeight = h.value_or(0);
        t.input = std::string_view(n.attribute("data-type").value()) == "input";
        t.multiline =
            std::string_view(n.attribute("data-multiline").value()) == "true" || t.text.find('\n') != std::string::npos;
        // The box: data-x/data-y give its corner; else from the first baseline and the anchor.
        double x = num("x").value_or(0), y = num("y").value_or(0);
        // SVG places text by its baseline, a field by its top left corner. With y 100 and size 20
        // the top is at 82, less the gutter.
        double bx = x, by = y - s.fontSize * 0.9 - TextField::GUTTER;
        // The anchor point is the middle or the end of the text: x 100 with a width of 60 gives a
        // left edge of 70 or 40. Without data-width the width is 0 and x stays as it is.
        if (s.anchor == "middle") bx = x - t.boxWidth / 2;
        if (s.anchor == "end") bx = x - t.boxWidth;
        // Given corners replace the derived ones, each axis on its own.
        bx = num("data-x").value_or(bx);
        by = num("data-y").value_or(by);
        t.matrix = Matrix::product(Matrix::translation(bx, by), m);
        return t;
    }

    SvgNode readImage(const pugi::xml_node& n, const Matrix& m, const std::string& name, double opacity, bool hidden) {
        std::string href = n.attribute("xlink:href").value();
        if (href.empty()) href = n.attribute("href").value();
        auto num = [&](const char* k) {
            // Percentages of y and height are of the drawing's height, the others of its width.
            bool down = k[0] == 'y' || k[0] == 'h';
            return length(n.attribute(k).value(), down ? _viewHeight : _viewWidth);
        };
        BitmapDataPtr bd;
        const std::string prefix = "data:image/png;base64,";
        // PNG data embedded in the href is decoded here; any other non-empty href goes to the
        // image source, if there is one.
        if (href.rfind(prefix, 0) == 0)
            bd = BitmapData::decodePng(Strings::base64Decode(std::string_view(href).substr(prefix.size())));
        else if (!href.empty() && _images)
            bd = _images(href);
        double x = num("x").value_or(0), y = num("y").value_or(0);
        // A missing size falls back to the bitmap's own, or to 50 when there is no bitmap, so the
        // placeholder has something to show.
        double w = num("width").value_or(bd ? bd->width() : 50), h = num("height").value_or(bd ? bd->height() : 50);
        SvgNode img;
        if (!bd) {
            // The href may be a whole embedded image, so only its first 60 characters are traced.
            warn("image \"" + (href.size() > 60 ? href.substr(0, 60) + "..." : href) + "\" could not be read");
            img = placeholderNode(w, h, name);
            img.matrix = Matrix::product(Matrix::translation(x, y), m);
        } else {
            img.kind = SvgNode::Kind::Image;
            img.name = name;
            img.bitmap = bd;
            // Stretches the bitmap to the requested size, each axis on its own: 64 pixels shown at
            // a width of 32 give a scale of 0.5. The move to x, y comes after, so it is not
            // scaled.
            Matrix place = Matrix::scaling(w / bd->width(), h / bd->height());
            place.translate(x, y);
            img.matrix = Matrix::product(place, m);
        }
        // Set for bitmap and placeholder alike.
        img.alpha = opacity;
        img.visible = !hidden;
        return img;
    }

    std::string _symbol;
    const SvgSymbol::ImageSource& _images;
    Gradients _gradients;
    // Lets functions outside the class report into this reading. It captures `this`, so a copied
    // Reading would still report to the original.
    Warn _warn = [this](const std::string& what) { warn(what); };
    ClassRules _classes;
    pugi::xml_node _root;  // where ids are looked up
    double _viewWidth = 0, _viewHeight = 0;
    // Uses open at this moment, one inside another; `_uses` below is the running total and does
    // not go down.
    int _useDepth = 0;
    // Uses of uses multiply; a file asking for more copies than this is cut short.
    static constexpr int MAX_USES = 4096;
    int _uses = 0;
    static constexpr int MAX_DEPTH = 100;
    // Counts the open readChildren calls, including those made for <use> copies, so groups and
    // uses share one limit.
    int _depth = 0;
    bool _tooDeep = false;
};

}  // namespace

// Adds to `out` without clearing it: leading shapes go into its own drawing when it is a Group,
// the rest become children. Its name and matrix stay as the caller set them.
int Reader::read(const pugi::xml_node& root, const std::string& symbol, const SvgSymbol::ImageSource& images,
                 SvgNode& out) {
    Reading reading(symbol, images);
    reading.collectStyleSheets(root);
    reading.measureView(root);
    reading.collectGradients(root);
    reading.readChildren(root, reading.inheritRoot(Style{}, root), out);
    return reading.warnings;
}

}  // namespace rt::svg
