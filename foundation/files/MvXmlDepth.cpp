/*
 * Measures element nesting by following pugixml's child, sibling and parent links instead of
 * recursing, and uses the result to decide whether a document is saved indented.
 */
#include "MvXmlDepth.h"

namespace mv {

size_t XmlElementDepth(const pugi::xml_node& node, size_t stopAt)
{
    size_t depth = 0, deepest = 0;
    pugi::xml_node cur = node.first_child();
    if (cur) depth = 1;
    while (cur && deepest < stopAt) {
        if (cur.type() == pugi::node_element && depth > deepest) deepest = depth;
        if (pugi::xml_node c = cur.first_child(); c && cur.type() == pugi::node_element) {
            cur = c;
            ++depth;
            continue;
        }
        // Climbs to the nearest ancestor with a sibling left; arriving back at node ends the walk.
        while (cur && !cur.next_sibling()) {
            cur = cur.parent();
            --depth;
            if (cur == node) return deepest;
        }
        if (cur) cur = cur.next_sibling();
    }
    return deepest;
}

unsigned XmlSaveFormat(const pugi::xml_node& doc, unsigned indentFlags)
{
    // Counting up to 33 is enough to tell a depth above 32 from one of 32.
    if (XmlElementDepth(doc, CXmlIndentMaxDepth + 1) <= CXmlIndentMaxDepth) return indentFlags;
    return (indentFlags & ~unsigned(pugi::format_indent | pugi::format_indent_attributes)) | pugi::format_raw;
}

} // namespace mv
