#include "FileReadOutSQLText.h"

#include <fmt/format.h>

namespace mv::sqltext {

namespace {
// What the user is told of a text file that was not written: the file and the cause in German.
std::string TextOutWriteFailure(const std::string& fn, const TNewFile& f)
{
    return f.ErrorCode() ? WriteFailureText(fn, f.ErrorCode()) : "Die Datei " + fn + " kann nicht gespeichert werden.";
}
} // namespace

const TSQLMySQL* Dialect(TReadResult& res)
{
    if (!SQLSyntax) res.Fail(roBad, "no SQL dialect chosen");
    return SQLSyntax.get();
}

bool IsCSV(const TSQLMySQL& d)
{
    return dynamic_cast<const TSQLCSV*>(&d) != nullptr;
}

bool CheckTable(const std::string& name, TReadResult& res)
{
    if (!IsSQLIdent(name)) {
        res.Fail(roBad, fmt::format("refused table name >{}<: only letters, digits and _", name));
        return false;
    }
    // a longer name the server refuses (MariaDB) or cuts into another table's (PostgreSQL)
    const int32_t most = SQLSyntax ? SQLSyntax->GetMaxIdentLen() : 0;
    if (most <= 0 || name.size() <= static_cast<size_t>(most)) return true;
    res.Fail(roBad, fmt::format("refused table name >{}<: {} characters, the database server takes names of up to {}", name,
                                name.size(), most));
    return false;
}

std::string CSVHeader(const TSQLMySQL& d, const std::vector<std::string>& names)
{
    std::string r;
    const std::string sep = d.FieldSepa();
    for (const auto& s : names) r += sep + s;
    if (!r.empty()) r.erase(0, sep.size());
    return r + d.LineSepa();
}

TTextOut::~TTextOut()
{
    // a file not closed is the text of a read-out that failed: it replaces nothing
    if (FFile) {
        Discard();
        return;
    }
    TReadResult ignored;
    try {
        Close(ignored);
    } catch (...) {
        // a sink that failed has said so at its last piece
    }
}

bool TTextOut::OpenFile(const std::string& fn, TReadResult& res)
{
    FName = fn;
    // the files of a read-out killed between their renames are completed first
    FUse.emplace();
    CompleteFileSets(fn.substr(0, fn.rfind('/') + 1));
    FFile.emplace(fn, 0666);
    if (!FFile->Ok()) {
        res.Fail(roBad, TextOutWriteFailure(fn, *FFile));
        FFile.reset();
        return false;
    }
    FOpen = true;
    return true;
}

void TTextOut::OpenMemory(std::string& target)
{
    FMem = &target;
}

void TTextOut::OpenSink(const std::function<void(std::string&&)>& sink)
{
    FSink = &sink;
    FBuf.reserve(CFlushSize + CFlushSize / 8);
    FOpen = true;
}

void TTextOut::Flush()
{
    if (!FOpen || FBuf.empty()) return;
    if (FSink) {
        std::string piece;
        piece.reserve(CFlushSize + CFlushSize / 8);
        piece.swap(FBuf);
        (*FSink)(std::move(piece));
        return;
    }
    FFile->Write(FBuf);
    FBuf.clear();
}

void TTextOut::Close(TReadResult& res)
{
    FMem = nullptr;
    if (!FOpen) return;
    if (FSink) {
        // closed first: a sink that raises is not called again by the destructor
        const auto* sink = FSink;
        FSink = nullptr;
        FOpen = false;
        std::string piece;
        piece.swap(FBuf);
        if (!piece.empty()) (*sink)(std::move(piece));
        return;
    }
    Flush();
    if (!FFile->Commit()) res.Fail(roBad, TextOutWriteFailure(FName, *FFile));
    FFile.reset();
    FOpen = false;
}

bool TTextOut::Seal(TReadResult& res)
{
    if (!FOpen || !FFile) {
        Close(res);
        return res.Ok();
    }
    Flush();
    if (FFile->Seal()) return true;
    res.Fail(roBad, TextOutWriteFailure(FName, *FFile));
    Discard();
    return false;
}

void TTextOut::Discard()
{
    if (FFile) FFile->Discard();
    FFile.reset();
    FBuf.clear();
    FMem = nullptr;
    FSink = nullptr;
    FOpen = false;
}

void TTextOut::CloseTogether(std::initializer_list<TTextOut*> outs, TReadResult& res)
{
    std::vector<TTextOut*> files;
    for (TTextOut* o : outs) {
        if (!o->FFile) {
            o->Close(res);
            continue;
        }
        o->Flush();
        files.push_back(o);
    }
    bool ok = true;
    if (files.size() == 2)
        ok = CommitTogether({&*files[0]->FFile, &*files[1]->FFile});
    else if (files.size() == 1)
        ok = CommitTogether({&*files[0]->FFile});
    for (TTextOut* o : files) {
        if (!ok && !o->FFile->Error().empty()) res.Fail(roBad, TextOutWriteFailure(o->FName, *o->FFile));
        o->FFile.reset();
        o->FBuf.clear();
        o->FOpen = false;
    }
    if (!ok && res.Ok()) res.Fail(roBad, "Die Datei " + files.front()->FName + " kann nicht gespeichert werden.");
}

}  // namespace mv::sqltext
