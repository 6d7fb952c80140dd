// The older devices' data answers read the plain way, as the references of the benchmarks that
// decode them: the absolute index line skipped, the escapes undone (or the hexadecimal pairs
// read) in one loop, big-endian fields read by hand.
#pragma once

#include "MviClassAnswer.h"
#include "MvBytes.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace mv::bench {

inline uint32_t PlainMviBE(const uint8_t* p, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

// Seconds since 1970 (the device counts from 1990) in units of its sub-second count.
inline int64_t PlainMviStamp(const uint8_t* p) { return (int64_t(PlainMviBE(p, 4)) + 631152000) * 10000 + PlainMviBE(p + 4, 2); }

inline float PlainMviFloat(const uint8_t* p)
{
    const uint32_t u = PlainMviBE(p, 4);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

inline void PlainMviAnswerBytes(const std::string& text, bool bin, TBytes& bytes)
{
    bytes.clear();
    const size_t start = text.find("\r\n") + 2;
    if (bin) {
        bool run = false;
        for (size_t i = start; i < text.size(); ++i) {
            const auto c = uint8_t(text[i]);
            if (c == CMviEscOne && i + 1 < text.size()) bytes.push_back(uint8_t(text[++i]) - 32);
            else if (c == CMviEscOpen) run = true;
            else if (c == CMviEscClose) run = false;
            else bytes.push_back(run ? uint8_t(c - 32) : c);
        }
        return;
    }
    const auto hex = [](char c) { return c <= '9' ? c - '0' : (c & ~0x20) - 'A' + 10; };
    for (size_t i = start; i + 1 < text.size(); i += 2) bytes.push_back(uint8_t(hex(text[i]) << 4 | hex(text[i + 1])));
}

} // namespace mv::bench
