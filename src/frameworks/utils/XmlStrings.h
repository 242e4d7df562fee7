#pragma once

#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

// Lookups in the "groups of <string id=...>" documents that the strings file and the level
// file share. Every text has its backslash-n pairs turned into line breaks.
namespace xmlstrings {

// The text of the first `string` with that id below any element named `section`.
std::string getString(const pugi::xml_node& root, std::string_view section, std::string_view id);
// Every `string` below the elements named `section`, in document order.
std::vector<std::string> getStrings(const pugi::xml_node& root, std::string_view section);
// The `string` with that id below an element `sub` below a child of the document element
// named `section`.
std::string getSubsectionString(const pugi::xml_node& root, std::string_view section, std::string_view sub,
                                std::string_view id);

// An element's text: every text and CDATA child joined, line breaks made.
std::string textOf(const pugi::xml_node& element);
std::string withLineBreaks(std::string_view s);

// Parses `path` into `doc`; a missing or broken file leaves `doc` empty and is traced.
bool loadFile(pugi::xml_document& doc, const std::string& path, std::string_view who);
// Where an asset file lives: the assets directory setting, else the source tree's assets.
std::string assetPath(std::string_view name);

}  // namespace xmlstrings
}  // namespace fw
