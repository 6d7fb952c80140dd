// A host for the bus panels' tests: it records every request with its station, and offers
// answers to the panels it holds. Builds on the panels' own test host.
#pragma once

#include "../../tests/PanelTestHost.h"

#include "MvGlobalInfo.h"

namespace mv::test {

struct TBusRequest {
    TStatKenn Stat = 0;
    std::string Text;
};

class TBusTestHost : public TPanelTestHost {
public:
    std::vector<TBusRequest> StatRequests;

    void AddBus(TMviPanel& p)
    {
        Add(p);
        p.OnReqData = [this](TSender, TStatKenn stat, const std::string& text, uint64_t page) {
            EXPECT_EQ(page, Page);
            Requests.push_back(text);
            StatRequests.push_back({stat, text});
        };
    }
};

// The light style a host sets before it creates its panels.
inline void BusPanelLightStyle()
{
    FGlobal.StyleBackCol = FGlobal.StyleEndCol = clWhite;
    FGlobal.StylePenCol = clBlack;
    FGlobal.StyleFontCol = clBlack;
    FGlobal.StyleBtnCol = 0xE8E8E8;
}

} // namespace mv::test
