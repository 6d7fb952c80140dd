/*
 * Checks how setup text becomes serial and network links. The first test feeds key and value pairs
 * straight to the parser and compares the settings it fills in. The second hands such texts to a
 * list, which builds the links, and reads the outcome from the links and from the messages the
 * list reports. Its steps build on each other: the later counts and indexes hold only if the
 * earlier adds and the refusal went as expected.
 */
#include "RS232KRINGModemList.h"
#include "support/KRingFakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mv;
using namespace mv::test;

TEST(RS232LinkList, SerialSetupLines)
{
    struct Case {
        std::string Key, Val;
        // Taken from the key: COM12 gives 12 and RS3 gives 3, while a key without a number, such
        // as Bus, gives 0.
        int Port;
        TBaudRate Baud;
        int Bits;
        TParity Par;
        TStopBits Stop;
        THandshake Hs;
        // What the parser leaves in the value after taking its five fields:
        // 9600;8;None;1;RTSCTS;X;Y leaves X;Y.
        std::string Rest;
    } cases[] = {
        {"COM3", "115200;8;None;1;RTSCTS", 3, B_115200, 8, ParityNone, StopBitOne, THandshake::RTS_CTS, ""},
        {"COM4", "", 4, B_115200, 8, ParityNone, StopBitOne, THandshake::RTS_CTS, ""},
        {"COM12", "9600;7;even;2;xonxoff", 12, B_9600, 7, ParityEven, StopBitTwo, THandshake::Xon_Xoff, ""},
        {"RS3", " 1200 ; x ;Mark; 1.5 ;off", 3, B_1200, 8, ParityMark, StopBitOne5, THandshake::Off, ""},
        {"Bus", "9600;8;None;1;RTSCTS;X;Y", 0, B_9600, 8, ParityNone, StopBitOne, THandshake::RTS_CTS, "X;Y"},
    };
    for (const Case& c : cases) {
        TRS232SetupLine line;
        // A working copy, because the parser shortens the value it is given.
        std::string val = c.Val, err;
        ASSERT_TRUE(ParseRS232Setup(c.Key, val, line, err)) << c.Key;
        EXPECT_EQ(line.Port, c.Port) << c.Key;
        EXPECT_EQ(line.Settings.BaudRate, c.Baud) << c.Key;
        EXPECT_EQ(line.Settings.DataBits, c.Bits) << c.Key;
        EXPECT_EQ(line.Settings.Parity, c.Par) << c.Key;
        EXPECT_EQ(line.Settings.StopBits, c.Stop) << c.Key;
        EXPECT_EQ(line.Settings.Handshake, c.Hs) << c.Key;
        EXPECT_EQ(val, c.Rest) << c.Key;
    }
}

TEST(RS232LinkList, LinksFromSetupLinesAndTheirRemoval)
{
    TKRingFakeClock clock;
    std::vector<std::string> infos;  // outlives the list, which reports while it frees its links
    TRS232KRINGModemList list(clock);
    list.OnShowInfo = [&](const void*, const TKRingLogMsg& m) { infos.push_back(m.Text); };
    list.PortPathFmt = "/nonexistent/ttyS%d";
    std::string val = "9600;7;even;2;xonxoff";
    TRS232Main* rs = list.AddRS232Itm("COM12", val);
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->RSPort(), 12);
    EXPECT_EQ(rs->Ident(), "Mvi12");
    EXPECT_EQ(rs->ValidPort(), 0);  // no such device here
    EXPECT_EQ(rs->Settings().DataBits, 7);
    // The message carries the port actually open, hence COM0 although the link was set up for 12.
    EXPECT_NE(std::find(infos.begin(), infos.end(), "Mvi12_Connect: COM0"), infos.end());
    // A text no table has refuses the line.
    val = "9601;8";
    EXPECT_EQ(list.AddRS232Itm("COM5", val), nullptr);
    EXPECT_EQ(infos.back(), "ERROR_Setup: COM5=9601;8 [BAUDRATE=9601]");
    // The refused line added no link.
    EXPECT_EQ(list.Count(), 1);

    struct Case {
        std::string Val, Address, Host;
        int Port;
    } cases[] = {{"192.168.001.020;4001", "192.168.1.20", "", 4001},
                 {"converter1;10", "", "converter1", 22},
                 {";", "0.0.0.0", "", 1700},
                 {"10.0.0.1;99999", "10.0.0.1", "", 65535}};
    for (const Case& c : cases) {
        std::string v = c.Val;
        TIPtoRSClient* ip = list.AddMvTcpItm(v);
        ASSERT_NE(ip, nullptr);
        EXPECT_EQ(ip->AddressField(), c.Address) << c.Val;
        EXPECT_EQ(ip->Host(), c.Host) << c.Val;
        EXPECT_EQ(ip->Port(), c.Port) << c.Val;
    }
    EXPECT_EQ(list.Count(), 5);
    // Indexes start at 0, so 5 is one past the end of five links: it is reported and nothing is
    // freed.
    list.AtFree(5);
    EXPECT_EQ(infos.back(), "ERROR_Range Idx=5 Cnt=5");
    list.AtFree(0);
    EXPECT_EQ(infos.back().rfind("RS-Free=Mvi12 [ERROR/", 0), 0u) << infos.back();
    // Index 0 again: the remaining links moved down, so this frees the first network link.
    list.AtFree(0);
    EXPECT_EQ(infos.back().rfind("IP-Free=IP [ERROR/", 0), 0u) << infos.back();
    EXPECT_EQ(list.Count(), 3);
}
