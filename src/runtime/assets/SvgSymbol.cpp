/*
 * Turns SVG text into a prototype node tree and makes clips from it. Loading reads the whole file,
 * derives a symbol name from its path and passes both to the parser, which checks the XML and the
 * root element before the reader fills the tree. Each instantiation then runs the builder over
 * that tree without changing it.
 */
#include "runtime/assets/SvgSymbol.h"

#include <pugixml.hpp>

#include <fstream>
#include <sstream>

#include "runtime/assets/svg/SvgBuilder.h"
#include "runtime/assets/svg/SvgNode.h"
#include "runtime/assets/svg/SvgReader.h"

namespace rt {

// Defined here, where SvgNode is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete the tree.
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
    // "art/hero.svg" becomes "hero"; a file called just ".svg" keeps its name, since cutting it
    // would leave nothing.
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
    if (rootName != "svg" &&
        rootName.substr(rootName.find(':') == std::string_view::npos ? 0 : rootName.find(':') + 1) != "svg") {
        error = "the root element is <" + std::string(rootName) + ">, not <svg>";
        return nullptr;
    }
    // The constructor is private, so make_shared could not reach it.
    std::shared_ptr<SvgSymbol> sym(new SvgSymbol());
    sym->_symbol = symbol;
    sym->_root = std::make_unique<SvgNode>();
    sym->_root->name = symbol;
    sym->_warnings = svg::Reader::read(root, symbol, images, *sym->_root);
    return sym;
}

MovieClipPtr SvgSymbol::instantiate() const {
    auto clip = MovieClip::create();
    svg::Builder::fill(*clip, *_root);
    clip->setName(_root->name);
    return clip;
}

}  // namespace rt
