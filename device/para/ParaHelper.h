// The device's parameter set as a document: node helpers, the mandatory recording rule, grid
// rows built from the document's leaves and the checks every entered value passes, and the
// transformer record of the basic pages. Plain C++ on pugixml; no user interface.
//
// The document is written by the device: the program changes value texts in place and never
// adds or removes parameters. Parameter IDs are unsigned 32-bit numbers written in decimal.
#pragma once

#include "MvTypedNumber.h"

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include <pugixml.hpp>

namespace mv {

class TMessClassNova;

// Raised where a text of the document must be a number and is not (an `id`, a `rec`).
class EParaConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The network settings module, which the reset and the import leave alone.
inline constexpr uint32_t CNetModuleID = 4261413829u;  // 0xFE0003C5
inline constexpr uint32_t CGpsPosID = 4261413254u;     // 0xFE000186
inline constexpr uint32_t CIedNameID = 4278190467u;    // 0xFF000183

enum TGridRowTyp : uint8_t {
    grtText, grtFloat, grtInteger, grtBoolean, grtProperty, grtDatapoint, grtUint32, grtsecret, grtmeasId,
    grtipaddress
};
std::string_view GetGridRowTypNam(TGridRowTyp t);

// One value of a row: text, signed, unsigned, double or nothing.
using TTagVal = std::variant<std::monostate, std::string, int32_t, uint32_t, double>;
std::string TagText(const TTagVal& v);  // decimal / "0.#####" with "." / the text
double TagFloat(const TTagVal& v);      // 0 for texts that are no number and for nothing
int64_t TagInt(const TTagVal& v);

struct TChangeListRec {
    std::string ID;
    std::string ParentID;
    std::string OriVal;
};
// Keyed by ID followed directly by ParentID.
using TChangeList = std::map<std::string, TChangeListRec>;
TChangeListRec ChangeListRec(const std::string& ID, const std::string& ParentID, const std::string& OriVal);
bool CheckChangeList(const TChangeList& list, const std::string& ID, const std::string& ParentID);

// ValID, Min, Max, Def, OutVal, InVal.
using TCheckErrorCallBack = std::function<void(const std::string&, const std::string&, const std::string&,
                                               const std::string&, const std::string&, const std::string&)>;

// The row's choices: stored value and shown text, in document order.
struct TChoice {
    std::string Name;
    std::string Text;
};

// (A row built anew is cleared field by field, its room kept: a field added here is cleared there too.)
struct TGridRow {
    TGridRowTyp RowTyp = grtText;
    std::string RowCap;
    TTagVal RowPar, RowVal, RowDef, RowMin, RowMax;
    bool Equal = false;
    pugi::xml_node Node;
    bool Editable = false;
    std::string IDStr;
    uint32_t ID = 0;
    bool IsList = false;
    std::vector<TChoice> List;

    // Checks an entered text against the row's kind and limits; answers the text to store and
    // updates RowVal and Equal. `decimalSep`: the user's decimal separator for the texts the
    // callback receives.
    std::string CheckValue(const TTagVal& Value, const TCheckErrorCallBack& CB, bool& Invalid,
                           char decimalSep = '.');
    // The shown text of the choice stored as `name` ("" when none is).
    std::string ChoiceText(const std::string& name) const;
    int ChoiceIndex(const std::string& name) const;
};

// ---------------------------------------------------------------------------------------------
// Text and number helpers

TGridRowTyp GetXTRecTyp(std::string_view word);
std::string CheckAsciiChar(std::string_view text, bool& changed);
// UTF-8 text with each typographic dash or minus sign (U+2010 to U+2015, U+2212, U+FE63, U+FF0D) as
// "-": a name typed or pasted with one keeps its dash instead of losing it to `CheckAsciiChar`.
std::string AsciiDashes(std::string_view text);
// Whether a row holds a number typed by the user (no choice list): a float, or a whole number.
bool IsNumberRow(const TGridRow& row);
bool IsWholeNumberRow(const TGridRow& row);
// A text typed into a number row as the set's check reads it: the number as the window reads it
// (`ReadTypedNumber`), for a whole-number row a whole value as plain digits ("1e2" as "100", "+5"
// as "5"); any other text, and any text of another row, as it stands.
std::string TypedValueText(const TGridRow& row, std::string_view typed, char decimalSep);
// The code points `AsciiDashes` takes as "-".
bool IsDashCodePoint(char32_t c);
// "," first, then "."; no thousands separator; non-finite numbers are not numbers.
double MyStrToFloatDef(std::string_view text, double def);
bool ParseFloatText(std::string_view text, char sep, double& out);
// Two texts of one number (comma or point, however written); a text that is no number only
// equals itself.
bool SameNumberText(const std::string& a, const std::string& b);
// A typed number as a reader of the window reads it in a field of that kind (`ReadTypedNumber` of
// MvTypedNumber.h, the one reader of typed numbers); false for no number and for a text that reads
// two ways, which the caller refuses with both readings named.
bool ReadTypedNumber(std::string_view text, char decimalSep, double& out,
                     TTypedNumberKind kind = TTypedNumberKind::Decimal);
// A number the device's float cannot hold apart from 0 (below its smallest normal amount, as
// "1e-320"): it would go as 0, a number nobody typed.
bool BelowDeviceFloat(double v);
// The kind of number a row takes.
TTypedNumberKind TypedKindOf(const TGridRow& row);
// A typed text as the set writes it ("." as decimal mark, no group marks) when it is a number
// as `ReadTypedNumber` reads it; any other text as it stands.
std::string TypedNumberText(std::string_view text, char decimalSep,
                            TTypedNumberKind kind = TTypedNumberKind::Decimal);
bool ParseInt32Text(std::string_view text, int32_t& out);
bool ParseUInt32Text(std::string_view text, uint32_t& out);
// The pattern "0.#####": at most five decimals, no exponent, no thousands separator; a number
// beyond the float range in the general format's exponent form ("1E308").
std::string FormatFloat5(double v, char decimalSep = '.');
// A value computed from 32-bit inputs, rounded to the decimal digits a float holds, so that the
// noise of the arithmetic (230.99998 for an entered 231) is not shown as a different value.
double FloatDigitsRound(double v);
// Like "0.#": one decimal.
std::string FormatFloat1(double v, char decimalSep = '.');
// Shortest text that reads back as the same float.
std::string ShortFloatText(float v, char decimalSep = '.');
// Rounds halves to the even integer.
int64_t RoundEven(double v);
// Caption of an ID: the dictionary's designation, else "<dec> (<HEX>)".
std::string ParaCaption(const TMessClassNova* dict, uint32_t id);
bool IsIPv4Text(std::string_view text);
bool IsGpsPosText(const std::string& text);

// ---------------------------------------------------------------------------------------------
// Node helpers (a missing node yields "" or false)

std::string GetNodeValue(const pugi::xml_node& node, const char* xpath);
std::string GetNodeValue(const pugi::xml_node& node);
bool SetNodeValue(const pugi::xml_node& node, const char* xpath, const std::string& value);
bool GetSubNode(const pugi::xml_node& node, const char* xpath, pugi::xml_node& out);
bool GetAndCheckAttribute(const pugi::xml_node& node, pugi::xml_attribute& attr, const char* name, std::string& text);
// The first descendant element of that name in document order.
pugi::xml_node FirstDescendant(const pugi::xml_node& node, std::string_view name);
// The first descendant element in document order with a `name` attribute of "sys" (what the XPath
// //*[@name='sys'] selects): the set's root of modules.
pugi::xml_node FindSysNode(const pugi::xml_node& node);

// A `rec` text as a truth value: a number (non-zero is true) or true/false in any case; raises
// EParaConvertError for anything else.
bool RecTruthText(const std::string& text);
// Applies the mandatory rule in place; raises EParaConvertError for a `rec` that is no truth value.
void CheckAllMandatoryNodes(pugi::xml_document& doc);

// ---------------------------------------------------------------------------------------------
// The document with its ID index

// pugixml's node and attribute are handles of one pointer each: what `internal_object` answers
// and the constructor from it takes. Read as such, a test for null or a copy into an index is no
// call into the library (whose every member is one), in walks of 300,000 nodes and more.
static_assert(sizeof(pugi::xml_node) == sizeof(pugi::xml_node_struct*) &&
              std::is_trivially_copyable_v<pugi::xml_node>);
static_assert(sizeof(pugi::xml_attribute) == sizeof(pugi::xml_attribute_struct*) &&
              std::is_trivially_copyable_v<pugi::xml_attribute>);
inline pugi::xml_node_struct* RawNode(const pugi::xml_node& n) { return std::bit_cast<pugi::xml_node_struct*>(n); }
inline pugi::xml_node AsNode(pugi::xml_node_struct* p) { return std::bit_cast<pugi::xml_node>(p); }
inline pugi::xml_attribute_struct* RawAttribute(const pugi::xml_attribute& a)
{
    return std::bit_cast<pugi::xml_attribute_struct*>(a);
}

// What a grid row reads of an element, as a walk of its subtree finds it: of the first descendant
// element of each leaf name in document order (by the order of the row's leaf names), the first
// child, which holds its text; and the element's first child named "range" (as RawNode has them).
struct TParaRowLeaves {
    std::array<pugi::xml_node_struct*, 8> First{};
    pugi::xml_node_struct* Range = nullptr;
};

namespace mv_parahelper_detail {
class TParaIdWalker;
}

// Elements by their `id` text, the first in document order of each text. IDs written as plain
// decimal numbers are kept sorted by number (no hashing of texts); any other text by its text.
// The walk that indexes also keeps the leaves of each numbered parameter, property and data point,
// so that its row is built without a walk of its own.
class TParaIdIndex {
public:
    void Clear();
    // Room for that many numbered IDs and their leaves.
    void Reserve(size_t rows);
    // In document order; Seal once all are added.
    void Add(const char* idText, const pugi::xml_node& n);
    void Seal();
    pugi::xml_node Find(uint32_t id) const;
    pugi::xml_node FindText(std::string_view idText) const;
    size_t Size() const { return FNum.size() + FText.size(); }
    // The leaves kept for `element`, indexed under `id`; null when none were kept.
    const TParaRowLeaves* Leaves(uint32_t id, const pugi::xml_node& element) const;
    // Takes over the index of the part of the document that follows this one's, walked apart
    // (before Seal).
    void Join(TParaIdIndex&& later);

private:
    friend class mv_parahelper_detail::TParaIdWalker;
    static constexpr uint32_t CNoLeaves = UINT32_MAX;
    struct TNum {
        uint32_t Id;
        uint32_t Leaves;  // in FLeaves, or CNoLeaves
        pugi::xml_node Node;
    };
    // As Add; where the leaves of `n` are to be kept when `leaves` is asked for and `n` is numbered.
    uint32_t AddWithLeaves(const char* idText, const pugi::xml_node& n, bool leaves);
    // The entry of a numbered ID (after Seal); null when there is none.
    const TNum* Place(uint32_t id) const;
    std::vector<TNum> FNum;
    std::unordered_map<std::string, pugi::xml_node> FText;
    std::vector<TParaRowLeaves> FLeaves;
};

// What the tree of modules and groups needs of the set, read once per document: each branch (the
// set itself, its modules and groups, in document order) with the branches directly below it, the
// kind of its last leaf and the lowest level at which one of its own leaves shows.
constexpr int64_t CParaNoLevel = INT64_MAX;  // no leaf of the branch shows at any level
struct TParaBranch {
    pugi::xml_node Node;
    bool Group = false;               // a group; else a module or the set itself
    int ClickKind = 0;                // its last leaf: 0 none, 1 parameter or property, 2 datapoint
    int64_t LeafLevel = CParaNoLevel; // the lowest `visibility` of its own leaves that have one
    std::vector<uint32_t> Kids;       // the branches directly below, by index
};
using TParaBranches = std::vector<TParaBranch>;  // [0] the set; empty when there is none
TParaBranches ReadParaBranches(const pugi::xml_node& sys);

class TParaDoc {
public:
    // Loads the file; false with `error` on failure (the document stays as it was).
    bool LoadFile(const std::string& fn, std::string& error);
    bool LoadString(const std::string& text, std::string& error);
    bool SaveFile(const std::string& fn, int* errNo = nullptr) const;
    bool Empty() const { return !FDoc || !FDoc->document_element(); }
    // Writable: whatever was derived from the document is built anew when next asked for.
    pugi::xml_document& Doc()
    {
        Changed();
        return *FDoc;
    }
    const pugi::xml_document* DocPtr() const { return FDoc.get(); }
    // The first element in document order whose `id` text is that ID's decimal text.
    pugi::xml_node Find(uint32_t id) const;
    pugi::xml_node FindText(const std::string& idText) const;
    pugi::xml_node SysNode() const;
    // After elements were removed.
    void Reindex();
    size_t IndexSize() const { return FIndex.Size(); }
    // The set's branches, read at the first call after a load or a change and kept until the
    // next; held by the caller, they stay whole through a change (built anew at the next call).
    std::shared_ptr<const TParaBranches> Branches() const;
    // Something was written through a node of the document (a value, a level, an element).
    void Changed()
    {
        FDerived->Branches.reset();
        ++FDerived->Writes;
    }
    // The row of a leaf element, as GetGridRow builds it; until the document is written to, with
    // the leaves the load's walk found.
    bool GridRow(int level, const std::string& parentID, const pugi::xml_node& element, TGridRow& row,
                 const TMessClassNova* dict, const TChangeList& changes) const;

private:
    // Shared by the copies that share the document, so a change through one reaches them all.
    struct TDerived {
        std::shared_ptr<const TParaBranches> Branches;
        uint64_t Writes = 0;  // Changed() calls
    };
    std::shared_ptr<pugi::xml_document> FDoc;
    TParaIdIndex FIndex;
    uint64_t FIndexWrites = 0;  // the writes the index has seen: its leaves hold while no other came
    std::shared_ptr<TDerived> FDerived = std::make_shared<TDerived>();
};

// Builds the row of a leaf element; false when the element is not shown at `level` or is no
// leaf. Raises EParaConvertError for an `id` that is no decimal number.
bool GetGridRow(int level, const std::string& parentID, const pugi::xml_node& element, TGridRow& row,
                const TMessClassNova* dict, const TChangeList& changes);

// Writes a value into a leaf (`rec` of a datapoint, else `value`), adding the text node where the
// element has none, and keeps the change list: an entry holds the text from before the first
// change and goes when the value is back.
void WriteLeafValue(pugi::xml_node element, const std::string& text, bool equal, TGridRowTyp typ,
                    TChangeList& changes);

// ---------------------------------------------------------------------------------------------
// Transformer block

enum TNetzForm : uint8_t { nf4L3Pf, nf4L1ph, nf3L };

struct TWandlerRec {
    float WLFU = 0, WLKFU1 = 0, WLKFU2 = 0, WLKFU3 = 0, WLKFU4 = 0;
    float WFU1 = 0, WFU2 = 0, WFU3 = 0, WFU4 = 0;
    float WLFI = 0, WLKFI1 = 0, WLKFI2 = 0, WLKFI3 = 0, WLKFI4 = 0;
    float WFI1 = 0, WFI2 = 0, WFI3 = 0, WFI4 = 0;
    uint8_t Netzform = nf4L3Pf;
    float SekNennSpannung = 0, NormLLSp = 0, NennSpannungLL = 0, NennSpannungLE = 0;

    // False (stored form unchanged) when all factors of a kind are 0 or not finite.
    bool CalcInputs();
    void CalcOutputs();
    // The stored form rounded as the set holds it (five decimals) and the shown factors as
    // CalcOutputs gives them from it: what a new reading of the set shows.
    void RoundShownFactors();
    // Takes the primary voltage the network form makes editable and derives the scale; false
    // (nothing changed) when no scale can be formed.
    bool NennspannungChange(double entered);
    // A scale outside low..high taken at the end it passed, the secondary voltage recomputed so
    // that the primary stays as entered; false (nothing changed) when none can be formed.
    bool ClampScale(double low, double high);
    // The network form switch: factors 1, nominal voltages and scale for the new form.
    void SwitchNetzform(uint8_t newForm);
    // The phase-to-earth voltage from the phase-to-phase one.
    void DeriveLE();
};

// Display conversions of the recorder pages; empty optional-like answers are "".
// Lengths of the oscilloscope recorder: samples at `rate` per second <-> ms.
std::string OsciLenToMs(double stored, double rate);
std::string OsciMsToLen(const std::string& shown, double rate);
// Lengths of the TRMS recorder: half periods at `freq` <-> ms.
std::string TrmsLenToMs(double stored, double freq);
std::string TrmsMsToLen(const std::string& shown, double freq);
// Current thresholds: % of the nominal current <-> A.
std::string PercentToAmp(double stored, double nennStrom, char decimalSep = '.');
// "" for a text that is no number.
std::string AmpToPercent(const std::string& shown, double nennStrom);
// A value worked out from a typed one: a number beyond every limit (the reader's largest double)
// that a conversion carried past a double's range (or to its very end) stays 1e308 of its sign,
// beyond every limit, for the check to take at the limit it passed; infinity would be written as 0,
// and the largest double as a text that reads back as no number.
double BeyondLimitsKept(double v);

} // namespace mv
