// The desk of station tiles that the desk benchmarks paint: each tile with two online values shown
// as text, laid out 20 to a row in a host widget that is shown and painted once.
#pragma once

#include "MviDeskTile.h"
#include "MvGlobalInfo.h"

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace mv::bench {

inline void MakeDeskTiles(std::unique_ptr<QWidget>& host, std::vector<TMvGraphStation*>& tiles, int count,
                          int w, int h)
{
    FGlobal.StyleBackCol = clWhite;
    FGlobal.StylePenCol = FGlobal.StyleFontCol = clBlack;
    FGlobal.StyleBtnCol = 0xD0D0D0;
    host = std::make_unique<QWidget>();
    host->resize(20 * w, (count + 19) / 20 * h);
    for (int i = 0; i < count; ++i) {
        auto* t = new TMvGraphStation(host.get());
        TOtherRec o = MakeCOtherRec();
        o.IDName = "a" + std::to_string(i);
        o.OnlDisp = diAlphaLtg1;
        t->SetOtherRec(o);
        TBasicRec b;
        b.Caption = "Station " + std::to_string(i);
        const int x = (i % 20) * w, y = (i / 20) * h;
        b.Posi = TRect{x, y, x + w, y + h};
        t->SetNewStruc(true);
        t->SetBasicRec(b);
        t->SetSQLAppConn("db", true);
        t->CheckTblAlloc(true);
        t->SetArch3secCnt(ltg1, 2);
        t->GetArch3secLst(ltg1).SetSetupStr(0, "U1;U L1;;_;V;0;1;1;0;200;250;Both;0;1;0;;;0;0");
        t->GetArch3secLst(ltg1).SetSetupStr(1, "U2;U L2;;_;V;0;1;2;0;200;250;Both;0;1;0;;;0;0");
        t->SetOnlVal(0, 230);
        t->SetOnlVal(1, 231);
        tiles.push_back(t);
    }
    host->show();
    for (auto* t : tiles) (void)t->grab();
}

} // namespace mv::bench
