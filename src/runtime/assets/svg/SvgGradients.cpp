/*
 * Turns gradient elements into definitions kept by id, then into a fill style for one shape at a
 * time. collect reads the gradients first and follows their references only at the end, so a
 * gradient may refer to one further down the document. resolve works from the finished definitions
 * without changing them, so one collect serves any number of fills and strokes. The colour, alpha
 * and ratio lists of a definition run in parallel, one entry per stop.
 */
#include "runtime/assets/svg/SvgGradients.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "runtime/assets/SvgPath.h"
#include "runtime/assets/svg/SvgColours.h"
#include "runtime/assets/svg/SvgValues.h"

namespace rt::svg {

void Gradients::collect(const pugi::xml_node& root, const ClassRules& classes, const Warn& warn) {
    for (auto n : root.select_nodes("//*[local-name()='linearGradient' or local-name()='radialGradient']")) {
        pugi::xml_node g = n.node();
        std::string id = g.attribute("id").value();
        // Without an id nothing can refer to the gradient. Where an id occurs twice, the later
        // element replaces the earlier one.
        if (id.empty()) continue;
        Definition d;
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
            d.spread = v == "reflect"  ? SpreadMethod::Reflect
                       : v == "repeat" ? SpreadMethod::Repeat
                                       : SpreadMethod::Pad;
        }
        for (const char* k : {"x1", "y1", "x2", "y2", "cx", "cy", "r", "fx", "fy"})
            if (auto a = g.attribute(k)) d.coords[k] = a.value();
        d.href = g.attribute("xlink:href").value();
        if (d.href.empty()) d.href = g.attribute("href").value();
        if (!d.href.empty() && d.href[0] == '#') d.href = d.href.substr(1);
        for (auto stop : g.children()) {
            if (std::string_view(stop.name()).find("stop") == std::string_view::npos) continue;
            auto p = properties(stop, &classes);
            // With a whole of 1, "50%" and "0.5" both give 0.5, stored below as the ratio 127.5.
            auto off = length(get(p, "offset"), 1);
            double o = std::clamp(off.value_or(0), 0.0, 1.0);
            if (!d.ratios.empty()) o = std::max(o, d.ratios.back() / 255);  // offsets never go back
            auto c = colourWithAlpha(get(p, "stop-color").empty() ? "black" : get(p, "stop-color"), 0);
            if (!c) warn("bad stop-color in " + id);
            // An unreadable colour still adds an opaque black stop, which keeps the three lists
            // the same length.
            d.colors.push_back(c ? c->rgb : 0);
            // The colour's own alpha and stop-opacity multiply: 0.5 and 0.5 give 0.25.
            d.alphas.push_back((c ? c->alpha : 1) *
                               (get(p, "stop-opacity").empty() ? 1 : opacity(get(p, "stop-opacity"))));
            d.ratios.push_back(o * 255);
        }
        _defs[id] = d;
    }
    inheritReferences();
}

// Fill in what a gradient takes from the one it refers to.
void Gradients::inheritReferences() {
    for (auto& [id, d] : _defs) {
        std::string ref = d.href;
        // Walks from the nearest reference outwards, so a nearer gradient's values win over a
        // farther one's. The limit of 8 steps also ends references that form a circle.
        for (int depth = 0; !ref.empty() && depth < 8; ++depth) {
            auto it = _defs.find(ref);
            if (it == _defs.end()) break;
            const Definition& r = it->second;
            // Stops are taken as a whole list or not at all; they are not mixed with a gradient's
            // own.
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

std::optional<GradientStyle> Gradients::resolve(const std::string& id, const Rectangle& box, const Matrix& element,
                                                const Warn& warn) const {
    auto it = _defs.find(id);
    if (it == _defs.end() || it->second.colors.empty()) {
        warn("no gradient \"" + id + "\"");
        return std::nullopt;
    }
    const Definition& d = it->second;
    // In box units coordinates are fractions of the box, so percentages are taken of 1.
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
        // A line of no length would make a matrix that cannot be inverted.
        if (dx == 0 && dy == 0) dx = 1e-6;
        // Maps x from -819.2 to 819.2 onto the line from start to end. For a line from (0, 0) to
        // (1, 0), -819.2 lands on 0.5 - 0.5 = 0 and 819.2 on 1.
        unit = {dx / 1638.4, dy / 1638.4, -dy / 1638.4, dx / 1638.4, (x1 + x2) / 2, (y1 + y2) / 2};
    } else {
        g.type = GradientType::Radial;
        double cx = c("cx", "50%", wholeX), cy = c("cy", "50%", wholeY), r = c("r", "50%", wholeX);
        auto fxIt = d.coords.find("fx"), fyIt = d.coords.find("fy");
        double fx = fxIt == d.coords.end() ? cx : length(fxIt->second, wholeX).value_or(cx);
        double fy = fyIt == d.coords.end() ? cy : length(fyIt->second, wholeY).value_or(cy);
        double dist = std::hypot(fx - cx, fy - cy), angle = std::atan2(fy - cy, fx - cx);
        if (r <= 0) r = 1e-6;
        // The ratio holds only the focus's distance from the centre; its direction comes from the
        // rotation below. With r 0.5, a focus 0.25 away gives 0.5. The cap keeps the focus inside
        // the circle.
        g.focalPointRatio = std::min(dist / r, 0.99);
        unit = Matrix::scaling(r / 819.2, r / 819.2);
        unit.rotate(angle);
        unit.translate(cx, cy);
    }
    Matrix m = unit;
    // The order matters: gradient units, gradientTransform, the box, then the element's transform.
    // With a box at x 10 and 200 wide, 0.5 becomes 110 before the element's transform is applied.
    if (d.hasTransform) m.concat(d.transform);
    if (!d.userSpace) m.concat({box.width, 0, 0, box.height, box.x, box.y});
    m.concat(element);
    g.matrix = m;
    return g;
}

}  // namespace rt::svg
