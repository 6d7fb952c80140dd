// The nesting of XML documents from outside (a device's parameter set, a file the user picks):
// measured without recursion, refused beyond a fixed depth before any recursive walker sees the
// document, and saved with indentation only where that keeps the output's size linear.
#pragma once

#include <pugixml.hpp>

#include <cstddef>

namespace mv {

// Deepest element nesting a parameter document may have. Device sets nest a handful of levels;
// this leaves ample room and keeps every walker's recursion far inside the stack, sanitizers
// included.
constexpr size_t CXmlMaxDepth = 256;
// Deepest nesting saved with indentation. Indentation grows with the depth on every line, so a
// deeper document is saved without it.
constexpr size_t CXmlIndentMaxDepth = 32;

// The deepest element nesting below `node` (an element directly below it is at depth 1); the
// count stops at `stopAt`.
size_t XmlElementDepth(const pugi::xml_node& node, size_t stopAt = CXmlMaxDepth + 1);
// `indentFlags` for a document within CXmlIndentMaxDepth, else the same without indentation.
unsigned XmlSaveFormat(const pugi::xml_node& doc, unsigned indentFlags = pugi::format_default);

} // namespace mv
