/*
 * Hands out the chosen SQL dialect, vets table names and moves buffered text to a file. Failures
 * land in the caller's TReadResult; for a TTextOut, write errors surface at Close.
 */
#include "FileReadOutSQLText.h"

#include <fmt/format.h>

namespace mv::sqltext {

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
    if (IsSQLIdent(name)) return true;
    res.Fail(roBad, fmt::format("refused table name >{}<: only letters, digits and _", name));
    return false;
}

std::string CSVHeader(const TSQLMySQL& d, const std::vector<std::string>& names)
{
    std::string r;
    const std::string sep = d.FieldSepa();
    for (const auto& s : names) r += sep + s;
    // With names a and b and the separator "," r holds ",a,b" here, so the leading separator has
    // to go.
    if (!r.empty()) r.erase(0, sep.size());
    return r + d.LineSepa();
}

TTextOut::~TTextOut()
{
    // An error met here is lost; call Close beforehand to learn of it.
    TReadResult ignored;
    Close(ignored);
}

bool TTextOut::OpenFile(const std::string& fn, TReadResult& res)
{
    FName = fn;
    FFile.open(fn, std::ios::binary | std::ios::trunc);
    if (!FFile) {
        res.Fail(roBad, "cannot write " + fn);
        return false;
    }
    FOpen = true;
    return true;
}

void TTextOut::OpenMemory(std::string& target)
{
    FMem = &target;
}

void TTextOut::Flush()
{
    if (!FOpen || FBuf.empty()) return;
    FFile.write(FBuf.data(), static_cast<std::streamsize>(FBuf.size()));
    FBuf.clear();
}

void TTextOut::Close(TReadResult& res)
{
    FMem = nullptr;
    if (!FOpen) return;
    Flush();
    FFile.close();
    // The stream's error state stays set after a failed write, so this check covers earlier
    // flushes too.
    if (!FFile) res.Fail(roBad, "cannot write " + FName);
    FOpen = false;
}

}  // namespace mv::sqltext
