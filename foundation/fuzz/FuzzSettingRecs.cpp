// Setting-record texts from settings files and the message set-up lines.
#include "MvMsgSetup.h"
#include "MvSettingRecs.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace mv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built from pointer and length, so zero bytes inside the input stay in the text.
    const std::string text(reinterpret_cast<const char*>(data), size);

    TPointChara ch;
    ch.PntFromStr(text, "10,100,20,50");
    // INT32_MIN and INT32_MAX expose signed overflow in arithmetic on the value when a sanitizer
    // watches.
    for (int32_t d : {INT32_MIN, -1, 0, 15, 1000, INT32_MAX})
        ch.Violation(d, 1.0f, 1);
    ch.PntToStr();

    TUIntToTxtArr arr;
    arr.ArrFromStr(text);
    arr.ArrToStr();

    TExtPnt pnt;
    pnt.FromStr(text);
    pnt.ToStr();

    TRepDefSetup rep;
    rep.StrToRep(text);
    rep.RepToStr();

    TGridColor col;
    col.SetColFromStr(text);
    col.GetColToStr();

    TMsgSetupLst lst;
    // A null result means there is no message to format, so both calls are skipped.
    if (TMsgSetup* m = lst.AddBinMsgFromStr(text)) {
        m->MsgRecToStr();
        m->GetMsgText(TUInt16BitSet::All());
    }

    return 0;
}
