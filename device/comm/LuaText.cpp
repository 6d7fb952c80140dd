/*
 * Builds quoted Lua literals byte by byte. UTF-8 text is first converted to the device's 8-bit
 * set, so the escapes carry the bytes of that set and not UTF-8 sequences.
 */
#include "LuaText.h"

#include "MvCodec.h"

namespace mv {

std::string LuaStringLiteral(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + 2);
    out += '"';
    for (const char ch : bytes) {
        // Unsigned, because the digits are computed from it: byte 0xE4 is 228 and is written \228,
        // while a signed char would be negative.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                out += '\\';
                out += static_cast<char>('0' + c / 100);
                out += static_cast<char>('0' + c / 10 % 10);
                out += static_cast<char>('0' + c % 10);
            } else {
                out += ch;
            }
        }
    }
    out += '"';
    return out;
}

std::string LuaText(std::string_view utf8) { return LuaStringLiteral(Utf8ToAnsi(utf8)); }

} // namespace mv
