/*
 * Builds outgoing command frames and reads header data back from byte buffers. Each frame builder
 * clears its record, fills the header and sets the size word from the record, adding the content
 * length for a file send. The readers report failure by returning false and write their outputs
 * only on success.
 */
#include "MvNovaStructRecords.h"

#include <limits>

namespace mv {

ccc_start_t MakeCccStart(uint16_t ver, uint32_t devSN, uint32_t seqCnt, uint32_t method,
                         std::string_view user, std::string_view secret)
{
    ccc_start_t f;
    ClearRec(f);
    f.base.Cmd = CCccStartCmd;
    f.base.Ver = ver;
    f.base.devSN = devSN;
    f.base.size = sizeof(ccc_start_t);
    f.base.seqCnt = seqCnt;
    f.auth.method = method;
    // The unions let these two writes serve both methods; the texts are cut to 63 and 65 bytes.
    SetAnsiText(f.auth.name, user);
    SetAnsiText(f.auth.passwd, secret);
    return f;
}

ccc_readout_t MakeCccReadout(const ccc_head_t& head, std::string_view path, uint32_t filPos)
{
    ccc_readout_t f;
    ClearRec(f);
    f.base = head;
    // Must follow the header copy, which brings in the caller's size; the frame is 88 bytes.
    f.base.size = sizeof(ccc_readout_t);
    SetAnsiText(f.Char, path);
    f.FilPos = filPos;
    return f;
}

bool BuildCccSendFile(const ccc_head_t& head, std::string_view path, TByteSpan content, TBytes& out)
{
    out.clear();
    // Subtracting from the limit avoids a sum that could wrap in the size word.
    if (content.size() > std::numeric_limits<uint32_t>::max() - sizeof(ccc_CCCISendFile_t)) return false;
    ccc_CCCISendFile_t f;
    ClearRec(f);
    f.Head = head;
    f.Head.size = static_cast<uint32_t>(sizeof(ccc_CCCISendFile_t) + content.size());
    SetAnsiText(f.Char, path);
    out.reserve(f.Head.size);
    AppendRec(out, f);
    out.insert(out.end(), content.begin(), content.end());
    return true;
}

bool ReadSysEnvHeader(TByteSpan buf, size_t offset, srb_sysEnvHeader_t& out)
{
    srb_sysEnvHeader_t h;
    // The size must cover the trailing usrData too: 1652, not the 1632 of sysEnvHead_t alone.
    if (!ReadRec(buf, h, offset) || h.seh.base.size != sizeof(srb_sysEnvHeader_t)) return false;
    out = h;
    return true;
}

bool ReadDpDescList(TByteSpan buf, size_t offset, std::vector<srb_dpDesc_t>& list, size_t& next)
{
    std::vector<srb_dpDesc_t> found;
    TByteReader rd(buf, offset);
    for (;;) {
        uint32_t objID = 0;
        // Peeks at the objID without advancing, since the same four bytes open the descriptor read
        // below. Two entries from offset 0 give next = 2 * 36 + 4 = 76.
        if (!ReadRec(buf, objID, rd.Pos()) || !rd.Ok()) return false;
        if (objID == CDpDescEnd) {
            rd.Skip(sizeof(objID));
            break;
        }
        srb_dpDesc_t d;
        if (!rd.Get(d)) return false;
        found.push_back(d);
    }
    list = std::move(found);
    next = rd.Pos();
    return true;
}

std::string GetUsrTag(const srb_usrData_t& usr)
{
    std::string tag = GetText(usr.usrTag);
    const size_t b = tag.find_first_not_of(' ');
    if (b == std::string::npos) return "Evt";
    const size_t e = tag.find_last_not_of(' ');
    return tag.substr(b, e - b + 1);
}

bool IsBinInTag(const srb_usrData_t& usr)
{
    // Compares the raw field, so a tag with leading blanks does not match, although GetUsrTag
    // would trim it.
    return std::string_view(usr.usrTag, 5) == "BinIn";
}

bool ParseHeadSecond(std::string_view text, uint32_t& soc)
{
    if (text.size() < 10) return false;
    // Ten digits can exceed 32 bits, hence the wider sum: 4294967295 passes, 4294967296 fails.
    uint64_t v = 0;
    for (size_t i = 0; i < 10; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > std::numeric_limits<uint32_t>::max()) return false;
    soc = static_cast<uint32_t>(v);
    return true;
}

} // namespace mv
