/*
 * Implements case-blind key search and the keyed lists built on it, plus the hand-over of text to
 * a clipboard hook. FindKey bisects through the virtual CompareKey, so each keyed list supplies
 * only the comparison for its own items. The search needs items in CompareText order: inserting at
 * the index of a miss keeps it, while plain appends do not. Clipboard text passes through one
 * process-wide hook guarded by a mutex.
 */
#include "MyItemList.h"

#include <mutex>

namespace mv {

int32_t CompareText(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 32);
        if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 32);
        // The sign alone matters to callers: 'b' against 'A' gives 66 - 65 = 1. Bytes are compared
        // unsigned, so those above 127 sort after ASCII.
        if (ca != cb) return static_cast<int32_t>(ca) - static_cast<int32_t>(cb);
    }
    // With a common prefix the shorter text comes first: "AB" against "abc" gives -1.
    return static_cast<int32_t>(a.size()) - static_cast<int32_t>(b.size());
}

int32_t TMyItemListBase::CompareKey(int, std::string_view) const { return -1; }
int32_t TMyItemListBase::CompareVal(int, uint8_t) const { return -1; }

void TMyItemListBase::FreeItems()
{
    // Counting down keeps the remaining indices valid while AtFree shrinks the list.
    for (int i = Count() - 1; i >= 0; --i) AtFree(i);
}

bool TMyItemListBase::FindKey(std::string_view Key, int& Idx) const
{
    int lo = 0;
    int hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int32_t c = CompareKey(mid, Key);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                // With hi already at mid - 1, setting lo to mid ends the loop and leaves the hit
                // in lo.
                lo = mid;
                found = true;
            }
        }
    }
    // On a miss lo is the insert position: for D in A, C, E, mid 1 moves lo to 2, mid 2 moves hi
    // to 1, and Idx is 2.
    Idx = lo;
    return found;
}

// --- TKeyTxtClsLst

int32_t TKeyTxtClsLst::CompareKey(int Idx, std::string_view Key) const
{
    return CompareText(FItems[static_cast<size_t>(Idx)]->Key, Key);
}

TKeyTxtCls* TKeyTxtClsLst::InsKey(std::string_view Key, std::string_view Txt, bool& NewRec)
{
    int idx = 0;
    if (FindKey(Key, idx)) {
        NewRec = false;
        return Items(idx);
    }
    NewRec = true;
    return Insert(idx, std::make_unique<TKeyTxtCls>(TKeyTxtCls{std::string(Key), std::string(Txt)}));
}

// --- TKeyCountList

int32_t TKeyCountList::CompareKey(int Idx, std::string_view Key) const
{
    return CompareText(FItems[static_cast<size_t>(Idx)]->Key, Key);
}

void TKeyCountList::AddKey(std::string_view Key) { AddKeyVal(Key, 1); }

void TKeyCountList::AddKeyVal(std::string_view Key, int32_t Val)
{
    Add(std::make_unique<TKeyCount>(TKeyCount{std::string(Key), Val}));
}

void TKeyCountList::InsKey(std::string_view Key, int Ind)
{
    // Ind is clamped to the list's ends; to keep the list searchable it should come from a FindKey
    // miss.
    Insert(Ind, std::make_unique<TKeyCount>(TKeyCount{std::string(Key), 1}));
}

void TKeyCountList::IncVal(int Ind)
{
    if (Ind >= 0 && Ind < Count()) ++FItems[static_cast<size_t>(Ind)]->Count;
}

void TKeyCountList::OrderByKey()
{
    Sort([](const TKeyCount& a, const TKeyCount& b) { return CompareText(a.Key, b.Key) < 0; });
}

void TKeyCountList::OrderByCnt()
{
    // Ascending by count. This gives up key order, so call OrderByKey before the next FindKey.
    Sort([](const TKeyCount& a, const TKeyCount& b) { return a.Count < b.Count; });
}

// --- TKeyVariantList

int32_t TKeyVariantList::CompareKey(int Idx, std::string_view Key) const
{
    return CompareText(FItems[static_cast<size_t>(Idx)]->Key, Key);
}

void TKeyVariantList::AddKey(std::string_view Key, std::string_view Form, TMvVariant Val)
{
    Add(std::make_unique<TKeyVariant>(TKeyVariant{std::string(Key), std::string(Form), std::move(Val)}));
}

TKeyVariant* TKeyVariantList::ReplaceInsert(std::string_view Key, TMvVariant Val)
{
    int idx = 0;
    if (FindKey(Key, idx)) {
        TKeyVariant* item = Items(idx);
        item->Val = std::move(Val);
        return item;
    }
    return InsertAt(Key, std::move(Val));
}

TKeyVariant* TKeyVariantList::InsertAt(std::string_view Key, TMvVariant Val)
{
    // Linear scan to the first key not below Key; an equal one gets the new value but keeps its
    // Form.
    int i = 0;
    while (i < Count() && CompareText(FItems[static_cast<size_t>(i)]->Key, Key) < 0) ++i;
    if (i < Count() && CompareText(FItems[static_cast<size_t>(i)]->Key, Key) == 0) {
        TKeyVariant* item = Items(i);
        item->Val = std::move(Val);
        return item;
    }
    return Insert(i, std::make_unique<TKeyVariant>(TKeyVariant{std::string(Key), {}, std::move(Val)}));
}

void TKeyVariantList::AddVarArray(TMvVariant Row)
{
    // Rows carry an empty key and are fetched by position through GetARow, which gives null
    // outside the list.
    Add(std::make_unique<TKeyVariant>(TKeyVariant{{}, {}, std::move(Row)}));
}

TKeyVariant* TKeyVariantList::GetARow(int Row) const { return Items(Row); }

// --- TDateTimeList, TRectLst, TSortIdxValLst

void TDateTimeList::AddKey(double DT) { Add(std::make_unique<double>(DT)); }

bool TDateTimeList::SameValue(double lMin, double lMax) const
{
    for (const auto& p : FItems)
        if (*p >= lMin && *p <= lMax) return true;
    return false;
}

TRectIdx* TRectLst::AddKey(const TMvRect& RR, int32_t Idx)
{
    return Add(std::make_unique<TRectIdx>(TRectIdx{RR, Idx}));
}

void TSortIdxValLst::SortByVal()
{
    std::sort(FVals.begin(), FVals.end(), [](const TSortIdxVal& a, const TSortIdxVal& b) { return a.Val < b.Val; });
}

// --- clipboard

namespace {
std::mutex gClipMutex;
TClipboardHook& ClipHook()
{
    static TClipboardHook hook;
    return hook;
}
} // namespace

void SetClipboardHook(TClipboardHook hook)
{
    std::lock_guard lock(gClipMutex);
    ClipHook() = std::move(hook);
}

bool SetClipboardText(const std::string& text)
{
    TClipboardHook hook;
    {
        std::lock_guard lock(gClipMutex);
        // Copied under the lock but called after its release, so a hook may itself call
        // SetClipboardHook without deadlock.
        hook = ClipHook();
    }
    if (!hook) return false;
    hook(text);
    // True means that a hook was called, not that the clipboard took the text.
    return true;
}

std::string TClipLst::CopyToStr() const
{
    std::string s;
    for (const auto& line : *this) {
        s += line;
        s += "\r\n";
    }
    return s;
}

bool TClipLst::CopyToClip() const { return SetClipboardText(CopyToStr()); }

} // namespace mv
