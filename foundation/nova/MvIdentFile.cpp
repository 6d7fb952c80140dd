/*
 * Picks serial number, address, port and fingerprint out of a small text. EvaluateIdentFile only
 * reads the bytes and hands them to EvaluateIdentText, which brings them to UTF-8, walks them line
 * by line and selects values by keyword. A later matching line overwrites an earlier one, and
 * completeness is judged only after the last line, so a false result can leave some outputs
 * filled.
 */
#include "MvIdentFile.h"

#include "MvCodec.h"
#include "MvFiles.h"

#include <charconv>
#include <fstream>
#include <iterator>

namespace mv {

namespace {

// The cast keeps bytes from 0x80 up, as in UTF-8 letters, from comparing as negative chars and
// being trimmed. The result points into the buffer behind s.
std::string_view TrimView(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

bool ContainsTextAZ(std::string_view line, std::string_view word)
{
    auto up = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; };
    if (word.size() > line.size()) return false;
    for (size_t i = 0; i + word.size() <= line.size(); ++i) {
        size_t k = 0;
        while (k < word.size() && up(line[i + k]) == up(word[k])) ++k;
        if (k == word.size()) return true;
    }
    return false;
}

// UTF-8 or UTF-16 with byte-order mark; otherwise UTF-8 when valid, else Windows-1252.
std::string DecodeText(std::string_view b)
{
    if (b.size() >= 2 && uint8_t(b[0]) == 0xFF && uint8_t(b[1]) == 0xFE) return Utf16LEToUtf8(b.substr(2));
    if (b.size() >= 2 && uint8_t(b[0]) == 0xFE && uint8_t(b[1]) == 0xFF) {
        std::string swapped(b.substr(2));
        for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
        return Utf16LEToUtf8(swapped);
    }
    if (b.size() >= 3 && b.substr(0, 3) == "\xEF\xBB\xBF") return std::string(b.substr(3));
    // Plain ASCII passes here too, so only bytes that are not valid UTF-8 reach the ANSI
    // conversion.
    if (IsValidUtf8(b)) return std::string(b);
    return AnsiToUtf8(b);
}

} // namespace

bool EvaluateIdentText(std::string_view fileName, std::string_view bytes, std::string& idSerNum, std::string& idAddr,
                       std::string& idfp, uint16_t& idPort)
{
    idSerNum.clear();
    idAddr.clear();
    idfp.clear();
    idPort = 0;
    idSerNum = GetOnlyFileName(std::string(fileName));

    const std::string text = DecodeText(bytes);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find_first_of("\r\n", pos);
        std::string_view line = std::string_view(text).substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        // A CR LF pair yields an extra empty line, which matches no keyword.
        pos = nl == std::string::npos ? text.size() : nl + 1;

        size_t colon = line.find(':');
        std::string_view after = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
        if (ContainsTextAZ(line, "address")) {
            // "host:2222" splits into host and 2222; without a second colon the whole rest is the
            // address.
            size_t c2 = after.find(':');
            idAddr = std::string(TrimView(after.substr(0, c2)));
            std::string_view portText = c2 == std::string_view::npos ? std::string_view() : after.substr(c2 + 1);
            portText = TrimView(portText.substr(0, portText.find(':')));
            int64_t port = 0;
            auto [p, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
            // A missing, non-numeric or only partly numeric port falls back to 22, so "80x" gives
            // 22.
            if (portText.empty() || ec != std::errc() || p != portText.data() + portText.size()) port = 22;
            idPort = static_cast<uint16_t>(port & 0xFFFF);
        } else if (ContainsTextAZ(line, "FingerPrint")) {
            std::string_view t = TrimView(after);
            size_t blank = t.find(' ');
            // The first word is dropped: "abc def ghi" yields "def ghi", and a single word yields
            // an empty fingerprint.
            idfp = blank == std::string_view::npos ? std::string() : std::string(TrimView(t.substr(blank + 1)));
        }
    }
    return idPort != 0 && !idSerNum.empty() && !idAddr.empty() && !idfp.empty();
}

bool EvaluateIdentFile(const std::string& fn, std::string& idSerNum, std::string& idAddr, std::string& idfp,
                       uint16_t& idPort)
{
    // Cleared here as well because a failed read returns before EvaluateIdentText runs.
    idSerNum.clear();
    idAddr.clear();
    idfp.clear();
    idPort = 0;
    std::string bytes;
    if (!ReadFileBytes(fn, bytes)) return false;
    return EvaluateIdentText(fn, bytes, idSerNum, idAddr, idfp, idPort);
}

} // namespace mv
