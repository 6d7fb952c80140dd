// What every record-file reader reads from and how it ends.
//
// A reader reads from a TRecSource: a file opened for reading, or bytes held in memory. Every
// read names its position and length and gets at most the bytes that lie inside the source, so
// no reader can read outside what it has.
//
// A reader ends in one of five outcomes (TReadResult), like a capture-file reader: the file was
// read (roOK), it is not a file of this kind, it is cut short, its content is inconsistent, or it
// is of a format version this program does not know; each failure comes with a text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "MvBytes.h"
#include "MvEnumWords.h"

namespace mv {

MV_ENUM(TReadOutcome, uint8_t,
    roOK, roNotThisKind, roTruncated, roBad, roUnsupportedVersion);

std::string GetReadOutcomeNam(TReadOutcome v);  // word less "ro": "OK", "Truncated" ...

struct TReadResult {
    TReadOutcome Outcome = roOK;
    std::string Text;

    bool Ok() const { return Outcome == roOK; }
    // The first failure of a read is the one reported; later ones follow from it.
    void Fail(TReadOutcome o, std::string text)
    {
        if (Outcome != roOK) return;
        Outcome = o;
        Text = std::move(text);
    }
    void Reset()
    {
        Outcome = roOK;
        Text.clear();
    }
};

// Hands a reader's result to the caller's optional output.
inline void PassResult(TReadResult* out, TReadResult&& res)
{
    if (out) *out = std::move(res);
}

inline constexpr const char* CNotOpenedText = "file cannot be opened";

// A file opened for reading, or bytes in memory (the caller keeps them alive).
class TRecSource {
public:
    TRecSource() = default;
    explicit TRecSource(TByteSpan mem) : FMem(mem), FSize(mem.size()), FOpen(true) {}
    // Opens a regular file; IsOpen() tells whether that worked.
    explicit TRecSource(const std::string& fileName);
    TRecSource(TRecSource&& o) noexcept;
    TRecSource& operator=(TRecSource&& o) noexcept;
    TRecSource(const TRecSource&) = delete;
    TRecSource& operator=(const TRecSource&) = delete;
    ~TRecSource();

    bool IsOpen() const { return FOpen; }
    // Length taken when the source was opened; nothing behind it is ever read.
    uint64_t Size() const { return FSize; }
    const std::string& Name() const { return FName; }

    // Copies up to n bytes from pos; the number copied (0 at or behind the end).
    size_t ReadAt(uint64_t pos, void* dst, size_t n) const;
    // The whole record at pos, or false (and out untouched) when it is not complete.
    template <TRecord T>
    bool ReadRecAt(uint64_t pos, T& out) const
    {
        T rec;
        if (ReadAt(pos, &rec, sizeof(T)) != sizeof(T)) return false;
        out = rec;
        return true;
    }
    // Bytes left from pos to the end.
    uint64_t Left(uint64_t pos) const { return pos < FSize ? FSize - pos : 0; }

private:
    void Close();

    int FFd = -1;
    TByteSpan FMem;
    uint64_t FSize = 0;
    bool FOpen = false;
    std::string FName;
};

// A source that could not be opened is reported as bad; true when the reader must stop.
inline bool RefuseUnopened(const TRecSource& Src, TReadResult* Res)
{
    if (Src.IsOpen()) return false;
    TReadResult res;
    res.Fail(roBad, CNotOpenedText);
    PassResult(Res, std::move(res));
    return true;
}

}  // namespace mv
