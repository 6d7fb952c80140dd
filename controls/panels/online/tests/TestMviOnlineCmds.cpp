/*
 * Pins the exact command texts that the online panels send for each device variant and display
 * kind. The tests call the builder functions directly, without panel or simulated device, and
 * compare whole strings, so a changed separator, range or trailing comma fails here. An empty
 * string is the expected result where a variant has no such command.
 */
#include "MviOnlineCmds.h"

#include <gtest/gtest.h>

namespace mv {

TEST(MviOnlineCmds, StartCommandsByVariantGroup)
{
    struct Case {
        TVirtuVer VV;
        const char* Ref;
        const char* Lim;
    };
    // mviU2 and mviU3 ask two reference values and two limit lists. mviI2 and mviS1 put mviINom in
    // second place and ask one limit list. The trailing commas belong to the text.
    for (const Case& c : {Case{mviU2, "mviUC1##,mviUC2##,", "mvituh1## 2..25,mvituh2## 2..25,"},
                          Case{mviU3, "mviUC1##,mviUC2##,", "mvituh1## 2..25,mvituh2## 2..25,"},
                          Case{mviI2, "mviUC1##,mviINom##,", "mvituh1## 2..25,"},
                          Case{mviS1, "mviUC1##,mviINom##,", "mvituh1## 2..25,"},
                          Case{mviB1, "", ""}, Case{mviErr, "", ""}}) {
        // The cases share the same EXPECT lines, so the trace is what names the failing variant.
        SCOPED_TRACE(GetVirtuVerNam(c.VV));
        EXPECT_EQ(MviRefValueCmd(c.VV), c.Ref);
        EXPECT_EQ(MviHrmLimitCmd(c.VV), c.Lim);
    }
}

TEST(MviOnlineCmds, PollReadsGoldenTexts)
{
    EXPECT_EQ(MviVectorCmd(mviU3, shVecUI), "date//#,mviQV## 1..8 16,mviQV## 15..22 16");
    EXPECT_EQ(MviVectorCmd(mviU3, shVec_U2), "date//#,mviQV## 1..8 128,mviQV## 15..22 128");
    EXPECT_EQ(MviVectorCmd(mviI2, shVecUI),
              "date//#,mviQtyVal## 1..7 16,mviQtyVal## 15..21 16,mviQtyVal## 1..3 124,mviQtyVal## 13..15 136");
    EXPECT_EQ(MviVectorCmd(mviB1, shVecUI), "");
    EXPECT_EQ(MviHarmonicsCmd(mviU2, shHrmULE), "date//#,42,40,38,forj 0..2,mviQtyVal#### * .,dr,nj");
    EXPECT_EQ(MviHarmonicsCmd(mviI3, shIHrmIL), "date//#,174,172,170,forj 0..2,mviQV#### * .,dr,nj");
    EXPECT_EQ(MviHarmonicsCmd(mviI2, shHrmULE_U2), "");  // no second voltage system
    EXPECT_EQ(MviHarmonicsCmd(mviU2, shDefault), "");
    EXPECT_EQ(MviLoadFlowCmd(mviI3), "date//#,150,42,148,40,146,38,forj 0..5,mviQV## 2..33 .,dr,nj,mviQV## 1..3 204,"
                                     "216,214,212,forj 0..2,mviQV## 1..31 .,dr,nj");
    // Differs from mviI3 only in the last range, 2..32 instead of 1..31.
    EXPECT_EQ(MviLoadFlowCmd(mviI4), "date//#,150,42,148,40,146,38,forj 0..5,mviQV## 2..33 .,dr,nj,mviQV## 1..3 204,"
                                     "216,214,212,forj 0..2,mviQV## 2..32 .,dr,nj");
    EXPECT_EQ(MviLoadFlowCmd(mviI2),
              "date//#,150,42,148,40,146,38,forj 0..5,mviQtyVal## 2..33 .,dr,nj,mviQtyVal## 16..18 134");
    EXPECT_EQ(MviLoadFlowCmd(mviU2), "");
}

} // namespace mv
