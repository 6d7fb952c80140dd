// Bounds-checked access to binary records held in byte buffers.
// Records are packed structs read and written with memcpy; every access is checked
// against the buffer first, so a short or corrupt buffer is an error result, never an
// out-of-bounds read.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace mv {

static_assert(std::endian::native == std::endian::little,
              "device records are little-endian and read by memcpy");

using TBytes = std::vector<uint8_t>;
using TByteSpan = std::span<const uint8_t>;

template <class T>
concept TRecord = std::is_trivially_copyable_v<T> && std::is_standard_layout_v<T>;

// Reads a record at `offset`; false (and `out` untouched) when the buffer is too short.
template <TRecord T>
[[nodiscard]] bool ReadRec(TByteSpan buf, T& out, size_t offset = 0)
{
    if (offset > buf.size() || buf.size() - offset < sizeof(T)) return false;
    std::memcpy(&out, buf.data() + offset, sizeof(T));
    return true;
}

// Writes a record into `buf` at `offset`; false when it does not fit.
template <TRecord T>
[[nodiscard]] bool WriteRec(const T& rec, std::span<uint8_t> buf, size_t offset = 0)
{
    if (offset > buf.size() || buf.size() - offset < sizeof(T)) return false;
    std::memcpy(buf.data() + offset, &rec, sizeof(T));
    return true;
}

// Appends a record's bytes.
template <TRecord T>
void AppendRec(TBytes& out, const T& rec)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&rec);
    // GCC 12 at -O2 claims the insert into an empty vector writes into a region of size 0
    // (-Wstringop-overflow): a false positive of its view of the vector's growth path.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
    out.insert(out.end(), p, p + sizeof(T));
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
}

template <TRecord T>
TBytes RecBytes(const T& rec)
{
    TBytes out;
    AppendRec(out, rec);
    return out;
}

// Clears a record to zero, as every writer does before filling it.
template <TRecord T>
void ClearRec(T& rec)
{
    std::memset(static_cast<void*>(&rec), 0, sizeof(T));
}

// Fixed 8-bit text field: at most N - 1 characters, zero-terminated, zero-padded.
template <size_t N>
void SetText(char (&field)[N], std::string_view text)
{
    static_assert(N > 0);
    const size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), n);
}

// Text of a fixed field: up to the first zero or the end of the array (a device may fill it).
template <size_t N>
std::string GetText(const char (&field)[N])
{
    const void* z = std::memchr(field, 0, N);
    const size_t n = z ? static_cast<size_t>(static_cast<const char*>(z) - field) : N;
    return std::string(field, n);
}

template <size_t N>
std::string GetText(const uint8_t (&field)[N])
{
    return GetText(reinterpret_cast<const char(&)[N]>(field));
}

// Sequential bounds-checked reader: once a read fails, every later read fails too,
// so a parser can read a run of fields and check `Ok()` once.
class TByteReader {
public:
    explicit TByteReader(TByteSpan buf, size_t pos = 0) : FBuf(buf), FPos(pos), FOk(pos <= buf.size()) {}

    template <TRecord T>
    bool Get(T& out)
    {
        if (!FOk || !ReadRec(FBuf, out, FPos)) return FOk = false;
        FPos += sizeof(T);
        return true;
    }
    bool Skip(size_t n)
    {
        if (!FOk || Remaining() < n) return FOk = false;
        FPos += n;
        return true;
    }
    // The next `n` bytes; empty and failed when fewer remain.
    TByteSpan Bytes(size_t n)
    {
        if (!FOk || Remaining() < n) { FOk = false; return {}; }
        TByteSpan s = FBuf.subspan(FPos, n);
        FPos += n;
        return s;
    }
    bool Seek(size_t pos)
    {
        if (!FOk || pos > FBuf.size()) return FOk = false;
        FPos = pos;
        return true;
    }
    size_t Pos() const { return FPos; }
    size_t Remaining() const { return FOk ? FBuf.size() - FPos : 0; }
    size_t Size() const { return FBuf.size(); }
    bool Ok() const { return FOk; }

private:
    TByteSpan FBuf;
    size_t FPos;
    bool FOk;
};

} // namespace mv
