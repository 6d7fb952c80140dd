// The one way outside text enters a Lua command: as a double-quoted Lua string literal whose
// every byte reads back exactly, so no text can end the literal or add a statement.
#pragma once

#include <string>
#include <string_view>

namespace mv {

// Literal of raw bytes, quotes included. Quote, backslash and every byte outside printable
// ASCII (controls, NUL, DEL, bytes from 0x80) are escaped; numeric escapes always have three
// digits, so a following digit never joins them.
std::string LuaStringLiteral(std::string_view bytes);

// Literal of a UTF-8 text as the device reads it: its 8-bit device text (Windows-1252).
std::string LuaText(std::string_view utf8);

} // namespace mv
