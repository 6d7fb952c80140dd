// The devices' structure file (payload layout of each event kind) and language file (display
// text and symbol of each identifier).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "FileReadOutSource.h"

namespace mv {

// Two structs of one id in a structure file.
class EStrucXMLError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An id with its node; kept for callers, the readers do not use it.
struct TXmlNodeStruct {
    uint32_t ID = 0;
    pugi::xml_node Node;
};

class TBaseXML {
public:
    TBaseXML() = default;
    TBaseXML(const TBaseXML&) = delete;
    TBaseXML& operator=(const TBaseXML&) = delete;
    virtual ~TBaseXML() = default;

    // Loads the document when the file exists; a missing file changes nothing, a file that is no
    // XML document leaves the object as it was and reports roBad.
    void SetLangFile(const std::string& FN, TReadResult* Res = nullptr);

    int32_t VerNum() const { return FVerNum; }
    const std::string& XMLFN() const { return FFN; }
    pugi::xml_document* XMLDoc() const { return FStructFile.get(); }

    // The first element anywhere whose "id" attribute is id in decimal; empty when none.
    pugi::xml_node IdToNode(uint32_t id) const;
    // Text of IDNode's first child element named NodeName (without regard to case) that has content.
    std::string GetSubValue(pugi::xml_node IDNode, std::string_view NodeName) const;
    // Short symbol of id, looked up once per list and kept in MvLst as "id=symbol".
    bool GetMvClsSym(uint32_t id, std::vector<std::string>& MvLst) const;
    // Adds "id=TEXT" once when id has a non-empty "TEXT".
    void FillTxtLst(uint32_t id, std::vector<std::string>& TxtLst) const;

protected:
    // A new document replaces the old one; nodes kept from the old one must go with it.
    virtual void DocChanged() {}
    void ReleaseDoc() { FStructFile.reset(); }

    int32_t FVerNum = 0;
    std::string FFN;
    std::unique_ptr<pugi::xml_document> FStructFile;
};

class TStrucXML : public TBaseXML {
public:
    using TStrucList = std::unordered_map<uint32_t, pugi::xml_node>;

    ~TStrucXML() override { ClearStrucList(); }

    // Builds the dictionary of "struct" nodes under "system"; EStrucXMLError for an id given twice
    // (then there is no dictionary, and the next use tries again).
    void CreateStrucList();
    void ClearStrucList() { FStrucList.reset(); }
    const TStrucList* StrucList() const { return FStrucList.get(); }

protected:
    void DocChanged() override { ClearStrucList(); }

private:
    std::unique_ptr<TStrucList> FStrucList;
};

class TXMLLangu : public TBaseXML {
public:
    TXMLLangu() = default;
    ~TXMLLangu() override;

    // Fills both lists from the loaded document (TextNode: the language element to take), then
    // releases the document; a later call reads the file of SetLangFile again. With AsThread the work runs on a worker thread and the call returns
    // at once; lookups answer with hexadecimal texts until the lists are complete.
    virtual void XMLtoLst(bool AsThread, const std::string& TextNode);
    // Waits for a running worker.
    void WaitLists();

    bool LstDone() const { return FLstDone.load(std::memory_order_acquire); }
    std::string IdToText(std::string_view id) const;
    std::string IdToText(uint32_t id) const { return IdToText(std::to_string(id)); }
    std::string IdToShort(std::string_view id) const;
    std::string IdToShort(uint32_t id) const { return IdToShort(std::to_string(id)); }
    static std::string StrToHexToStr(std::string_view Input);

    // "id=value" lines in file order; read them only while LstDone holds.
    const std::vector<std::string>& LangLst() const { return FLangLst.Lines; }
    const std::vector<std::string>& ShortLst() const { return FShortLst.Lines; }

protected:
    // The worker reads the document: it must be done before the document goes.
    void DocChanged() override { WaitLists(); }

private:
    struct THashedList {
        std::vector<std::string> Lines;
        std::unordered_map<std::string, std::string> Index;  // the first line of a name wins
        void Add(const std::string& name, const std::string& value);
        void Clear()
        {
            Lines.clear();
            Index.clear();
        }
        std::string Value(const std::string& name) const;
    };
    void FillLists(const std::string& TextNode);

    std::atomic<bool> FLstDone{false};
    THashedList FLangLst;
    THashedList FShortLst;
    std::thread FWorker;
};

}  // namespace mv
