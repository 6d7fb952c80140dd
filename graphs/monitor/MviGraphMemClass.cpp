/*
 * Converts a memory class record to its storage text and its printed line, reads the storage text
 * back, and searches and sorts the lists of such records. RecFromString peels fields off the front
 * of one string_view, so each helper call advances the same rest and the read order must match the
 * field order of RecAsString. Parsing reports no errors: an unreadable number field becomes 0 and
 * an impossible date becomes 1 January 2000. The sorts go through three-way comparators that
 * return -1, 0 or 1.
 */
#include "MviGraphMemClass.h"

#include "MvDateTime.h"
#include "MvEnumWords.h"
#include "MvSettingStr.h"
#include "MvTimeProgs.h"

#include <fmt/printf.h>

#include <algorithm>

namespace mv {

namespace mv_memclass_detail {

std::string MemTimeText(const TMvTimeStamp& ts) { return TMvTimeProgs::NovaTS_to_StrMilSec(ts.TSLoc); }

// The next ";" field of the text; the text loses it and its separator.
std::string MemNextField(std::string_view& s)
{
    const size_t p = s.find(';');
    std::string f(s.substr(0, p));
    s = p == std::string_view::npos ? std::string_view() : s.substr(p + 1);
    return f;
}

// The part behind the first "=", trimmed; a field without "=" or with nothing behind it gives
// the part before it.
std::string MemFieldValue(const std::string& f)
{
    const size_t p = f.find('=');
    if (p == std::string::npos) return Trim(f);
    std::string v = Trim(std::string_view(f).substr(p + 1));
    return v.empty() ? Trim(std::string_view(f).substr(0, p)) : v;
}

int32_t MemIntOf(std::string_view s)
{
    int32_t v = 0;
    return TryStrToInt(s, v) ? v : 0;
}

// Cuts the piece before sepa off the front of s and returns it as a number, or def when it is
// none. With "2024-05-01" and '-' it gives 2024 and leaves "05-01"; without a separator the whole
// text is used up and s ends empty.
int32_t MemIntPart(std::string_view& s, char sepa, int32_t def)
{
    const size_t p = s.find(sepa);
    const std::string_view part = s.substr(0, p);
    s = p == std::string_view::npos ? std::string_view() : s.substr(p + 1);
    int32_t v = 0;
    return TryStrToInt(Trim(part), v) ? v : def;
}

bool MemAllDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "yyyy-mm-dd hh:nn:ss" with optional ".zzz"; an impossible date or time gives 1 January 2000.
int64_t MemTimeFrom(std::string_view s, int32_t extraMs)
{
    const int32_t year = MemIntPart(s, '-', 0);
    const int32_t month = MemIntPart(s, '-', 1);
    const int32_t day = MemIntPart(s, ' ', 1);
    const int32_t hour = MemIntPart(s, ':', 0);
    const int32_t minute = MemIntPart(s, ':', 0);
    std::string_view secTxt = s;
    int32_t ms = extraMs;
    if (const size_t dot = secTxt.find('.'); dot != std::string_view::npos) {
        const std::string frac = Trim(secTxt.substr(dot + 1));
        // The digits are a decimal fraction, so ".5" is 500 ms and ".05" is 50 ms. A fraction that
        // is not numeric or has more than three digits is dropped, and extraMs stays in force.
        if (MemAllDigits(frac) && frac.size() <= 3) ms = MemIntOf(frac) * (frac.size() == 1 ? 100 : frac.size() == 2 ? 10 : 1);
        secTxt = secTxt.substr(0, dot);
    }
    const int32_t sec = MemIntPart(secTxt, ';', 0);
    // The text of the empty stamp: the conversion below would move it to 2000.
    if (year == 1970 && month == 1 && day == 1 && hour == 0 && minute == 0 && sec == 0 && ms == 0) return 0;
    TDateTime d = 0, t = 0;
    if (!TryEncodeDate(year, month, day, d) || !TryEncodeTime(hour, minute, sec, std::clamp(ms, 0, 999), t)) {
        d = EncodeDate(2000, 1, 1);
        t = 0;
    }
    return TMvTimeProgs::DT_to_MvTimStamp_l(d + t);
}

// One of FT and LT, with the sub-seconds of the older form (a bare number field behind the
// time) taken and consumed when they stand there.
int64_t MemReadTime(std::string_view& rest)
{
    const std::string t = MemFieldValue(MemNextField(rest));
    // The next field is read on a copy, so rest moves on only when that field really holds
    // sub-seconds. In "FT=...;250;LT=..." the 250 is consumed; in the newer form the next field
    // contains "=" and is left for the following read.
    std::string_view peek = rest;
    const std::string next = MemNextField(peek);
    int32_t ms = 0;
    std::string digits = Trim(next);
    if (!digits.empty() && digits[0] == '.') digits.erase(0, 1);
    if (next.find('=') == std::string::npos && MemAllDigits(digits) && digits.size() <= 3) {
        // A whole count of milliseconds: "5" is 5 ms here, while ".5" behind a time is 500 ms.
        ms = MemIntOf(digits);
        rest = peek;
    }
    return MemTimeFrom(t, ms);
}

} // namespace mv_memclass_detail
using namespace mv_memclass_detail;

std::string TMemClass::RecAsString() const
{
    // Addr, Size and AI go out as signed numbers: 4294967295 is written as -1, and the cast in
    // RecFromString restores it. Cls, ID, VV and Back are not in the text, so a reader has to get
    // the class from elsewhere, such as the key of the INI line.
    return fmt::sprintf(
        "ADDR=%d;SIZE=%d;FILL=%d;AI=%d;BSize=%d;ChNum=%d;ISize=%d;FI=%d;LI=%d;MviHdl=%d;ClsHdl=%d;Mode=%s;Record=%s;"
        "FT=%s;LT=%s",
        static_cast<int32_t>(Addr), static_cast<int32_t>(Size), Fill, static_cast<int32_t>(AI), BSize, ChNum, ISize,
        FI, LI, MviHdl, ClsHdl, CMvRecMode[RecMode], CMvRunMode[RunRec], MemTimeText(FirstTime),
        MemTimeText(LastTime));
}

std::string TMemClass::RecAsPrtString(TMvHardware HW) const
{
    // BSize times ISize is formed in 64 bits, since the product of two int32_t values can
    // overflow.
    return fmt::sprintf("%-8s Hdl:%-5d/%-5d BS:%-4d Ch:%-3d Mem:%6d Byte AI:%7d FI:%3d %s/LI:%3d %s Addr:%.5x "
                        "Len:%.5x Fill:%-3d%% ISize:%-5d Mode:%s Record:%s",
                        GeneClsShortName(Cls, HW), MviHdl, ClsHdl, BSize, ChNum, int64_t{BSize} * ISize,
                        static_cast<int32_t>(AI), FI, MemTimeText(FirstTime), LI, MemTimeText(LastTime), Addr,
                        Size, Fill, ISize, CMvRecMode[RecMode], CMvRunMode[RunRec]);
}

void TMemList::RecFromString(TMemClass& MC, std::string_view Txt)
{
    std::string_view rest = Txt;
    // Names in front of "=" are not checked, so a field missing from the text shifts every later
    // value by one place.
    const auto nextInt = [&rest] { return MemIntOf(MemFieldValue(MemNextField(rest))); };
    MC.Addr = static_cast<uint32_t>(nextInt());
    MC.Size = static_cast<uint32_t>(nextInt());
    MC.Fill = nextInt();
    MC.AI = static_cast<uint32_t>(nextInt());
    MC.BSize = nextInt();
    MC.ChNum = nextInt();
    MC.ISize = nextInt();
    MC.FI = nextInt();
    MC.LI = nextInt();
    MC.MviHdl = static_cast<uint16_t>(nextInt());
    MC.ClsHdl = static_cast<uint16_t>(nextInt());
    MC.RecMode = SameTextAZ(MemFieldValue(MemNextField(rest)), CMvRecMode[1]);
    MC.RunRec = MemFieldValue(MemNextField(rest)) == CMvRunMode[1];
    const int64_t ft = MemReadTime(rest);
    const int64_t lt = MemReadTime(rest);
    MC.FirstTime = TMvTimeStamp{ft, ft};
    MC.LastTime = TMvTimeStamp{lt, lt};
}

// Returns the list's own object, still owned by the list, or nullptr when no entry has the class.
// With duplicates the first in the current sort order wins.
TMemClass* TMemList::FindByMviCls(TDataClass Cls) const
{
    for (const auto& mc : FItems)
        if (mc->Cls == Cls) return mc.get();
    return nullptr;
}

TMemClass* TMemList::FindByClsID(int32_t ID) const
{
    for (const auto& mc : FItems)
        if (mc->ID == ID) return mc.get();
    return nullptr;
}

// Compares rather than subtracts, because a difference of unsigned addresses wraps instead of
// going negative.
int TMemList::CompareStart(const TMemClass& a, const TMemClass& b) { return a.Addr < b.Addr ? -1 : a.Addr > b.Addr; }
int TMemList::CompareStartDesc(const TMemClass& a, const TMemClass& b) { return -CompareStart(a, b); }
int TMemList::CompareClass(const TMemClass& a, const TMemClass& b) { return a.Cls < b.Cls ? -1 : a.Cls > b.Cls; }

void TMemList::SortByStart()
{
    Sort([](const TMemClass& a, const TMemClass& b) { return CompareStart(a, b) < 0; });
}
void TMemList::SortByStartDesc()
{
    Sort([](const TMemClass& a, const TMemClass& b) { return CompareStartDesc(a, b) < 0; });
}
void TMemList::SortByClass()
{
    Sort([](const TMemClass& a, const TMemClass& b) { return CompareClass(a, b) < 0; });
}

// Stores a copy, so later changes to the caller's record do not reach the list.
TShortClsRec* TMemShortLst::AddKey(const TShortClsRec& Rec) { return Add(std::make_unique<TShortClsRec>(Rec)); }

int TMemShortLst::CmpClsValues(const TShortClsRec& a, const TShortClsRec& b)
{
    return a.Cls < b.Cls ? -1 : a.Cls > b.Cls;
}

void TMemShortLst::SortByCls()
{
    Sort([](const TShortClsRec& a, const TShortClsRec& b) { return CmpClsValues(a, b) < 0; });
}

} // namespace mv
