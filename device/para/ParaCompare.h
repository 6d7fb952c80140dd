// The comparison of an imported parameter set with the window's: values collected under path
// keys (the last three IDs on the way down), then every value of the window's set judged
// against the import (different? admissible?), with a tree of the differences by module and
// group. Plain C++: it runs on a worker thread.
#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mv {

class EParaCompareError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One item of the difference tree; parents come before their children.
struct TCompareItem {
    std::string Text;
    int Parent = -1;     // index, -1: a module item
    int Tag = 0;         // 0: module or group, 1: a value
    std::string Module;  // the module's ID text (module items)
    bool Enabled = true;  // false for service values
};

struct TCompareRec {
    pugi::xml_node ValNode;  // `value`, or `rec` of a datapoint, in the window's document
    int TVI = -1;            // its item
    std::string NodeName, OriVal, ImportVal, ID;
    int8_t Visibility = 0;
    bool IsFloatVal = false;
};

// The imported values by path key: open addressing over the entries in the order they came, so
// that a set of some ten thousand values is neither a node per value nor a chase per look-up.
class TParaImportDict {
public:
    // False when the key is there already (the value stays the first one's).
    bool Add(std::string_view key, std::string_view value);
    // The value of the key, or nullptr.
    const std::string_view* Find(std::string_view key) const;
    size_t size() const { return FEntries.size(); }
    bool empty() const { return FEntries.empty(); }

private:
    struct TEntry {
        std::string_view Key, Value;
        size_t Hash;
    };
    std::vector<TEntry> FEntries;
    std::vector<uint64_t> FSlots;  // the upper half of the key's hash and the entry's number + 1; 0: free
    void Place(size_t hash, uint32_t entry);
    const std::string_view* Find(std::string_view key, size_t hash) const;
};

struct TParaCompare {
    // Designation of an ID text (the dictionary's).
    std::function<std::string(const std::string&)> Designation;

    // The imported values by path key; keys and values lie in the blocks of FImpText.
    TParaImportDict FCompareDictImp;
    std::map<std::string, TCompareRec> FCompareDictOri;
    std::vector<TCompareItem> Items;
    std::vector<int> FSWModulTVList;  // the module items
    std::vector<std::string> FInvalidImportList;

    // Walks the document from its "sys" element: without `Compare` it collects the values,
    // with it compares the window's values with the collected ones. Raises EParaCompareError
    // for a key the imported document holds twice, a key that differs twice in the window's
    // document and a datapoint imported as no integer.
    void ReadXMLParaFile(const pugi::xml_document& Doc, bool Compare);

    // The difference test of one value (rewrites `O`, `I` and `N`); true when they differ.
    bool Differs(const pugi::xml_node& element, bool isDataPoint, bool isFloat, std::string& O, std::string& I,
                 std::string& N);
    // Whether `I` is admissible by the element's range; the limits for the message.
    static bool Admissible(const pugi::xml_node& element, const std::string& I, std::string& min, std::string& max);

private:
    // A copy of `s` in the blocks of the imported texts (they keep their place while added to).
    std::string_view KeepImported(std::string_view s);
    std::vector<std::unique_ptr<char[]>> FImpText;
    char* FImpAt = nullptr;
    size_t FImpLeft = 0;
    std::string FKey;  // the key being looked up, its room kept from value to value

    // The dictionary's name of an ID text, asked only where an item shows it.
    std::string NameOf(const char* idText) const;
    void Walk(const pugi::xml_node& element, int parentItem, bool compare, std::vector<std::string_view>& path);
    void CompareValue(const pugi::xml_node& element, const pugi::xml_node& valNode, const std::string& key,
                      const char* idText, std::string_view value, int8_t level, bool isDataPoint, int parentItem);
};

} // namespace mv
