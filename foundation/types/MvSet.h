// Sets over enumerations and small integer ranges: bit n for ordinal n, kept in ceil(N/8) bytes
// (byte n/8, bit n%8), so a set overlays the little-endian words the devices and files store.
//
//     using TGridPhaseSet = TSet<TGridPhase>;            // size from the enum's name table
//     using TGridNovaSet  = TSet<TGridPhase, 8>;         // ordinals 0..7 only (one byte)
//     using TMonthDaySet  = TSet<uint8_t, 32>;           // integer members 0..31
//     constexpr TGridPhaseSet s{phL1, phL2};  s.Contains(phL1);  for (TGridPhase p : s) ...
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "MvEnumWords.h"

namespace mv {

namespace setdetail {
template <class E>
constexpr size_t DefaultSize()
{
    if constexpr (TNamedEnum<E>)
        return EnumCount<E>;
    else
        return 0;  // integer members: give N
}
}  // namespace setdetail

template <class E, size_t N = setdetail::DefaultSize<E>()>
class TSet {
    static_assert(std::is_enum_v<E> || std::is_integral_v<E>);
    static_assert(N >= 1, "give the member count for sets over integers");

public:
    static constexpr size_t Size = N;
    static constexpr size_t Bytes = (N + 7) / 8;

    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> items)
    {
        for (E e : items) Include(e);
    }
    // Every member from `lo` to `hi`, both included.
    static constexpr TSet Range(E lo, E hi)
    {
        TSet s;
        // Bits set in place: g++ folds the Set of sets of equal code and then warns of the wrong bounds.
        for (size_t i = Ord(lo); i <= Ord(hi) && i < N; ++i) s.FBits[i / 8] |= uint8_t(1u << (i % 8));
        return s;
    }
    static constexpr TSet All() { return Range(E(0), E(N - 1)); }

    constexpr bool Contains(E e) const { return Test(Ord(e)); }
    constexpr bool Test(size_t i) const { return i < N && (FBits[i / 8] >> (i % 8)) & 1u; }
    constexpr TSet& Include(E e) { return Set(Ord(e), true); }
    constexpr TSet& Exclude(E e) { return Set(Ord(e), false); }
    constexpr TSet& Set(size_t i, bool on)
    {
        if (i < N) {
            if (on)
                FBits[i / 8] |= uint8_t(1u << (i % 8));
            else
                FBits[i / 8] &= uint8_t(~(1u << (i % 8)));
        }
        return *this;
    }
    constexpr void Clear() { FBits = {}; }
    constexpr bool Empty() const
    {
        for (auto b : FBits)
            if (b) return false;
        return true;
    }
    constexpr size_t Count() const
    {
        size_t n = 0;
        for (auto b : FBits)
            for (; b; b &= uint8_t(b - 1)) ++n;
        return n;
    }

    // The set as an unsigned number (bit n = ordinal n); for sets of at most 64 members.
    constexpr uint64_t ToUInt64() const requires(N <= 64)
    {
        uint64_t w = 0;
        for (size_t i = 0; i < Bytes; ++i) w |= uint64_t(FBits[i]) << (8 * i);
        return w;
    }
    static constexpr TSet FromUInt64(uint64_t w) requires(N <= 64)
    {
        // Byte by byte: bits past N are dropped with the last byte's mask.
        TSet s;
        for (size_t i = 0; i < Bytes; ++i) s.FBits[i] = uint8_t(w >> (8 * i));
        if constexpr (N % 8 != 0) s.FBits[Bytes - 1] &= uint8_t((1u << (N % 8)) - 1u);
        return s;
    }
    constexpr const std::array<uint8_t, Bytes>& Raw() const { return FBits; }
    constexpr std::array<uint8_t, Bytes>& Raw() { return FBits; }

    friend constexpr TSet operator+(TSet a, const TSet& b)
    {
        for (size_t i = 0; i < Bytes; ++i) a.FBits[i] |= b.FBits[i];
        return a;
    }
    friend constexpr TSet operator-(TSet a, const TSet& b)
    {
        for (size_t i = 0; i < Bytes; ++i) a.FBits[i] &= uint8_t(~b.FBits[i]);
        return a;
    }
    friend constexpr TSet operator*(TSet a, const TSet& b)
    {
        for (size_t i = 0; i < Bytes; ++i) a.FBits[i] &= b.FBits[i];
        return a;
    }
    constexpr TSet& operator+=(const TSet& b) { return *this = *this + b; }
    constexpr TSet& operator-=(const TSet& b) { return *this = *this - b; }
    constexpr TSet& operator*=(const TSet& b) { return *this = *this * b; }
    friend constexpr bool operator==(const TSet&, const TSet&) = default;
    // a <= b: every member of a is in b
    constexpr bool SubsetOf(const TSet& b) const { return (*this - b).Empty(); }

    // Members in ascending order.
    class iterator {
    public:
        constexpr iterator(const TSet* s, size_t i) : FSet(s), FIdx(i) { Skip(); }
        constexpr E operator*() const { return E(FIdx); }
        constexpr iterator& operator++()
        {
            ++FIdx;
            Skip();
            return *this;
        }
        constexpr bool operator==(const iterator& o) const { return FIdx == o.FIdx; }

    private:
        constexpr void Skip()
        {
            while (FIdx < N && !FSet->Test(FIdx)) ++FIdx;
        }
        const TSet* FSet;
        size_t FIdx;
    };
    constexpr iterator begin() const { return iterator(this, 0); }
    constexpr iterator end() const { return iterator(this, N); }

private:
    static constexpr size_t Ord(E e)
    {
        if constexpr (std::is_enum_v<E>)
            return size_t(std::underlying_type_t<E>(e));
        else
            return size_t(std::make_unsigned_t<E>(e));
    }
    std::array<uint8_t, Bytes> FBits{};
};

// A contiguous part of an enumeration or of the integers (the subrange types): bounds, count,
// membership and ascending iteration.
template <class T>
struct TRange {
    T Low;
    T High;
    constexpr size_t Count() const { return size_t(Ord(High) - Ord(Low) + 1); }
    constexpr bool Contains(T v) const { return Ord(v) >= Ord(Low) && Ord(v) <= Ord(High); }
    // 0-based position of `v` inside the range (for arrays indexed by a subrange)
    constexpr size_t Index(T v) const { return size_t(Ord(v) - Ord(Low)); }

    class iterator {
    public:
        constexpr explicit iterator(int64_t i) : FIdx(i) {}
        constexpr T operator*() const { return T(FIdx); }
        constexpr iterator& operator++()
        {
            ++FIdx;
            return *this;
        }
        constexpr bool operator==(const iterator&) const = default;

    private:
        int64_t FIdx;
    };
    constexpr iterator begin() const { return iterator(Ord(Low)); }
    constexpr iterator end() const { return iterator(Ord(High) + 1); }

private:
    static constexpr int64_t Ord(T v)
    {
        if constexpr (std::is_enum_v<T>)
            return int64_t(std::underlying_type_t<T>(v));
        else
            return int64_t(v);
    }
};

}  // namespace mv
