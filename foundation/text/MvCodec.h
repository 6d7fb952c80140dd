// The one place where 8-bit device and file texts (Windows-1252) and UTF-16 files meet the
// UTF-8 strings of the core.
#pragma once

#include <string>
#include <string_view>

namespace mv {

// Windows-1252 bytes to UTF-8. The five undefined bytes map to the C1 code points, as Windows does.
std::string AnsiToUtf8(std::string_view ansi);
// UTF-8 to Windows-1252; a character without a byte becomes '?'; invalid UTF-8 bytes become '?'.
std::string Utf8ToAnsi(std::string_view utf8);
// True when every character of the valid UTF-8 text has a Windows-1252 byte: Utf8ToAnsi then
// changes nothing into '?'.
bool IsAnsiText(std::string_view utf8);
// UTF-16 little-endian bytes (no byte-order mark expected; one is skipped) to UTF-8.
std::string Utf16LEToUtf8(std::string_view bytes);
// UTF-8 to UTF-16 little-endian bytes, without a byte-order mark.
std::string Utf8ToUtf16LE(std::string_view utf8);
// True when the text is valid UTF-8.
bool IsValidUtf8(std::string_view s);
// The code point at byte `i`, which moves past it; an invalid sequence answers CInvalidUtf8
// and moves one byte.
constexpr char32_t CInvalidUtf8 = 0xFFFFFFFF;
char32_t NextUtf8(std::string_view s, size_t& i);
// Valid UTF-8 as it stands; every byte that is not part of a valid sequence is read as a
// Windows-1252 character, the other 8-bit text a string may hold.
std::string ToValidUtf8(std::string_view s);

} // namespace mv
