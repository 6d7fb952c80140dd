// A value or curve panel on the test host, wired to a simulated older device: handle 918,
// station 1 ("Substation"), the test dictionary, a folder of its own as DataDir.
#pragma once

#include "../../tests/PanelTestHost.h"
#include "support/MviOnlineSim.h"

#include "MviClassReader.h"
#include "MvGlobalInfo.h"
#include "MvQtTestSupport.h"
#include "MvTestSupport.h"
#include "SQLunit.h"

#include <gtest/gtest.h>

namespace mv::test {

template <class TPanel>
struct TOnlineRig {
    TOnlineRig(TVirtuVer VV, int32_t ID = 2, TDataClass DefCls = mv_s02_1, bool Bin = true)
        : App(TestApp()), Sim(VV, Bin)
    {
        // the light style a host sets before it creates its panels
        FGlobal.StyleBackCol = FGlobal.StyleEndCol = clWhite;
        FGlobal.StylePenCol = clBlack;
        FGlobal.StyleFontCol = clBlack;
        CreateSQLSyntax("MySQL");
        Dict.Add(1001, "U1", vtFloat32);
        Dict.Add(1002, "U2", vtFloat32);
        Dict.Add(1003, "Umax", vtExtreme);
        Dict.Add(1004, "Cnt", vtUInt16, valcnt, "");
        Dict.Add(1005, "Flg", vtBit32, valcnt, "");
        Dict.Add(2001, "UA", vtFloat32);
        Dict.Add(2002, "UB", vtFloat32);
        Host.Device = Sim.Hook();
        Panel = new TPanel();
        Panel->Handle = 918;
        Panel->StatKenn = 1;
        Panel->StatNam = "Substation";
        Panel->MvVerNum = Sim.Version;
        Panel->SetVirtuVer(VV);
        Panel->DataDir = Tmp.dir.string();
        Panel->OnGetMessPtr = Dict.Callback();
        Host.Add(*Panel);
        Panel->OnReqData = [this](TSender, TStatKenn, const std::string& text, uint64_t) {
            Host.Requests.push_back(text);
            Sent.push_back(text);
        };
        TMviOnlDataStyle st;
        st.ID = ID;
        st.DefCls = DefCls;
        st.Po = {0, 0, 900, 520};
        Panel->SetVisuValues(st, 1280, 1024);
    }
    ~TOnlineRig() { delete Panel; }

    // Interval class 200 ms on bus bar 1 (class number 1) with the five test channels.
    TMviDeviceClass& AddFastClass(uint32_t Upto = 100)
    {
        return Sim.AddClass(mv_s02_1, 17, {1001, 1002, 1003, 1004, 1005},
                            {vtFloat32, vtFloat32, vtExtreme, vtUInt16, vtBit32}, Upto);
    }
    // The kinds of the lines sent so far, from index From.
    std::vector<uint32_t> Kinds(size_t From = 0) const
    {
        std::vector<uint32_t> k;
        for (size_t i = From; i < Sent.size(); ++i) {
            TDevCmdLine l;
            if (ParseDevCmdLine(Sent[i], l)) k.push_back(l.Kind);
        }
        return k;
    }

    QApplication& App;
    TempDir Tmp{"onl"};
    TMviTestDict Dict;
    TMviOnlineSim Sim;
    TPanelTestHost Host;
    TPanel* Panel = nullptr;
    std::vector<std::string> Sent;  // every line the panel handed over, in order
};

} // namespace mv::test
