// Keyed sorted lists: a base that owns its items and finds them by a text key with a bisection,
// the small keyed lists built on it, and a string list that goes to the clipboard.
#pragma once

#include "MvStrLists.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mv {

// Ordinal comparison after mapping a-z to A-Z: <0, 0, >0.
int32_t CompareText(std::string_view a, std::string_view b);

// What every keyed list answers, whatever its items are.
class TMyItemListBase {
public:
    virtual ~TMyItemListBase() = default;

    virtual int Count() const = 0;
    // Releases the item at Idx and removes it from the list.
    virtual void AtFree(int Idx) = 0;
    // How the key of the item at Idx compares with Key; the base sorts every item before any key.
    virtual int32_t CompareKey(int Idx, std::string_view Key) const;
    virtual int32_t CompareVal(int Idx, uint8_t Val) const;
    // AtFree of every item, last first.
    virtual void FreeItems();

    // Bisection by CompareKey. Stops at the first equal key it meets (not necessarily the first
    // of several equal keys); on a miss Idx is the position that keeps the order.
    bool FindKey(std::string_view Key, int& Idx) const;
};

// The list owns its items. A derived list that overrides AtFree must call FreeItems() in its
// own destructor: by the time the base destructor runs, only the base AtFree is left.
template <class T>
class TMyItemList : public TMyItemListBase {
public:
    TMyItemList() = default;
    TMyItemList(const TMyItemList&) = delete;
    TMyItemList& operator=(const TMyItemList&) = delete;
    ~TMyItemList() override { TMyItemList::FreeItems(); }

    int Count() const override { return static_cast<int>(FItems.size()); }
    void AtFree(int Idx) override
    {
        if (Idx >= 0 && Idx < Count()) FItems.erase(FItems.begin() + Idx);
    }
    void FreeItems() override
    {
        for (int i = Count() - 1; i >= 0; --i) AtFree(i);
    }

    T* Items(int Idx) const { return Idx >= 0 && Idx < Count() ? FItems[static_cast<size_t>(Idx)].get() : nullptr; }
    T* operator[](int Idx) const { return Items(Idx); }

    T* Add(std::unique_ptr<T> item)
    {
        FItems.push_back(std::move(item));
        return FItems.back().get();
    }
    T* Insert(int Idx, std::unique_ptr<T> item)
    {
        Idx = std::clamp(Idx, 0, Count());
        return FItems.insert(FItems.begin() + Idx, std::move(item))->get();
    }
    // Takes the item out of the list without freeing it (the pointer list's Delete); the caller
    // owns what comes back.
    [[nodiscard]] std::unique_ptr<T> Delete(int Idx) { return Extract(Idx); }
    std::unique_ptr<T> Extract(int Idx)
    {
        if (Idx < 0 || Idx >= Count()) return nullptr;
        auto p = std::move(FItems[static_cast<size_t>(Idx)]);
        FItems.erase(FItems.begin() + Idx);
        return p;
    }
    // Unstable, as the class library's quicksort: equal items may change their order.
    void Sort(const std::function<bool(const T&, const T&)>& less)
    {
        std::sort(FItems.begin(), FItems.end(),
                  [&](const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) { return less(*a, *b); });
    }

protected:
    std::vector<std::unique_ptr<T>> FItems;
};

struct TKeyTxtCls {
    std::string Key;
    std::string Txt;
};

class TKeyTxtClsLst : public TMyItemList<TKeyTxtCls> {
public:
    int32_t CompareKey(int Idx, std::string_view Key) const override;
    // The existing item (Txt unchanged, NewRec false) or a new one inserted in key order.
    TKeyTxtCls* InsKey(std::string_view Key, std::string_view Txt, bool& NewRec);
};

struct TKeyCount {
    std::string Key;
    int32_t Count = 0;
};

class TKeyCountList : public TMyItemList<TKeyCount> {
public:
    int32_t CompareKey(int Idx, std::string_view Key) const override;
    void AddKey(std::string_view Key);
    void AddKeyVal(std::string_view Key, int32_t Val);
    void InsKey(std::string_view Key, int Ind);
    void IncVal(int Ind);
    void OrderByKey();
    void OrderByCnt();
};

// A variant value as the keyed variant list holds it; an array stands for one row of a
// variant array.
struct TMvVariant;
using TMvVariantArray = std::vector<TMvVariant>;
struct TMvVariant : std::variant<std::monostate, bool, int64_t, double, std::string, TMvVariantArray> {
    using variant::variant;
    bool IsEmpty() const { return index() == 0; }
};

struct TKeyVariant {
    std::string Key;
    std::string Form;
    TMvVariant Val;
};

class TKeyVariantList : public TMyItemList<TKeyVariant> {
public:
    int32_t CompareKey(int Idx, std::string_view Key) const override;
    void AddKey(std::string_view Key, std::string_view Form, TMvVariant Val);
    TKeyVariant* ReplaceInsert(std::string_view Key, TMvVariant Val);
    TKeyVariant* InsertAt(std::string_view Key, TMvVariant Val);
    void AddVarArray(TMvVariant Row);
    TKeyVariant* GetARow(int Row) const;
};

class TDateTimeList : public TMyItemList<double> {
public:
    void AddKey(double DT);
    // True when any item lies in lMin..lMax, both ends included.
    bool SameValue(double lMin, double lMax) const;
};

struct TMvRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

struct TRectIdx {
    TMvRect RR;
    int32_t XXX = 0;
};
static_assert(sizeof(TRectIdx) == 20);

class TRectLst : public TMyItemList<TRectIdx> {
public:
    TRectIdx* AddKey(const TMvRect& RR, int32_t Idx);
};

struct TSortIdxVal {
    int32_t Idx = 0;
    int32_t Val = 0;
};

class TSortIdxValLst {
public:
    void AddKey(int32_t Idx, int32_t Val) { FVals.push_back({Idx, Val}); }
    void SortByVal();
    std::vector<TSortIdxVal> FVals;
};

// The clipboard is the interface layer's: it installs the hook at start. Without a hook,
// SetClipboardText does nothing and answers false.
using TClipboardHook = std::function<void(const std::string& text)>;
void SetClipboardHook(TClipboardHook hook);
bool SetClipboardText(const std::string& text);

// A string list that goes to the clipboard.
class TClipLst : public TStringList {
public:
    // Every line ended by CR LF.
    std::string CopyToStr() const;
    bool CopyToClip() const;
};

} // namespace mv
