#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/display/Graphics.h"

namespace rt::svg {

// Told of each problem met while reading (the reader counts and traces them).
using Warn = std::function<void(const std::string& what)>;

// An element's presentation properties by name, as written.
using Properties = std::map<std::string, std::string>;
// Class rules of the file's style sheets: class name to its declarations.
using ClassRules = std::map<std::string, Properties, std::less<>>;

struct Paint {
    enum class Kind { None, Color, Url } kind = Kind::None;
    std::uint32_t color = 0;
    std::string url;   // a gradient's id
    double alpha = 1;  // the colour's own opacity (rgba(), #RRGGBBAA)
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

// none, transparent, url(#id) (the id may be quoted) or a colour.
std::optional<Paint> paint(std::string_view text, std::uint32_t current);
// Declarations "name: value; ..." into `out`, over what it holds.
void declarations(std::string_view text, Properties& out);
// The rules of every <style> in the document whose selectors are plain classes
// (".st0{fill:#FF0000;}", as some editors save styles); other selectors are not read.
ClassRules classRules(const pugi::xml_node& root);
// The element's properties: attributes, its classes' rules over them, then its style
// attribute over those.
Properties properties(const pugi::xml_node& element, const ClassRules* rules = nullptr);
// A property's value, empty when not given.
std::string get(const Properties& p, const char* key);
// `base` with what `p` sets (inherit and empty values left out).
Style inherit(const Style& base, const Properties& p, const Warn& warn);

}  // namespace rt::svg
