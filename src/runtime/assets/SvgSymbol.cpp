#include "runtime/assets/SvgSymbol.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <map>
#include <numbers>
#include <optional>
#include <sstream>

#include "runtime/assets/SvgPath.h"
#include "runtime/core/Trace.h"
#include "runtime/display/Bitmap.h"
#include "runtime/text/TextField.h"

namespace rt {

// The prototype of one child.
struct SvgNode {
    enum class Kind { Group, Shape, Text, Image };
    Kind kind = Kind::Group;
    std::string name;
    Matrix matrix;
    double alpha = 1;
    bool visible = true;
    std::shared_ptr<Graphics> graphics;  // shapes; a group's own drawing under its children
    std::vector<SvgNode> children;
    bool frame = false;  // a frame of its parent
    std::string label;
    // Text.
    std::string text;
    TextFormat format;
    double boxWidth = 0, boxHeight = 0;
    bool multiline = false;
    bool input = false;
    // Image.
    BitmapDataPtr bitmap;
};

namespace {

struct Paint {
    enum class Kind { None, Color, Url } kind = Kind::None;
    std::uint32_t color = 0;
    std::string url;
};

// Presentation properties, inherited down the tree.
struct Style {
    Paint fill{Paint::Kind::Color, 0, {}};
    Paint stroke;
    double fillOpacity = 1, strokeOpacity = 1, strokeWidth = 1, miterLimit = 4;
    bool evenOdd = false;
    LineCaps caps = LineCaps::None;
    LineJoints joints = LineJoints::Miter;
    std::string fontFamily = "_sans";
    double fontSize = 16;
    bool bold = false;
    std::string anchor = "start";
    std::uint32_t currentColor = 0;
};

struct GradientDef {
    bool radial = false;
    bool userSpace = false;
    Matrix transform;
    bool hasTransform = false;
    std::map<std::string, std::string> coords;  // x1, y1, x2, y2, cx, cy, r, fx, fy as written
    std::vector<std::uint32_t> colors;
    std::vector<double> alphas, ratios;
    SpreadMethod spread = SpreadMethod::Pad;
    std::string href;
    bool hasUnits = false, hasSpread = false;
};

const std::map<std::string, std::uint32_t, std::less<>>& namedColours() {
    // The whole set of colour keywords; files written by hand or by other tools use any of them.
    static const std::map<std::string, std::uint32_t, std::less<>> names = {
        {"aliceblue", 0xF0F8FF}, {"antiquewhite", 0xFAEBD7}, {"aqua", 0x00FFFF}, {"aquamarine", 0x7FFFD4},
        {"azure", 0xF0FFFF}, {"beige", 0xF5F5DC}, {"bisque", 0xFFE4C4}, {"black", 0x000000},
        {"blanchedalmond", 0xFFEBCD}, {"blue", 0x0000FF}, {"blueviolet", 0x8A2BE2}, {"brown", 0xA52A2A},
        {"burlywood", 0xDEB887}, {"cadetblue", 0x5F9EA0}, {"chartreuse", 0x7FFF00}, {"chocolate", 0xD2691E},
        {"coral", 0xFF7F50}, {"cornflowerblue", 0x6495ED}, {"cornsilk", 0xFFF8DC}, {"crimson", 0xDC143C},
        {"cyan", 0x00FFFF}, {"darkblue", 0x00008B}, {"darkcyan", 0x008B8B}, {"darkgoldenrod", 0xB8860B},
        {"darkgray", 0xA9A9A9}, {"darkgreen", 0x006400}, {"darkgrey", 0xA9A9A9}, {"darkkhaki", 0xBDB76B},
        {"darkmagenta", 0x8B008B}, {"darkolivegreen", 0x556B2F}, {"darkorange", 0xFF8C00},
        {"darkorchid", 0x9932CC}, {"darkred", 0x8B0000}, {"darksalmon", 0xE9967A}, {"darkseagreen", 0x8FBC8F},
        {"darkslateblue", 0x483D8B}, {"darkslategray", 0x2F4F4F}, {"darkslategrey", 0x2F4F4F},
        {"darkturquoise", 0x00CED1}, {"darkviolet", 0x9400D3}, {"deeppink", 0xFF1493},
        {"deepskyblue", 0x00BFFF}, {"dimgray", 0x696969}, {"dimgrey", 0x696969}, {"dodgerblue", 0x1E90FF},
        {"firebrick", 0xB22222}, {"floralwhite", 0xFFFAF0}, {"forestgreen", 0x228B22}, {"fuchsia", 0xFF00FF},
        {"gainsboro", 0xDCDCDC}, {"ghostwhite", 0xF8F8FF}, {"gold", 0xFFD700}, {"goldenrod", 0xDAA520},
        {"gray", 0x808080}, {"grey", 0x808080}, {"green", 0x008000}, {"greenyellow", 0xADFF2F},
        {"honeydew", 0xF0FFF0}, {"hotpink", 0xFF69B4}, {"indianred", 0xCD5C5C}, {"indigo", 0x4B0082},
        {"ivory", 0xFFFFF0}, {"khaki", 0xF0E68C}, {"lavender", 0xE6E6FA}, {"lavenderblush", 0xFFF0F5},
        {"lawngreen", 0x7CFC00}, {"lemonchiffon", 0xFFFACD}, {"lightblue", 0xADD8E6}, {"lightcoral", 0xF08080},
        {"lightcyan", 0xE0FFFF}, {"lightgoldenrodyellow", 0xFAFAD2}, {"lightgray", 0xD3D3D3},
        {"lightgreen", 0x90EE90}, {"lightgrey", 0xD3D3D3}, {"lightpink", 0xFFB6C1}, {"lightsalmon", 0xFFA07A},
        {"lightseagreen", 0x20B2AA}, {"lightskyblue", 0x87CEFA}, {"lightslategray", 0x778899},
        {"lightslategrey", 0x778899}, {"lightsteelblue", 0xB0C4DE}, {"lightyellow", 0xFFFFE0},
        {"lime", 0x00FF00}, {"limegreen", 0x32CD32}, {"linen", 0xFAF0E6}, {"magenta", 0xFF00FF},
        {"maroon", 0x800000}, {"mediumaquamarine", 0x66CDAA}, {"mediumblue", 0x0000CD},
        {"mediumorchid", 0xBA55D3}, {"mediumpurple", 0x9370DB}, {"mediumseagreen", 0x3CB371},
        {"mediumslateblue", 0x7B68EE}, {"mediumspringgreen", 0x00FA9A}, {"mediumturquoise", 0x48D1CC},
        {"mediumvioletred", 0xC71585}, {"midnightblue", 0x191970}, {"mintcream", 0xF5FFFA},
        {"mistyrose", 0xFFE4E1}, {"moccasin", 0xFFE4B5}, {"navajowhite", 0xFFDEAD}, {"navy", 0x000080},
        {"oldlace", 0xFDF5E6}, {"olive", 0x808000}, {"olivedrab", 0x6B8E23}, {"orange", 0xFFA500},
        {"orangered", 0xFF4500}, {"orchid", 0xDA70D6}, {"palegoldenrod", 0xEEE8AA}, {"palegreen", 0x98FB98},
        {"paleturquoise", 0xAFEEEE}, {"palevioletred", 0xDB7093}, {"papayawhip", 0xFFEFD5},
        {"peachpuff", 0xFFDAB9}, {"peru", 0xCD853F}, {"pink", 0xFFC0CB}, {"plum", 0xDDA0DD},
        {"powderblue", 0xB0E0E6}, {"purple", 0x800080}, {"rebeccapurple", 0x663399}, {"red", 0xFF0000},
        {"rosybrown", 0xBC8F8F}, {"royalblue", 0x4169E1}, {"saddlebrown", 0x8B4513}, {"salmon", 0xFA8072},
        {"sandybrown", 0xF4A460}, {"seagreen", 0x2E8B57}, {"seashell", 0xFFF5EE}, {"sienna", 0xA0522D},
        {"silver", 0xC0C0C0}, {"skyblue", 0x87CEEB}, {"slateblue", 0x6A5ACD}, {"slategray", 0x708090},
        {"slategrey", 0x708090}, {"snow", 0xFFFAFA}, {"springgreen", 0x00FF7F}, {"steelblue", 0x4682B4},
        {"tan", 0xD2B48C}, {"teal", 0x008080}, {"thistle", 0xD8BFD8}, {"tomato", 0xFF6347},
        {"turquoise", 0x40E0D0}, {"violet", 0xEE82EE}, {"wheat", 0xF5DEB3}, {"white", 0xFFFFFF},
        {"whitesmoke", 0xF5F5F5}, {"yellow", 0xFFFF00}, {"yellowgreen", 0x9ACD32}};
    return names;
}

std::string trim(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return std::string(s.substr(a, b - a));
}

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A length: a number with an optional unit (all taken as pixels) or a percentage of `whole`.
std::optional<double> length(std::string_view text, double whole = 0) {
    std::string t = trim(text);
    if (t.empty()) return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    if (end == t.c_str() || !std::isfinite(v)) return std::nullopt;
    if (*end == '%') v = v / 100 * whole;
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<std::uint32_t> colour(std::string_view text, std::uint32_t current) {
    std::string t = lower(trim(text));
    if (t == "currentcolor") return current;
    if (!t.empty() && t[0] == '#') {
        std::string hex = t.substr(1);
        if (!std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
            return std::nullopt;
        if (hex.size() == 3) hex = {hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]};
        if (hex.size() != 6) return std::nullopt;
        return static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16));
    }
    if (t.rfind("rgb(", 0) == 0 && t.back() == ')') {
        std::string inner = t.substr(4, t.size() - 5);
        std::vector<double> v;
        std::stringstream ss(inner);
        std::string part;
        while (std::getline(ss, part, ',')) {
            auto n = length(part, 255);
            if (!n) return std::nullopt;
            v.push_back(std::clamp(std::round(*n), 0.0, 255.0));
        }
        if (v.size() != 3) return std::nullopt;
        return static_cast<std::uint32_t>(v[0]) << 16 | static_cast<std::uint32_t>(v[1]) << 8 | static_cast<std::uint32_t>(v[2]);
    }
    auto it = namedColours().find(t);
    if (it != namedColours().end()) return it->second;
    return std::nullopt;
}

std::optional<Paint> paint(std::string_view text, std::uint32_t current) {
    std::string t = trim(text);
    if (t == "none" || t == "transparent") return Paint{};
    if (t.rfind("url(", 0) == 0) {
        std::size_t hash = t.find('#'), close = t.find(')');
        if (hash == std::string::npos || close == std::string::npos || close < hash) return std::nullopt;
        // url(#a), url('#a') and url("#a") all name a.
        std::string id = t.substr(hash + 1, close - hash - 1);
        while (!id.empty() && (id.back() == '\'' || id.back() == '"' || std::isspace(static_cast<unsigned char>(id.back()))))
            id.pop_back();
        return Paint{Paint::Kind::Url, 0, id};
    }
    if (auto c = colour(t, current)) return Paint{Paint::Kind::Color, *c, {}};
    return std::nullopt;
}

// Declarations "name: value; ..." into `p`.
void declarations(std::string_view text, std::map<std::string, std::string>& p) {
    std::stringstream ss{std::string(text)};
    std::string decl;
    while (std::getline(ss, decl, ';')) {
        std::size_t colon = decl.find(':');
        if (colon == std::string::npos) continue;
        p[trim(decl.substr(0, colon))] = trim(decl.substr(colon + 1));
    }
}

// Class rules of the file's style sheets (".st0{fill:#FF0000;}", as some editors save
// styles): class name to its declarations. Other selectors are not read.
using ClassRules = std::map<std::string, std::map<std::string, std::string>, std::less<>>;

ClassRules classRules(const pugi::xml_node& root) {
    ClassRules rules;
    for (auto n : root.select_nodes("//*[local-name()='style']")) {
        std::string css;
        for (auto c : n.node().children()) css += c.value();
        for (std::size_t at; (at = css.find("/*")) != std::string::npos;) {
            std::size_t end = css.find("*/", at + 2);
            css.erase(at, end == std::string::npos ? std::string::npos : end + 2 - at);
        }
        std::size_t i = 0;
        while (i < css.size()) {
            std::size_t open = css.find('{', i);
            if (open == std::string::npos) break;
            std::size_t close = css.find('}', open);
            if (close == std::string::npos) close = css.size();
            std::string body = css.substr(open + 1, close - open - 1);
            std::stringstream selectors(css.substr(i, open - i));
            std::string sel;
            while (std::getline(selectors, sel, ',')) {
                sel = trim(sel);
                bool simple = sel.size() > 1 && sel[0] == '.' && std::all_of(sel.begin() + 1, sel.end(), [](char c) {
                                  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
                              });
                if (simple) declarations(body, rules[sel.substr(1)]);
            }
            i = close + 1;
        }
    }
    return rules;
}

// The element's properties: attributes, its classes' rules over them, then its style
// attribute over those.
std::map<std::string, std::string> properties(const pugi::xml_node& n, const ClassRules* rules = nullptr) {
    std::map<std::string, std::string> p;
    for (auto a : n.attributes()) p[a.name()] = a.value();
    if (rules && !rules->empty()) {
        std::stringstream classes(n.attribute("class").value());
        std::vector<std::string> seen;
        std::string c;
        while (classes >> c) {
            auto it = rules->find(c);
            if (it == rules->end() || std::find(seen.begin(), seen.end(), c) != seen.end()) continue;
            seen.push_back(c);
            for (auto& [k, v] : it->second) p[k] = v;
        }
    }
    declarations(n.attribute("style").value(), p);
    return p;
}

std::string get(const std::map<std::string, std::string>& p, const char* key) {
    auto it = p.find(key);
    return it == p.end() ? std::string() : it->second;
}

double opacityOf(const std::string& v) {
    auto n = length(v, 1);
    return n ? std::clamp(*n, 0.0, 1.0) : 1;
}

std::string base64Decode(std::string_view in) {
    static const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned buf = 0;
    int bits = 0;
    for (char c : in) {
        if (c == '=') break;
        std::size_t v = chars.find(c);
        if (v == std::string::npos) continue;  // blanks and line breaks
        buf = buf << 6 | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buf >> bits) & 0xFF));
        }
    }
    return out;
}

BitmapDataPtr decodePngData(const std::string& bytes) {
    struct Reader {
        const std::string* s;
        std::size_t pos = 0;
    } reader{&bytes};
    cairo_surface_t* png = cairo_image_surface_create_from_png_stream(
        [](void* closure, unsigned char* data, unsigned int length) {
            auto* r = static_cast<Reader*>(closure);
            if (r->pos + length > r->s->size()) return CAIRO_STATUS_READ_ERROR;
            std::copy_n(r->s->data() + r->pos, length, data);
            r->pos += length;
            return CAIRO_STATUS_SUCCESS;
        },
        &reader);
    if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(png);
        return nullptr;
    }
    auto bd = BitmapData::fromSurface(png);
    cairo_surface_destroy(png);
    return bd;
}

SvgNode placeholderNode(double w, double h, const std::string& name) {
    SvgNode n;
    n.kind = SvgNode::Kind::Shape;
    n.name = name;
    n.graphics = std::make_shared<Graphics>();
    SvgSymbol::drawPlaceholder(*n.graphics, w, h);
    return n;
}

// Reads a document into nodes.
class Reader {
public:
    Reader(const std::string& symbol, const SvgSymbol::ImageSource& images) : _symbol(symbol), _images(images) {}

    int warnings = 0;

    void collectStyleSheets(const pugi::xml_node& root) { _classes = classRules(root); }

    // The drawing's size, from the view box or else the root's width and height.
    void measureView(const pugi::xml_node& root) {
        std::vector<double> box = parseSvgNumbers(root.attribute("viewBox").value());
        if (box.size() == 4 && box[2] > 0 && box[3] > 0) {
            _viewWidth = box[2];
            _viewHeight = box[3];
        } else {
            _viewWidth = std::max(0.0, length(root.attribute("width").value()).value_or(0));
            _viewHeight = std::max(0.0, length(root.attribute("height").value()).value_or(0));
        }
    }

    void collectGradients(const pugi::xml_node& root) {
        for (auto n : root.select_nodes("//*[local-name()='linearGradient' or local-name()='radialGradient']")) {
            pugi::xml_node g = n.node();
            std::string id = g.attribute("id").value();
            if (id.empty()) continue;
            GradientDef d;
            d.radial = std::string_view(g.name()).find("radialGradient") != std::string_view::npos;
            if (auto u = g.attribute("gradientUnits")) {
                d.hasUnits = true;
                d.userSpace = std::string_view(u.value()) == "userSpaceOnUse";
            }
            if (auto t = g.attribute("gradientTransform")) {
                bool ok = true;
                d.transform = parseSvgTransform(t.value(), &ok);
                d.hasTransform = true;
                if (!ok) warn("bad gradientTransform in " + id);
            }
            if (auto s = g.attribute("spreadMethod")) {
                d.hasSpread = true;
                std::string_view v = s.value();
                d.spread = v == "reflect" ? SpreadMethod::Reflect : v == "repeat" ? SpreadMethod::Repeat : SpreadMethod::Pad;
            }
            for (const char* k : {"x1", "y1", "x2", "y2", "cx", "cy", "r", "fx", "fy"})
                if (auto a = g.attribute(k)) d.coords[k] = a.value();
            d.href = g.attribute("xlink:href").value();
            if (d.href.empty()) d.href = g.attribute("href").value();
            if (!d.href.empty() && d.href[0] == '#') d.href = d.href.substr(1);
            for (auto stop : g.children()) {
                if (std::string_view(stop.name()).find("stop") == std::string_view::npos) continue;
                auto p = properties(stop, &_classes);
                auto off = length(get(p, "offset"), 1);
                double o = std::clamp(off.value_or(0), 0.0, 1.0);
                if (!d.ratios.empty()) o = std::max(o, d.ratios.back() / 255);  // offsets never go back
                auto c = colour(get(p, "stop-color").empty() ? "black" : get(p, "stop-color"), 0);
                if (!c) warn("bad stop-color in " + id);
                d.colors.push_back(c.value_or(0));
                d.alphas.push_back(get(p, "stop-opacity").empty() ? 1 : opacityOf(get(p, "stop-opacity")));
                d.ratios.push_back(o * 255);
            }
            _gradients[id] = d;
        }
        // Fill in what a gradient takes from the one it refers to.
        for (auto& [id, d] : _gradients) {
            std::string ref = d.href;
            for (int depth = 0; !ref.empty() && depth < 8; ++depth) {
                auto it = _gradients.find(ref);
                if (it == _gradients.end()) break;
                const GradientDef& r = it->second;
                if (d.colors.empty()) {
                    d.colors = r.colors;
                    d.alphas = r.alphas;
                    d.ratios = r.ratios;
                }
                if (!d.hasUnits && r.hasUnits) {
                    d.userSpace = r.userSpace;
                    d.hasUnits = true;
                }
                if (!d.hasTransform && r.hasTransform) {
                    d.transform = r.transform;
                    d.hasTransform = true;
                }
                if (!d.hasSpread && r.hasSpread) {
                    d.spread = r.spread;
                    d.hasSpread = true;
                }
                for (auto& [k, v] : r.coords) d.coords.try_emplace(k, v);
                ref = r.href;
            }
        }
    }

    // Children of a container element into `out`.
    void readChildren(const pugi::xml_node& parent, const Style& style, SvgNode& out) {
        // No artist nests this deep; a file that does would run the reader out of stack.
        if (_depth >= MAX_DEPTH) {
            if (!_tooDeep) warn("groups nested deeper than " + std::to_string(MAX_DEPTH) + " left out");
            _tooDeep = true;
            return;
        }
        ++_depth;
        struct Leave {
            int& depth;
            ~Leave() { --depth; }
        } leave{_depth};
        std::shared_ptr<Graphics> run;  // drawing elements merged into one shape
        bool ownDrawing = true;         // still before any child: draw on the group itself
        auto flushRun = [&] { run.reset(); };
        for (auto child : parent.children()) {
            if (child.type() != pugi::node_element) continue;
            std::string tag = localName(child);
            if (tag == "defs" || tag == "linearGradient" || tag == "radialGradient" || tag == "title" ||
                tag == "desc" || tag == "metadata" || tag == "style" || tag == "namedview" || tag == "clipPath" ||
                tag == "mask" || tag == "pattern" || tag == "symbol" || tag == "filter")
                continue;
            auto props = properties(child, &_classes);
            Style s = inherit(style, props);
            bool hidden = get(props, "display") == "none" || get(props, "visibility") == "hidden";
            std::string id = child.attribute("id").value();
            std::string name = child.attribute("data-name") ? child.attribute("data-name").value() : id;
            Matrix m;
            if (auto t = child.attribute("transform")) {
                bool ok = true;
                m = parseSvgTransform(t.value(), &ok);
                if (!ok) warn("bad transform on " + describe(child));
            }
            double opacity = get(props, "opacity").empty() ? 1 : opacityOf(get(props, "opacity"));
            if (tag == "g" || tag == "a" || tag == "switch") {
                flushRun();
                ownDrawing = false;
                SvgNode g;
                g.kind = SvgNode::Kind::Group;
                g.name = name;
                g.matrix = m;
                g.alpha = opacity;
                g.visible = !hidden;
                g.frame = child.attribute("data-frame") != nullptr;
                g.label = child.attribute("data-label").value();
                readChildren(child, s, g);
                out.children.push_back(std::move(g));
            } else if (tag == "text") {
                flushRun();
                ownDrawing = false;
                out.children.push_back(readText(child, s, props, m, name, opacity, hidden));
            } else if (tag == "image") {
                flushRun();
                ownDrawing = false;
                out.children.push_back(readImage(child, m, name, opacity, hidden));
            } else if (tag == "path" || tag == "rect" || tag == "circle" || tag == "ellipse" || tag == "line" ||
                       tag == "polyline" || tag == "polygon") {
                if (hidden) continue;
                SvgPath path = geometry(child, tag);
                if (path.empty()) continue;
                bool named = name.rfind("clip_", 0) == 0;
                Graphics* g;
                if (named) {
                    flushRun();
                    ownDrawing = false;
                    SvgNode shape;
                    shape.kind = SvgNode::Kind::Shape;
                    shape.name = name;
                    shape.graphics = std::make_shared<Graphics>();
                    out.children.push_back(std::move(shape));
                    g = out.children.back().graphics.get();
                } else if (ownDrawing && out.kind == SvgNode::Kind::Group) {
                    if (!out.graphics) out.graphics = std::make_shared<Graphics>();
                    g = out.graphics.get();
                } else {
                    if (!run) {
                        SvgNode shape;
                        shape.kind = SvgNode::Kind::Shape;
                        shape.graphics = run = std::make_shared<Graphics>();
                        out.children.push_back(std::move(shape));
                    }
                    g = run.get();
                }
                draw(*g, path, m, s, tag == "line" || tag == "polyline", opacity);
            } else if (tag == "use") {
                flushRun();
                ownDrawing = false;
                readUse(child, s, m, name, opacity, hidden, out);
            }
            // Other elements are skipped.
        }
    }

    Style inheritRoot(const Style& base, const pugi::xml_node& root) { return inherit(base, properties(root, &_classes)); }

    // <use href="#id" x y>: a group holding a copy of the element it names.
    void readUse(const pugi::xml_node& use, const Style& s, const Matrix& m, const std::string& name, double opacity,
                 bool hidden, SvgNode& out) {
        std::string href = use.attribute("xlink:href").value();
        if (href.empty()) href = use.attribute("href").value();
        std::string id = !href.empty() && href[0] == '#' ? href.substr(1) : std::string();
        pugi::xml_node target = id.empty() ? pugi::xml_node() : use.root().find_node([&](const pugi::xml_node& n) {
            return std::string_view(n.attribute("id").value()) == id;
        });
        if (!target || _useDepth > 8 || target == use) {
            warn("<use> of \"" + href + "\" cannot be drawn");
            return;
        }
        SvgNode g;
        g.kind = SvgNode::Kind::Group;
        g.name = name;
        g.alpha = opacity;
        g.visible = !hidden;
        double x = length(use.attribute("x").value()).value_or(0), y = length(use.attribute("y").value()).value_or(0);
        g.matrix = Matrix::product(Matrix::translation(x, y), m);
        ++_useDepth;
        if (localName(target) == "symbol") {
            readChildren(target, inherit(s, properties(target, &_classes)), g);
        } else {
            pugi::xml_document copy;
            pugi::xml_node placed = copy.append_copy(target);
            placed.remove_attribute("id");  // the copy is not the original's namesake
            readChildren(copy, s, g);
        }
        --_useDepth;
        out.children.push_back(std::move(g));
    }

private:
    static std::string localName(const pugi::xml_node& n) {
        std::string_view name = n.name();
        std::size_t colon = name.find(':');
        return std::string(colon == std::string_view::npos ? name : name.substr(colon + 1));
    }

    std::string describe(const pugi::xml_node& n) {
        std::string id = n.attribute("id").value();
        return "<" + std::string(n.name()) + (id.empty() ? "" : " id=\"" + id + "\"") + ">";
    }

    void warn(const std::string& what) {
        ++warnings;
        Trace::write("SvgSymbol::parse: " + _symbol + ": " + what);
    }

    Style inherit(const Style& base, const std::map<std::string, std::string>& p) {
        Style s = base;
        auto has = [&](const char* k) {
            auto it = p.find(k);
            return it != p.end() && it->second != "inherit" && !it->second.empty();
        };
        if (has("color"))
            if (auto c = colour(get(p, "color"), s.currentColor)) s.currentColor = *c;
        if (has("fill")) {
            if (auto f = paint(get(p, "fill"), s.currentColor))
                s.fill = *f;
            else
                warn("bad fill \"" + get(p, "fill") + "\"");
        }
        if (has("stroke")) {
            if (auto f = paint(get(p, "stroke"), s.currentColor))
                s.stroke = *f;
            else
                warn("bad stroke \"" + get(p, "stroke") + "\"");
        }
        if (has("fill-opacity")) s.fillOpacity = opacityOf(get(p, "fill-opacity"));
        if (has("stroke-opacity")) s.strokeOpacity = opacityOf(get(p, "stroke-opacity"));
        if (has("stroke-width")) s.strokeWidth = std::max(0.0, length(get(p, "stroke-width")).value_or(1));
        if (has("stroke-miterlimit")) s.miterLimit = length(get(p, "stroke-miterlimit")).value_or(4);
        if (has("fill-rule")) s.evenOdd = get(p, "fill-rule") == "evenodd";
        if (has("stroke-linecap")) {
            std::string v = get(p, "stroke-linecap");
            s.caps = v == "round" ? LineCaps::Round : v == "square" ? LineCaps::Square : LineCaps::None;
        }
        if (has("stroke-linejoin")) {
            std::string v = get(p, "stroke-linejoin");
            s.joints = v == "round" ? LineJoints::Round : v == "bevel" ? LineJoints::Bevel : LineJoints::Miter;
        }
        if (has("font-family")) {
            std::string f = get(p, "font-family");
            std::size_t comma = f.find(',');
            f = trim(comma == std::string::npos ? f : f.substr(0, comma));
            if (f.size() >= 2 && (f[0] == '\'' || f[0] == '"')) f = f.substr(1, f.size() - 2);
            s.fontFamily = f;
        }
        if (has("font-size")) s.fontSize = std::max(1.0, length(get(p, "font-size"), s.fontSize).value_or(s.fontSize));
        if (has("font-weight")) {
            std::string w = get(p, "font-weight");
            s.bold = w == "bold" || w == "bolder" || std::atoi(w.c_str()) >= 600;
        }
        if (has("text-anchor")) s.anchor = get(p, "text-anchor");
        return s;
    }

    SvgPath geometry(const pugi::xml_node& n, const std::string& tag) {
        // Percentages are of the drawing's size: across, down, or its diagonal over root 2.
        auto whole = [&](std::string_view k) {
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
            auto rx = length(n.attribute("rx").value(), _viewWidth), ry = length(n.attribute("ry").value(), _viewHeight);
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
        return SvgPath::poly(n.attribute("points").value(), tag == "polygon");
    }

    // The gradient for a fill, in the element's drawing space (bounding box units resolved).
    std::optional<GradientStyle> gradient(const std::string& id, const Rectangle& box, const Matrix& element) {
        auto it = _gradients.find(id);
        if (it == _gradients.end() || it->second.colors.empty()) {
            warn("no gradient \"" + id + "\"");
            return std::nullopt;
        }
        const GradientDef& d = it->second;
        double wholeX = d.userSpace ? 100 : 1, wholeY = wholeX;
        auto c = [&](const char* k, const char* def, double whole) {
            auto f = d.coords.find(k);
            return length(f == d.coords.end() ? def : f->second, whole).value_or(0);
        };
        GradientStyle g;
        g.colors = d.colors;
        g.alphas = d.alphas;
        g.ratios = d.ratios;
        g.spread = d.spread;
        Matrix unit;
        if (!d.radial) {
            g.type = GradientType::Linear;
            double x1 = c("x1", "0%", wholeX), y1 = c("y1", "0%", wholeY), x2 = c("x2", "100%", wholeX),
                   y2 = c("y2", "0%", wholeY);
            double dx = x2 - x1, dy = y2 - y1;
            if (dx == 0 && dy == 0) dx = 1e-6;
            unit = {dx / 1638.4, dy / 1638.4, -dy / 1638.4, dx / 1638.4, (x1 + x2) / 2, (y1 + y2) / 2};
        } else {
            g.type = GradientType::Radial;
            double cx = c("cx", "50%", wholeX), cy = c("cy", "50%", wholeY), r = c("r", "50%", wholeX);
            auto fxIt = d.coords.find("fx"), fyIt = d.coords.find("fy");
            double fx = fxIt == d.coords.end() ? cx : length(fxIt->second, wholeX).value_or(cx);
            double fy = fyIt == d.coords.end() ? cy : length(fyIt->second, wholeY).value_or(cy);
            double dist = std::hypot(fx - cx, fy - cy), angle = std::atan2(fy - cy, fx - cx);
            if (r <= 0) r = 1e-6;
            g.focalPointRatio = std::min(dist / r, 0.99);
            unit = Matrix::scaling(r / 819.2, r / 819.2);
            unit.rotate(angle);
            unit.translate(cx, cy);
        }
        Matrix m = unit;
        if (d.hasTransform) m.concat(d.transform);
        if (!d.userSpace) m.concat({box.width, 0, 0, box.height, box.x, box.y});
        m.concat(element);
        g.matrix = m;
        return g;
    }

    void draw(Graphics& g, SvgPath path, const Matrix& m, const Style& s, bool open, double opacity) {
        Rectangle box = path.bounds();  // before the element's transform: bounding-box units
        path.transform(m);
        g.setEvenOdd(s.evenOdd);
        bool filled = !open && s.fill.kind != Paint::Kind::None;
        if (filled) {
            std::optional<GradientStyle> grad;
            if (s.fill.kind == Paint::Kind::Url) grad = gradient(s.fill.url, box, m);
            if (grad) {
                for (auto& a : grad->alphas) a *= s.fillOpacity * opacity;
                g.beginGradientFill(*grad);
            } else if (s.fill.kind == Paint::Kind::Color) {
                g.beginFill(s.fill.color, s.fillOpacity * opacity);
            } else {
                filled = false;
            }
        }
        if (s.stroke.kind != Paint::Kind::None && s.strokeWidth > 0) {
            double scale = std::sqrt(std::abs(m.a * m.d - m.b * m.c));
            std::uint32_t colour = s.stroke.kind == Paint::Kind::Color ? s.stroke.color : 0;
            g.lineStyle(s.strokeWidth * scale, colour, s.strokeOpacity * opacity, s.caps, s.joints, s.miterLimit);
            if (s.stroke.kind == Paint::Kind::Url)
                if (auto grad = gradient(s.stroke.url, box, m)) g.lineGradientStyle(*grad);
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
                s = inherit(textStyle, properties(c, &_classes));
                break;
            }
        SvgNode t;
        t.kind = SvgNode::Kind::Text;
        t.name = name;
        t.alpha = opacity;
        t.visible = !hidden;
        // Lines: the element's own text, then each tspan with its own y on a new line.
        std::string text;
        for (auto c : n.children()) {
            if (c.type() == pugi::node_pcdata) {
                text += c.value();
            } else if (localName(c) == "tspan") {
                if (c.attribute("y") && !text.empty()) text += "\n";
                text += c.text().get();
            }
        }
        t.text = trim(text);
        t.format.font = s.fontFamily;
        t.format.size = s.fontSize;
        t.format.color = s.fill.kind == Paint::Kind::Color ? s.fill.color : 0;
        t.format.bold = s.bold;
        t.format.align = s.anchor == "middle" ? TextFormat::ALIGN_CENTER
                         : s.anchor == "end"  ? TextFormat::ALIGN_RIGHT
                                              : TextFormat::ALIGN_LEFT;
        (void)props;
        auto num = [&](const char* k) { return length(n.attribute(k).value()); };
        std::optional<double> w = num("data-width"), h = num("data-height");
        if (!w || !h) warn("text " + describe(n) + " has no data-width/data-height; sized to its text");
        t.boxWidth = w.value_or(0);
        t.boxHeight = h.value_or(0);
        t.input = std::string_view(n.attribute("data-type").value()) == "input";
        t.multiline = std::string_view(n.attribute("data-multiline").value()) == "true" ||
                      t.text.find('\n') != std::string::npos;
        // The box: data-x/data-y give its corner; else from the first baseline and the anchor.
        double x = num("x").value_or(0), y = num("y").value_or(0);
        double bx = x, by = y - s.fontSize * 0.9 - TextField::GUTTER;
        if (s.anchor == "middle") bx = x - t.boxWidth / 2;
        if (s.anchor == "end") bx = x - t.boxWidth;
        bx = num("data-x").value_or(bx);
        by = num("data-y").value_or(by);
        t.matrix = Matrix::product(Matrix::translation(bx, by), m);
        return t;
    }

    SvgNode readImage(const pugi::xml_node& n, const Matrix& m, const std::string& name, double opacity, bool hidden) {
        std::string href = n.attribute("xlink:href").value();
        if (href.empty()) href = n.attribute("href").value();
        auto num = [&](const char* k) {
            bool down = k[0] == 'y' || k[0] == 'h';
            return length(n.attribute(k).value(), down ? _viewHeight : _viewWidth);
        };
        BitmapDataPtr bd;
        const std::string prefix = "data:image/png;base64,";
        if (href.rfind(prefix, 0) == 0)
            bd = decodePngData(base64Decode(std::string_view(href).substr(prefix.size())));
        else if (!href.empty() && _images)
            bd = _images(href);
        double x = num("x").value_or(0), y = num("y").value_or(0);
        double w = num("width").value_or(bd ? bd->width() : 50), h = num("height").value_or(bd ? bd->height() : 50);
        SvgNode img;
        if (!bd) {
            warn("image \"" + (href.size() > 60 ? href.substr(0, 60) + "..." : href) + "\" could not be read");
            img = placeholderNode(w, h, name);
            img.matrix = Matrix::product(Matrix::translation(x, y), m);
        } else {
            img.kind = SvgNode::Kind::Image;
            img.name = name;
            img.bitmap = bd;
            Matrix place = Matrix::scaling(w / bd->width(), h / bd->height());
            place.translate(x, y);
            img.matrix = Matrix::product(place, m);
        }
        img.alpha = opacity;
        img.visible = !hidden;
        return img;
    }

    std::string _symbol;
    const SvgSymbol::ImageSource& _images;
    std::map<std::string, GradientDef> _gradients;
    ClassRules _classes;
    double _viewWidth = 0, _viewHeight = 0;
    int _useDepth = 0;
    static constexpr int MAX_DEPTH = 100;
    int _depth = 0;
    bool _tooDeep = false;
};

DisplayObjectPtr build(const SvgNode& n);

void applyNode(DisplayObject& o, const SvgNode& n) {
    o.setName(n.name);
    if (!n.matrix.isIdentity()) o.setTransformMatrix(n.matrix);
    o.setAlpha(n.alpha);
    o.setVisible(n.visible);
}

// A group's children into `parent`, frames (if any) as a clip's frames.
void fill(Sprite& parent, const SvgNode& n) {
    if (n.graphics) parent.graphics().copyFrom(*n.graphics);
    auto* clip = dynamic_cast<MovieClip*>(&parent);
    bool frames = clip && std::any_of(n.children.begin(), n.children.end(), [](auto& c) { return c.frame; });
    if (!frames) {
        std::vector<DisplayObjectPtr> kids;
        for (auto& c : n.children) kids.push_back(build(c));
        if (clip) {
            clip->addFrame(std::move(kids));
        } else {
            for (auto& k : kids) parent.addChild(k);
        }
        return;
    }
    // Elements outside the frame groups are in every frame, in their place.
    std::vector<DisplayObjectPtr> shared(n.children.size());
    for (std::size_t i = 0; i < n.children.size(); ++i)
        if (!n.children[i].frame) shared[i] = build(n.children[i]);
    for (std::size_t f = 0; f < n.children.size(); ++f) {
        if (!n.children[f].frame) continue;
        std::vector<DisplayObjectPtr> kids;
        for (std::size_t i = 0; i < n.children.size(); ++i) {
            if (!n.children[i].frame) {
                kids.push_back(shared[i]);
            } else if (i == f) {
                // The frame group's contents become the clip's own children, so that
                // getChildByName finds them; the group's transform is folded into each.
                const SvgNode& frame = n.children[i];
                std::vector<DisplayObjectPtr> contents;
                if (frame.graphics) {
                    auto drawing = Shape::create();
                    drawing->graphics().copyFrom(*frame.graphics);
                    contents.push_back(drawing);
                }
                for (auto& c : frame.children) contents.push_back(build(c));
                for (auto& k : contents) {
                    if (!frame.matrix.isIdentity()) k->setTransformMatrix(Matrix::product(k->transformMatrix(), frame.matrix));
                    k->setAlpha(k->alpha() * frame.alpha);
                    if (!frame.visible) k->setVisible(false);
                    kids.push_back(k);
                }
            }
        }
        clip->addFrame(std::move(kids), n.children[f].label);
    }
}

DisplayObjectPtr build(const SvgNode& n) {
    switch (n.kind) {
        case SvgNode::Kind::Group: {
            bool frames = std::any_of(n.children.begin(), n.children.end(), [](auto& c) { return c.frame; });
            SpritePtr s = frames ? MovieClip::create() : Sprite::create();
            fill(*s, n);
            applyNode(*s, n);
            return s;
        }
        case SvgNode::Kind::Shape: {
            auto s = Shape::create();
            s->graphics().copyFrom(*n.graphics);
            applyNode(*s, n);
            return s;
        }
        case SvgNode::Kind::Text: {
            auto t = TextField::create();
            t->setDefaultTextFormat(n.format);
            t->setMultiline(n.multiline);
            t->setWordWrap(n.multiline);
            if (n.boxWidth > 0 && n.boxHeight > 0)
                t->setSize(n.boxWidth, n.boxHeight);
            else
                t->setAutoSize(TextField::AUTO_SIZE_LEFT);
            t->setText(n.text);
            if (n.input) t->setType(TextField::TYPE_INPUT);
            applyNode(*t, n);
            return t;
        }
        case SvgNode::Kind::Image: {
            auto b = Bitmap::create(n.bitmap, true);
            applyNode(*b, n);
            return b;
        }
    }
    return Sprite::create();
}

}  // namespace

SvgSymbol::~SvgSymbol() = default;

void SvgSymbol::drawPlaceholder(Graphics& g, double w, double h) {
    g.lineStyle(2, 0x000000);
    g.beginFill(0xFF00FF);
    g.drawRect(0, 0, w, h);
    g.endFill();
    g.moveTo(0, 0);
    g.lineTo(w, h);
    g.moveTo(w, 0);
    g.lineTo(0, h);
    g.lineStyle();
}

std::shared_ptr<SvgSymbol> SvgSymbol::load(const std::string& path, const ImageSource& images, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return nullptr;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::string name = path;
    std::size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    if (name.size() > 4 && name.substr(name.size() - 4) == ".svg") name.resize(name.size() - 4);
    return parse(ss.str(), name, images, error);
}

std::shared_ptr<SvgSymbol> SvgSymbol::parse(std::string_view svg, const std::string& symbol, const ImageSource& images,
                                            std::string& error) {
    pugi::xml_document doc;
    pugi::xml_parse_result r = doc.load_buffer(svg.data(), svg.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!r) {
        error = std::string("not well-formed XML (") + r.description() + " at byte " + std::to_string(r.offset) + ")";
        return nullptr;
    }
    pugi::xml_node root = doc.document_element();
    std::string_view rootName = root.name();
    if (rootName != "svg" && rootName.substr(rootName.find(':') == std::string_view::npos ? 0 : rootName.find(':') + 1) != "svg") {
        error = "the root element is <" + std::string(rootName) + ">, not <svg>";
        return nullptr;
    }
    std::shared_ptr<SvgSymbol> sym(new SvgSymbol());
    sym->_symbol = symbol;
    sym->_root = std::make_unique<SvgNode>();
    sym->_root->name = symbol;
    Reader reader(symbol, images);
    reader.collectStyleSheets(root);
    reader.measureView(root);
    reader.collectGradients(root);
    Style base;
    reader.readChildren(root, reader.inheritRoot(base, root), *sym->_root);
    sym->_warnings = reader.warnings;
    return sym;
}

MovieClipPtr SvgSymbol::instantiate() const {
    auto clip = MovieClip::create();
    fill(*clip, *_root);
    clip->setName(_root->name);
    return clip;
}

}  // namespace rt
