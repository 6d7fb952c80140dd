// The parameter group boxes without widgets: the texts they send through the host's request
// event, their answers, references, INI values and the checks of what goes into device programs.
#include "MviGrpBoxes.h"

#include "MvColorsFonts.h"
#include "MvFormatSettings.h"
#include "MvGlobalInfo.h"
#include "MvIniFile.h"

#include <gtest/gtest.h>

using namespace mv;

namespace {

// Collects the requests (station and text) and the notes of one box.
struct GrpBoxHost {
    struct TReq {
        TStatKenn Stat;
        std::string Text;
    };
    std::vector<TReq> Requests;
    std::vector<std::string> Notes;
    std::vector<TColor> NoteColours;

    // The events keep a pointer to this host, so it must stay where it is while the box can still
    // call them. The handle appears in front of the commands the tests expect.
    void Hook(TMvGrpBoxModel& b, uint64_t handle = 4711)
    {
        b.Handle = handle;
        b.OnReqData = [this](TSender, TStatKenn s, const std::string& t, uint64_t) { Requests.push_back({s, t}); };
        b.OnError = [this](TSender, const std::string&, const std::string& e, const std::vector<std::string>& a, TColor c) {
            std::string t = e;
            // Puts the first argument in place of the first "%s". Further arguments, and arguments
            // to a text without a placeholder, are dropped.
            if (!a.empty() && t.find("%s") != std::string::npos) t.replace(t.find("%s"), 2, a[0]);
            Notes.push_back(t);
            // Filled in step with Notes, so equal indexes belong to the same note.
            NoteColours.push_back(c);
        };
    }
};

TCMDRec GrpBoxCmd(std::string rc, std::string wc)
{
    TCMDRec c;
    c.CapHin.Cap = "Box";
    c.CapHin.Hin = "Hinweis";
    c.Ident = "KEY";
    c.RC = std::move(rc);
    c.WC = std::move(wc);
    return c;
}

} // namespace

TEST(ParaGrpBox, FrameHintPrintLineAndOffline)
{
    TMvGrpKRingModel off;
    // Offline is read when the values are set, so it has to come before them.
    off.Offline = true;
    TMviGrpKRingStyle st;
    st.ID = 17;
    st.Cmd = GrpBoxCmd("R", "W ");
    off.SetGrpKRingValues(st);
    EXPECT_FALSE(off.ButtonsEnabled());
    off.Offline = false;  // later changes do not enable them
    EXPECT_FALSE(off.ButtonsEnabled());
    // The box answers to its own ID with its caption, and to a foreign one with an empty text.
    EXPECT_EQ(off.GetValueByID(17), "Box");
    EXPECT_EQ(off.GetValueByID(18), "");
    EXPECT_EQ(off.GetPrintStr(), "TMvGrpKRing          = Box");
    EXPECT_EQ(off.Hint, "Hinweis");
    // In develop mode the class name and the ID take the place of the hint.
    off.SetDevelop(true);
    EXPECT_EQ(off.Hint, "TMvGrpKRing;17");
    // An answer under a foreign handle is refused and does not mark the box as read from the
    // station.
    EXPECT_FALSE(off.SetValueByHdl("4W/125K", off.Handle + 1));
    EXPECT_FALSE(off.FromStat);
    off.ButClick();  // no sender: nothing goes out, nothing is raised
}

TEST(ParaGrpBox, ClockSetsFromPickersAndFromThePc)
{
    GrpBoxHost h;
    TMvGrpDTPickModel b;
    h.Hook(b);
    TMviPickerStyle st;
    // These commands are not used: the clock box sends its own date~ texts whatever the style
    // says.
    st.Cmd = GrpBoxCmd("ignored", "ignored=%s");
    b.SetGrpPickerValues(st);
    b.Date = EncodeDate(2023, 12, 24);
    b.Time = EncodeTime(18, 30, 0, 0);
    b.ButSetClick();
    ASSERT_EQ(h.Requests.size(), 1u);
    // One line both sets the clock and reads it back.
    EXPECT_EQ(h.Requests[0].Text, "4711;0;date~//=24.12.23 18:30:00,date~//");
    ASSERT_EQ(h.Notes.size(), 1u);
    // The expected note is formatted with the same user settings, so the check holds under other
    // regional formats too.
    EXPECT_EQ(h.Notes[0], "DATE TO: " + FormatDateTime("c", b.From, UserFormatSettings()));
    EXPECT_EQ(h.NoteColours[0], clBtnText);

    // Replaces the PC's clock with a fixed time. The text goes out one second ahead: 08:05:08 is
    // sent as 08:05:09.
    b.PcNow = [] { return EncodeDateTime(2024, 5, 1, 8, 5, 8, 0); };
    b.ButPCClick();
    EXPECT_EQ(h.Requests.back().Text, "4711;0;date~//=01.05.24 08:05:09,date~//");
    b.ButGetClick();
    EXPECT_EQ(h.Requests.back().Text, "4711;0;date~//");

    EXPECT_TRUE(b.SetValueByHdl("03.02.24 10:11:12", 4711));
    EXPECT_EQ(FormatDateTime("dd.mm.yy hh:nn:ss", b.Date + b.Time, UserFormatSettings()), "03.02.24 10:11:12");
    // A bad answer is reported; the pickers keep their values.
    EXPECT_TRUE(b.SetValueByHdl("31.02.24 10:11:12", 4711));
    EXPECT_EQ(FormatDateTime("dd.mm.yy", b.Date, UserFormatSettings()), "03.02.24");
    EXPECT_EQ(h.NoteColours.back(), FGlobal.GetColorRed());
}

TEST(ParaGrpBox, DaylightSavingReadsAndWritesTheChangeover)
{
    GrpBoxHost h;
    TMvSoWiSetupModel b;
    h.Hook(b);
    TMviPickerStyle st;
    st.Cmd = GrpBoxCmd("x", "y");
    b.SetGrpPickerValues(st);
    b.Date = EncodeDate(2024, 3, 25);
    b.Time = EncodeTime(2, 0, 0, 0);
    // Choice 0 is sent as 1, followed by the year of the date picker.
    b.RadioChange(0);
    EXPECT_EQ(h.Requests.back().Text, "4711;0;mviDSTT# 1 2024");
    b.ButSetAllClick();
    // Year 0 makes the rule hold for every year. The value is weekday 7, day 25, month 03, hour 02
    // and minute 00 in one row of digits.
    EXPECT_EQ(h.Requests.back().Text, "4711;0;mviDSTT 1 0=725030200");
    b.ButSetClick();
    EXPECT_EQ(h.Requests.back().Text, "4711;0;mviDSTT 1 2024=725030200");
    EXPECT_EQ(b.WeekdayItems().size(), 8u);
    // Entry 0 means an exact date, and the seven weekdays follow, so the index is also the digit
    // sent.
    EXPECT_EQ(b.WeekdayItems()[0], "Exaktes Datum");

    // The cases run on the same box, so order matters. After 31 October 03:30 the short answer "9"
    // leads back to 25 March 02:00: missing fields come from a default and not from the answer
    // before. 9 is outside the eight entries and gives -1.
    struct Case {
        std::string answer;
        int32_t weekday;
        int month, day, hour, minute;
    } const cases[] = {{"7", 7, 3, 25, 2, 0}, {"031100330", 0, 10, 31, 3, 30}, {"9", -1, 3, 25, 2, 0}};
    for (const Case& c : cases) {
        EXPECT_TRUE(b.SetValueByHdl(c.answer, b.Handle));
        EXPECT_EQ(b.Weekday, c.weekday) << c.answer;
        int y = 0, m = 0, d = 0, hh = 0, nn = 0, ss = 0, ms = 0;
        DecodeDate(b.Date, y, m, d);
        DecodeTime(b.Time, hh, nn, ss, ms);
        EXPECT_EQ(std::vector<int>({y, m, d, hh, nn}), std::vector<int>({2024, c.month, c.day, c.hour, c.minute}))
            << c.answer;
    }
    const size_t notes = h.Notes.size();
    EXPECT_TRUE(b.SetValueByHdl("131022500", b.Handle));  // 31 February: reported, not thrown
    EXPECT_EQ(h.Notes.size(), notes + 1);
}

TEST(ParaGrpBox, ComPortSelectsByPrefixAndAsksForTheLocalPort)
{
    GrpBoxHost h;
    TMvGrpComPortModel b;
    h.Hook(b);
    TMviComPortStyle st;
    st.Sect = "COM";
    st.Cmd = GrpBoxCmd("port?", "port=");
    // Four list positions that are also the reference: port 2 is QCL+HP, baud 5 is 115200, parity
    // 1 is PE, handshake 0 is XON(XOFF). Hence nothing counts as changed yet.
    st.Val = "2;5;1;0";
    b.SetGrpComPortValues(st);
    EXPECT_EQ(b.PortText(), "QCL+HP/115200/PE/XON(XOFF)");
    for (size_t k = 0; k < 4; ++k) EXPECT_FALSE(b.Changed(k));

    // Each part selects an entry by its beginning, without regard to case. The "1" takes 19200 and
    // not 115200, since that entry comes earlier in the list.
    EXPECT_TRUE(b.SetValueByHdl("QCL/1/pe/rts", b.Handle));
    EXPECT_EQ(b.PortText(), "QCL/19200/PE/RTS(CTS)");
    EXPECT_TRUE(b.SetValueByHdl("DCF77/115200", b.Handle));
    // Parts missing from the answer leave their lists without a selection, which is -1. Choosing
    // an entry there then counts as a change.
    EXPECT_EQ(b.Index, (std::array<int32_t, 4>{3, 5, -1, -1}));
    b.Index[2] = 0;
    EXPECT_TRUE(b.Changed(2));

    b.SetVals("");
    EXPECT_EQ(b.PortText(), "OFF/9600/P-/XON(XOFF)");
    b.SetVals("0;2;2;1");
    TMvIniFile ini;
    b.WriteToIni(ini);
    EXPECT_EQ(ini.ReadString("COM", "KEY", ""), "0;2;2;1");

    b.ButClick();
    ASSERT_EQ(h.Requests.size(), 1u);
    // The write command comes first and the read command after it, both in a single request.
    EXPECT_EQ(h.Requests[0].Text, "4711;0;port=OFF/38400/PO/RTS(CTS)\r\n4711;0;port?");
    EXPECT_EQ(h.Notes.back(), "COM-PORT: port=OFF/38400/PO/RTS(CTS)");

    b.LocalPort = true;
    std::string asked;
    b.OnConfirm = [&](const std::string& q) {
        asked = q;
        return false;
    };
    // The question was answered with no, so the count of requests stays at 1.
    b.ButClick();
    EXPECT_EQ(h.Requests.size(), 1u);
    EXPECT_EQ(asked, "Änderung lokaler COM-Port-Parameter!\r\n\r\n\r\nSind Sie sicher?");
}

TEST(ParaGrpBox, CallBackInstallsItsProgramsAndReadsThemBack)
{
    GrpBoxHost h;
    TMvCallbackModel b;
    h.Hook(b);
    TMviComPortStyle st;
    st.Sect = "MODEM";
    st.Cmd = GrpBoxCmd("", "");
    b.SetGrpComPortValues(st);
    b.SetAllStats("A1:;B2:");
    b.ButPrgClick();
    ASSERT_EQ(h.Requests.size(), 9u);
    // The time of day goes out in seconds: b5=9000 is 02:30.
    EXPECT_EQ(h.Requests[0].Text, "4711;0;P20='@@ MStart,b1=1,tm,b2=.,b3=0,b4=1,b5=9000,tm,86400,/,int,b6=.'");
    EXPECT_EQ(h.Requests[3].Text, "4711;0;P23='@@ HW,mviver#-,15,&&,1,==");
    EXPECT_NE(h.Requests[6].Text.find(",86220,<,if,180,>,"), std::string::npos);
    // Without the reset option the handler H21 is written empty, which clears an older one.
    EXPECT_EQ(h.Requests[7].Text, "4711;0;H21=''");
    EXPECT_NE(h.Requests[8].Text.find(R"(,if,TX2"ATX3D0123..\r",b3,)"), std::string::npos);
    EXPECT_NE(h.Requests[8].Text.find("\r\n4711;0;MStart\r\n4711;0;B1=1\r\n4711;0;b!1,hlist*,plist*"), std::string::npos);
    EXPECT_EQ(h.Notes.back(), "MODEM: ATX3D0123..");

    // Emptied so that the indexes of the second installation start from 0 again.
    h.Requests.clear();
    b.Lock = true;
    b.Reset = true;
    // Position 0 is the local station, so 2 means the second code in the list, B2:, which then
    // stands before the TX command. Port index 0 is sent as TX1, index 1 as TX2.
    b.StatIdx = 2;
    b.PortIdx = 0;
    b.ButPrgClick();
    ASSERT_EQ(h.Requests.size(), 9u);
    EXPECT_EQ(h.Requests[7].Text,
              R"(4711;0;H21='@MODEM,tm,86400,mod,du,b8,<,if,setcom1=xon,pause 2,setcom1=rts,pause 2,TX1"ATS0=1\r",eif,b8=.')");
    EXPECT_NE(h.Requests[8].Text.find(R"(,if,B2:TX1"ATX3D0123..\r",)"), std::string::npos);
    // Lock is sent as B1=0; the first installation, without it, sent B1=1.
    EXPECT_NE(h.Requests[8].Text.find("B1=0"), std::string::npos);

    // What goes into the stored handler is checked: nothing but dial characters and a code.
    struct Bad {
        // Each case spoils either the number or the station code. Quotes, backslashes and line
        // ends would otherwise become part of the program text stored in the device.
        std::string number, station;
    } const bad[] = {{"ATD\"0\"", ""}, {"ATD0'1", ""}, {"ATD0\\r", ""}, {"AT\rD0", ""}, {"ATD01", "A1\"x"}, {"ATD01", "1A:"}};
    for (const Bad& c : bad) {
        h.Requests.clear();
        b.Number = c.number;
        b.SetAllStats(c.station);
        if (!c.station.empty()) b.StatIdx = 1;
        b.ButPrgClick();
        EXPECT_TRUE(h.Requests.empty()) << c.number << " " << c.station;
    }
    b.Number = "";
    b.ButPrgClick();
    EXPECT_TRUE(h.Requests.empty());
    b.Number = "ATD0";
    b.TimeText = "25:00";
    b.ButPrgClick();
    EXPECT_TRUE(h.Requests.empty());
    EXPECT_EQ(h.NoteColours.back(), FGlobal.GetColorRed());

    b.SetAllStats("A1:");
    const std::string answer =
        "H20='@MODEM,b1,if,P25,P24,b7,!=,P26,|,&,if,A1:TX1\"ATX3D555\\r\",b3,du,5,<,+,du,b3=.,90,*,tm,+,b2=.,eif,eif'\r\n"
        "P20='@@ MStart,b1=1,tm,b2=.,b3=0,b4=1,b5=27000,tm,86400,/,int,b6=.'\r\n"
        "H21='@MODEM,setcom2=xon'\r\nB1=0;";
    // The box is filled from the program texts: TX1 gives port index 0, the text after it the
    // number without its \r, b5=27000 the time 07:30, a filled H21 the reset option and B1=0 the
    // lock.
    EXPECT_TRUE(b.SetValueByHdl(answer, b.Handle));
    EXPECT_EQ(b.Number, "ATX3D555");
    EXPECT_EQ(b.PortIdx, 0);
    EXPECT_EQ(b.TimeText, "07:30");
    EXPECT_TRUE(b.Reset);
    EXPECT_TRUE(b.Lock);
    EXPECT_EQ(b.StatIdx, 0);
    EXPECT_FALSE(b.NumbChanged());  // the answer is the new reference

    TMvIniFile ini;
    b.WriteToIni(ini);
    // Station name, port index, time and number, in this order.
    EXPECT_EQ(ini.ReadString("MODEM", "KEY", ""), "Lokale Station;0;07:30;ATX3D555");
}

TEST(ParaGrpBox, BusPortTextsAndAnswers)
{
    GrpBoxHost h;
    TMvGrpKRingModel b;
    h.Hook(b);
    TMviGrpKRingStyle st;
    st.Sect = "KR";
    st.Cmd = GrpBoxCmd("kring?", "kring=");
    b.SetGrpKRingValues(st);
    // Termination 0 is written as "+" behind 2W only. With the mode 4W it does not appear in the
    // text.
    b.TermiIdx = 0;
    EXPECT_EQ(b.PortText(), "4W/125k");
    b.ModeIdx = 0;
    b.BaudIdx = 0;
    b.ButClick();
    EXPECT_EQ(h.Requests.back().Text, "4711;0;kring=2W+/62k5\r\n4711;0;kring?");
    EXPECT_EQ(h.Notes.back(), "K-RING: kring=2W+/62k5");

    // Case does not matter. A missing "+" gives termination 1, an unknown mode falls back to 1
    // (4W), and an unknown baud rate leaves -1.
    struct Case {
        std::string answer;
        int32_t mode, termi, baud;
    } const cases[] = {{"2w+/62k5", 0, 0, 0}, {"4W/125K", 1, 1, 1}, {"2W/125k", 0, 1, 1}, {"x/9k", 1, 1, -1}};
    for (const Case& c : cases) {
        EXPECT_TRUE(b.SetValueByHdl(c.answer, b.Handle));
        EXPECT_EQ(std::vector<int32_t>({b.ModeIdx, b.TermiIdx, b.BaudIdx}), std::vector<int32_t>({c.mode, c.termi, c.baud}))
            << c.answer;
    }
    // Without a baud rate nothing is sent.
    const size_t sent = h.Requests.size();
    b.ButClick();
    EXPECT_EQ(h.Requests.size(), sent);
    b.ModeIdx = 0;
    b.TermiIdx = 1;
    b.BaudIdx = 1;
    TMvIniFile ini;
    b.WriteToIni(ini);
    EXPECT_EQ(ini.ReadString("KR", "KEY", ""), "0;1;1");
}

TEST(ParaGrpBox, StationIdMovesTheBoxToItsNewAddress)
{
    GrpBoxHost h;
    TMvGrpMskButModel b;
    h.Hook(b);
    TMviMskButStyle st;
    st.Typ = trKenn;
    st.Sect = "ID";
    st.Cmd = GrpBoxCmd("kenn?", "kenn=");
    b.SetGrpMskButValues(st);
    b.StatKenn = 2;
    std::vector<TStatKenn> moved;
    b.OnChangeStat = [&](TSender, TStatKenn s) { moved.push_back(s); };
    b.Text = "B";
    b.ButClick();
    ASSERT_EQ(h.Requests.size(), 2u);
    // The new ID goes to the old address 2. The query after it goes to 11, because the station
    // answers there once it has taken the ID.
    EXPECT_EQ(h.Requests[0].Stat, 2);
    EXPECT_EQ(h.Requests[0].Text, "4711;0;kenn=B");
    EXPECT_EQ(h.Requests[1].Stat, 11);
    EXPECT_EQ(h.Requests[1].Text, "4711;0;kenn?");
    EXPECT_EQ(moved, std::vector<TStatKenn>{11});
    EXPECT_EQ(h.Notes.back(), "Sent: B");

    // A digit followed by a letter is no valid ID, so nothing is sent and the count stays at 2.
    b.Text = "1A";
    b.ButClick();
    EXPECT_EQ(h.Requests.size(), 2u);
    EXPECT_EQ(h.Notes.back(), "Invalid ID: 1A");
    EXPECT_EQ(h.NoteColours.back(), FGlobal.GetColorRed());

    TMvGrpMskButModel plain;
    GrpBoxHost h2;
    h2.Hook(plain);
    st.Typ = trDum;
    // The literal belongs to the input mask only: "12-34" is sent as 1234.
    st.Literal = '-';
    plain.SetGrpMskButValues(st);
    plain.StatKenn = 5;
    // Counts both events. With this type the box keeps its address 5, and neither event may fire.
    int trees = 0;
    plain.OnChangeTree = [&](TSender, const std::string&, TTreeType) { ++trees; };
    plain.OnChangeStat = [&](TSender, TStatKenn) { ++trees; };
    plain.Text = "12-34";
    plain.ButClick();
    EXPECT_EQ(h2.Requests[0].Text, "4711;0;kenn=1234");
    EXPECT_EQ(h2.Requests[1].Stat, 5);
    plain.SetValueByHdl(" 12-34 ", plain.Handle);
    EXPECT_EQ(trees, 0);
    // The answer differs from the text only in its outer blanks, which do not count as a change.
    EXPECT_FALSE(plain.Changed());
    // The first byte of a two-byte UTF-8 letter such as "ä". Backspace must pass, or the field
    // could not be corrected.
    EXPECT_FALSE(TMvGrpMskButModel::KeyAccepted('\xC3'));
    EXPECT_TRUE(TMvGrpMskButModel::KeyAccepted('\b'));
    EXPECT_TRUE(TMvGrpMskButModel::KeyAccepted('z'));
}
