/*
 * Loads XML files with pugixml and looks up texts in them by section and id. The lookups nest
 * eachNamed walks, one for the section and one for the strings inside it, and a callback returning
 * true ends the walks around it as well. Each text found goes through textOf and withLineBreaks. A
 * lookup that finds nothing returns an empty string or list.
 */
#include "frameworks/utils/XmlStrings.h"

#include "runtime/core/Settings.h"
#include "runtime/core/Trace.h"

namespace fw::xmlstrings {

namespace {

bool named(const pugi::xml_node& n, std::string_view name) {
    return n.type() == pugi::node_element && name == n.name();
}

// Calls f on every element named `name` below `from`, in document order; f returns true
// to stop the walk. Walks by the tree's own links, so that a broken file nested however
// deep needs no stack.
template <class F>
bool eachNamed(const pugi::xml_node& from, std::string_view name, F&& f) {
    pugi::xml_node n = from.first_child();
    while (n) {
        if (named(n, name) && f(n)) return true;
        // Children come before siblings, and matched elements are entered too. Without children,
        // the loop below climbs to the nearest ancestor with a next sibling, and stops at `from`
        // so that the walk never leaves its subtree.
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n != from && !n.next_sibling()) n = n.parent();
        if (n == from) break;
        n = n.next_sibling();
    }
    return false;
}

// The first `string` with that id below `scope`, into `out`.
bool findString(const pugi::xml_node& scope, std::string_view id, std::string& out) {
    return eachNamed(scope, "string", [&](const pugi::xml_node& s) {
        if (id != s.attribute("id").value()) return false;
        out = textOf(s);
        return true;
    });
}

}  // namespace

std::string withLineBreaks(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The bound check keeps a lone backslash at the end as it is. The pair becomes one
        // character, and there is no escape for it: two backslashes and an n give a backslash and
        // a line break.
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string textOf(const pugi::xml_node& element) {
    std::string raw;
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) raw += c.value();
    // Converted after joining, so a pair split between two text nodes is still recognised. Text
    // inside child elements is not included.
    return withLineBreaks(raw);
}

std::string getString(const pugi::xml_node& root, std::string_view section, std::string_view id) {
    std::string out;
    // A section without the id returns false, so the search goes on in later sections of the same
    // name.
    eachNamed(root, section, [&](const pugi::xml_node& sec) { return findString(sec, id, out); });
    return out;
}

std::vector<std::string> getStrings(const pugi::xml_node& root, std::string_view section) {
    std::vector<std::string> out;
    eachNamed(root, section, [&](const pugi::xml_node& sec) {
        // Both callbacks return false to keep the walks going to the end.
        eachNamed(sec, "string", [&](const pugi::xml_node& s) {
            out.push_back(textOf(s));
            return false;
        });
        return false;
    });
    return out;
}

std::string getSubsectionString(const pugi::xml_node& root, std::string_view section, std::string_view sub,
                                std::string_view id) {
    pugi::xml_node top = root;
    // A document node may hold a doctype or other nodes before its element, so those are skipped;
    // any other node passed in is itself taken as the parent of the sections.
    if (root.type() == pugi::node_document) {
        top = root.first_child();
        while (top && top.type() != pugi::node_element) top = top.next_sibling();
    }
    std::string out;
    for (pugi::xml_node sec = top.first_child(); sec; sec = sec.next_sibling()) {
        // The section must be a direct child here, while `sub` and the string may lie at any depth
        // below it.
        if (!named(sec, section)) continue;
        if (eachNamed(sec, sub, [&](const pugi::xml_node& subNode) { return findString(subNode, id, out); })) break;
    }
    return out;
}

bool loadFile(pugi::xml_document& doc, const std::string& path, std::string_view who) {
    doc.reset();
    // UTF-8 is fixed rather than detected. The default options drop text nodes made only of white
    // space, so such a string reads as empty.
    pugi::xml_parse_result r = doc.load_file(path.c_str(), pugi::parse_default, pugi::encoding_utf8);
    if (!r) {
        rt::Trace::write(std::string(who) + ": cannot read " + path + " (" + r.description() + ")");
        // pugixml can leave the part parsed before an error in the document, so it is emptied
        // again.
        doc.reset();
        return false;
    }
    return true;
}

std::string assetPath(std::string_view name) {
    // Read on each call, so a changed setting applies to the next path. Whether the file exists is
    // not checked.
    std::string dir = rt::Settings::current().assetsDir;
    if (dir.empty()) dir = rt::Settings::defaultAssetsDir();
    return dir + "/" + std::string(name);
}

}  // namespace fw::xmlstrings
