/*
 * Runs a serial link that may sit behind a dial-up modem: it keeps the dial list, exchanges AT
 * commands and tracks dialling, answering and hang-up. Received bytes reach DoReceive, which
 * passes them to TRS232Main on a live connection and otherwise builds modem lines for
 * DoModemResponse. Those lines, carrier events and the one-second DoModemTimer move two shared
 * states: FConnectStatus for the connection and FModulStatus for the dialling phase. Commands go
 * through FModemQueue one at a time, each ended by an answer line or a time-out. FWahlItem points
 * at the current dial entry, and the timer's dialling and idle checks need it set.
 */
#include "RS232Modem.h"

#include "MvDateTime.h"
#include "MvDisplayText.h"
#include "MvFormatSettings.h"
#include "MvSettingStr.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cctype>

namespace mv {

namespace rs232modem_detail {

std::string ModemLower(std::string_view s)
{
    std::string o(s);
    for (char& c : o)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return o;
}

// An empty text matches nothing; otherwise an unset message setting would match every modem line
// in DoModemResponse.
bool ModemStarts(std::string_view line, std::string_view text)
{
    return !text.empty() && line.substr(0, text.size()) == text;
}

// Cuts the part before the first ';' off val and returns it trimmed, so repeated calls walk
// through the fields. Once no ';' is left, val becomes empty and further calls return empty
// strings, which is how missing trailing fields get their defaults.
std::string ModemField(std::string& val)
{
    const size_t semi = val.find(';');
    std::string f = Trim(std::string_view(val).substr(0, semi));
    val = semi == std::string::npos ? std::string() : val.substr(semi + 1);
    return f;
}

const std::string CModemSoh(1, '\x01');
const std::string CModemSub(1, CKRingSub);
constexpr char CModemEot = 0x04;

} // namespace rs232modem_detail

using namespace rs232modem_detail;

// Keeps digits and commas, plus '*' and '#' for a prefix, so that nothing else from a setting or a
// client can end up in an AT command. "0,(89) 12-3" becomes "0,89123".
std::string KRingDialDigits(std::string_view S, bool Prefix)
{
    std::string out;
    for (char c : S)
        if ((c >= '0' && c <= '9') || c == ',' || (Prefix && (c == '*' || c == '#')))
            out += c;
    return out;
}

// --- dial list ---

TDailItm& TDailList::AddItem(const std::string& Line, TDateTime Now, int RandomMin)
{
    auto it = std::make_unique<TDailItm>();
    // The line has the form name=number;prefix;step;command;program. Without '=' the whole line
    // becomes the name and the other fields keep their initial values.
    const size_t eq = Line.find('=');
    it->FName = Line.substr(0, eq);
    if (eq != std::string::npos) {
        std::string rest = Line.substr(eq + 1);
        it->TelNum = ModemField(rest);
        it->FPreDial = ModemField(rest);
        const std::string step = ModemField(rest);
        const long n = std::strtol(step.c_str(), nullptr, 10);
        // Minutes between automatic calls. 0 turns them off; anything else is forced into 30 to
        // 10080, so 5 becomes 30 and 20000 becomes 10080. Text that is no number parses as 0.
        it->TimStep = n == 0 ? 0 : std::clamp<int64_t>(n, 30, 10080);
        it->MviCmd = ModemField(rest);
        it->StartProg = ModemField(rest);
    }
    // Puts the last dial one step back, plus 1 and RandomMin minutes. With a step of 60 and
    // RandomMin 3 it lies 56 minutes before Now, and the log line below shows -56.
    it->LastDial = UnixMSecToDateTime(DateTimeToUnixMSec(Now) + (1 + RandomMin - it->TimStep) * 60000);
    it->LastSuccess = 0;
    it->DialCnt = 0;
    // The reference outlives the move: the item stays at its heap address when the pointer goes
    // into FItems.
    TDailItm& ref = *it;
    FItems.push_back(std::move(it));
    if (OnDialInfo)
        OnDialInfo(this, TKRingLogMsg{"DIAL-ITEM",
                                      fmt::sprintf("DIAL-ITEM: %s=%s PRE:%s TS:%d Min. PUT:\"%s\" PROG:\"%s\" ->%d min",
                                                   ref.FName, ref.TelNum, ref.FPreDial, ref.TimStep, ref.MviCmd,
                                                   ref.StartProg,
                                                   (DateTimeToUnixMSec(ref.LastDial) - DateTimeToUnixMSec(Now)) / 60000),
                                      errStat});
    return ref;
}

TDailItm* TDailList::FindByItm(std::string_view Name)
{
    const std::string n = ModemLower(Name);
    for (auto& i : FItems)
        if (ModemLower(i->FName) == n)
            return i.get();
    return nullptr;
}

// Returns the first entry in list order whose step has run out, or null. Whole minutes must exceed
// the step, so a step of 30 is due from minute 31. An entry with LastSuccess 0 counts as long
// overdue, and step 0 is skipped.
TDailItm* TDailList::CheckAction(TDateTime Now)
{
    for (auto& i : FItems)
        if (i->TimStep != 0 && (DateTimeToUnixMSec(Now) - DateTimeToUnixMSec(i->LastSuccess)) / 60000 > i->TimStep)
            return i.get();
    return nullptr;
}

// --- the link ---

TRS232Modem::TRS232Modem(TKRingClock& Clock, std::unique_ptr<TKRingSerialPort> Port)
    : TRS232Main(Clock, std::move(Port))
{
    // Only the number a client sends is used; ClientDial looks up the entry and its prefix itself.
    OnSetDialItem = [this](const std::string&, const std::string&, const std::string& Dial) { ClientDial(Dial); };
    // Offline there is no connection to end, so a hang-up request just stops the dialling.
    OnDoHangup = [this](const std::string& Inf) {
        if (FConnectStatus == stOffLine)
            StopDialing(Inf);
        else
            DoHangup(Inf);
    };
    OnReceive = [this](const void*, uint32_t Count) { DataReceive(int(Count)); };
    // The text goes in as an argument, not as the format, so a '%' in an entry's name or command
    // cannot be taken for a conversion.
    FWahlList.OnDialInfo = [this](const void*, const TKRingLogMsg& m) { MLog(m.Err, "%s", m.Text); };
    FConnectTime = FNextReDial = FConnectTmOut = Clock.MonoMs();
}

TRS232Modem::~TRS232Modem() = default;

template <class... A>
void TRS232Modem::MLog(TErrInfo Err, std::string_view Frm, const A&... Args)
{
    // Formatting happens only for messages the engine's log level lets through. The raw format
    // goes along as the first argument, the finished text as the second.
    if (Engine().LogPasses(Err))
        Engine().MessageToLog(std::string(Frm), fmt::sprintf(std::string(Frm), Args...), Err);
}

std::string TRS232Modem::ClassID() const { return fmt::sprintf("Mvi%d", RSPort()); }
std::string TRS232Modem::Ident() const { return ClassID(); }

std::string TRS232Modem::Hint() const { return TRS232Main::Hint() + (FWahlList.Count() > 0 ? "/MODEM" : ""); }

std::string TRS232Modem::SetupStr() const
{
    const TKRingLineSettings& st = Settings();
    return fmt::sprintf("%s=%s;%d;%s;%s;%s;%s;%d;%d;%s;%s;%s;%d // %s", ClassID(), CBaudRate[st.BaudRate],
                        int(st.DataBits), CParity[st.Parity], CStopBits[st.StopBits], CHandshake[size_t(st.Handshake)],
                        FWahlList.Count() > 0 ? "TELLIST" : "", EngineC().SvrPort, 0, "",
                        EngineC().PutMvi, "", int(EngineC().TimeSyn().SynType), Comment);
}

int64_t TRS232Modem::GetConnectTime() { return FConnectStatus == stOffLine ? 0 : MonoSecsSince(FConnectTime); }

int64_t TRS232Modem::SecsSince(TDateTime T) { return (DateTimeToUnixMSec(Clock().Now()) - DateTimeToUnixMSec(T)) / 1000; }

int64_t TRS232Modem::MonoSecsSince(int64_t T) { return (Clock().MonoMs() - T) / 1000; }

int64_t TRS232Modem::AddSecs(int64_t T, int64_t S) { return T + S * 1000; }

// A plain serial line counts as connected as soon as it has a valid port. A modem link must also
// be online with no hang-up waiting for the carrier to drop.
bool TRS232Modem::Connected() const
{
    return ValidPort() != 0 && (!FPerModem || (FConnectStatus == stOnLine && !FHangUpWait));
}

void TRS232Modem::Notice(const std::string& Text) { MsgToAllClients(Text); }

void TRS232Modem::AssignTelephonList(const std::vector<std::string>& Lst, const std::map<std::string, TDateTime>& LastDial)
{
    const TDateTime now = Clock().Now();
    // The random 0 to 4 minutes spread the LastDial values of entries that share the same step.
    for (const std::string& l : Lst)
        FWahlList.AddItem(l, now, int(std::rand() % 5));
    FPerModem = FWahlList.Count() > 0;
    if (FPerModem) {
        // The entry for callers without one of their own. Its step of 0 keeps CheckAction from
        // picking it, and ClientDial and CheckProgStart treat its name specially. It is added
        // after FPerModem is set, so an empty list stays empty and the link stays a plain serial
        // line.
        FWahlList.AddItem(fmt::sprintf("%s=0;;0;%s;%s", "STRANGER", Engine().PutMvi, FStartProg), now, 0);
        for (int i = 0; i < FWahlList.Count(); ++i) {
            // Entries without a stored time get 0 and are therefore due at the first periodic
            // check, if they have a step.
            const auto it = LastDial.find(FWahlList.At(i).FName);
            FWahlList.At(i).LastSuccess = it == LastDial.end() ? 0 : it->second;
        }
    }
    MLog(errLog, "TelephonList: %d", FWahlList.Count());
}

// Builds the text for display and log only; DoDialing puts together the command that is really
// sent. A null entry gives an empty string.
std::string TRS232Modem::GetDialCommand(const TDailItm* Itm) const
{
    if (!Itm)
        return {};
    return fmt::sprintf("%s=AT%sD%s%s", Itm->FName, KRingDialDigits(Itm->FPreDial, true), CDialTypeChar[DialType],
                        KRingDialDigits(Itm->TelNum, false));
}

std::string TRS232Modem::GetTeleItem(int Num)
{
    if (FWahlList.Count() == 0)
        return {};
    // An index out of range is pulled to the first or last entry; the empty list has to be ruled
    // out before, as clamp needs a valid range.
    const TDailItm& it = FWahlList.At(std::clamp(Num, 0, FWahlList.Count() - 1));
    return it.FName + "=" + it.FPreDial + ";" + it.TelNum;
}

void TRS232Modem::SetTimeStep(int64_t Val) { FTimeStep = Val == 0 ? 0 : std::clamp<int64_t>(Val, 10, 10080); }

void TRS232Modem::SetStartProg(const std::string& Val)
{
    FStartProg = Val;
    // Sets the last start back so that the first timed start comes 1 to 5 minutes from now. It
    // uses FTimeStep, so the step must be set first: with a step of 60 and a random 2, the last
    // start lies 57 minutes back and 3 remain.
    FLastStart = UnixMSecToDateTime(DateTimeToUnixMSec(Clock().Now()) + (1 + std::rand() % 5 - FTimeStep) * 60000);
}

std::string TRS232Modem::TimeStatus() const
{
    return fmt::sprintf("STEP:%d PUT:\"%s\" PROG:\"%s\" TIMESYNC=%s", FTimeStep, EngineC().PutMvi, FStartProg,
                        EngineC().LastTimeSync());
}

void TRS232Modem::DialInfoToMain(const std::string& Itm, const std::string& Num, int DialNum)
{
    Notice(fmt::sprintf("%s%s=%s%s", CModemSoh, "DIALING", Num, CModemSub));
    MLog(errStat, "%s_%s Try:%d", Itm, Num, DialNum);
}

// Makes the named entry current and prepares a call without dialling yet: the state goes to
// moRedial and DoModemTimer dials once the 4 seconds are over. A non-blank Pre or Dial overwrites
// the entry's own values for later calls too. An unknown name leaves FWahlItem null and sends
// nothing.
void TRS232Modem::SetDialItem(const std::string& ID, const std::string& Pre, const std::string& Dial)
{
    std::string name = ID.substr(0, ID.find('='));
    name.erase(std::remove(name.begin(), name.end(), '&'), name.end());
    FWahlItem = FWahlList.FindByItm(name);
    if (!FWahlItem)
        return;
    MLog(errLog, "Wahl-Item: %s", FWahlItem->FName);
    if (!Trim(Pre).empty())
        FWahlItem->FPreDial = KRingDialDigits(Pre, true);
    if (!Trim(Dial).empty())
        FWahlItem->TelNum = KRingDialDigits(Dial, false);
    SendModemCmd(InitCmd + "\r", "DIALING", 2000);
    DialInfoToMain(GetDialCommand(FWahlItem), FLastNumb, FWahlItem->DialCnt);
    const TDateTime now = Clock().Now();
    const int64_t mono = Clock().MonoMs();
    FWahlItem->LastDial = now;
    // Zero lets CheckProgStart pass its two-second check when the call connects; DialCnt 0 gives
    // the entry its two tries again.
    FWahlItem->LastSuccess = 0;
    FWahlItem->DialCnt = 0;
    FModulStatus = moRedial;
    FNextReDial = AddSecs(mono, 4);
    SendModemCmd("AT\r", "InitRedial_1", 2000);
}

// Clients can only reach numbers already in the list. Both sides are reduced to their digits and
// commas before the comparison, so "12-34" finds "1234". The empty strings passed on leave the
// entry's number and prefix as they are.
bool TRS232Modem::ClientDial(const std::string& Dial)
{
    const std::string want = KRingDialDigits(Dial, false);
    for (int i = 0; i < FWahlList.Count(); ++i) {
        TDailItm& it = FWahlList.At(i);
        if (it.FName != "STRANGER" && !want.empty() && KRingDialDigits(it.TelNum, false) == want) {
            SetDialItem(it.FName, "", "");
            return true;
        }
    }
    MLog(errStat, "%s_Refused: %s", "DIAL", want);
    return false;
}

void TRS232Modem::StopDialing(const std::string& Inf)
{
    // Any character sent while a modem is dialling makes it give up the call, so a bare AT is
    // enough. It goes through the queue and waits there if the dial command still awaits its
    // answer.
    if (FModulStatus == moDial)
        SendModemCmd("AT\r", "STOPDIALING:" + Inf, 2000);
    FModulStatus = moIdle;
}

// --- AT commands, one at a time ---

void TRS232Modem::SendModemCmd(const std::string& Cmd, const std::string& Info, int TOut)
{
    // The command at the front stays in the queue while its answer is awaited, and ModemLineDone
    // removes it. Writing at once while another is outstanding would mix up the answers.
    FModemQueue.push_back(TModemCmd{Cmd, Info, TOut});
    if (!FWaitForEcho)
        WriteModemCmd();
}

void TRS232Modem::WriteModemCmd()
{
    // Without a port no answer can come, so the whole queue is dropped instead of being sent late
    // to a reopened port.
    if (FModemQueue.empty() || ValidPort() == 0) {
        FModemQueue.clear();
        FWaitForEcho = false;
        return;
    }
    const TModemCmd& c = FModemQueue.front();
    // Leftover text from before the command must not be read as the start of its answer.
    FModemLn.clear();
    FModemLnCut = false;
    FCommandOK = false;
    WriteData(c.Cmd.data(), uint32_t(c.Cmd.size()));
    MLog(errLog, "%s_%s: %s", "SendModemMsg", c.Info, c.Cmd);
    Engine().AddTerminal(fmt::sprintf("%s_%s: %s", "SendModemMsg", c.Info, c.Cmd), false);
    FWaitForEcho = true;
    FEchoStart = Clock().MonoMs();
    FEchoDeadline = FEchoStart + c.TOut;
}

// An answer line (or the time-out) ends the command awaiting it; the next goes out.
void TRS232Modem::ModemLineDone()
{
    if (!FWaitForEcho)
        return;
    // The flag has to go before the next write, which sets it again for the new command.
    FWaitForEcho = false;
    if (!FModemQueue.empty())
        FModemQueue.pop_front();
    if (!FModemQueue.empty())
        WriteModemCmd();
}

// Chooses who reads the port. Offline on a modem link, or during a hang-up, the bytes are modem
// text and are collected here into lines; otherwise they are bus data for the base class.
void TRS232Modem::DoReceive(int Count)
{
    if (!((FConnectStatus == stOffLine && FPerModem) || FInHangUp)) {
        TRS232Main::DoReceive(Count);
        return;
    }
    char buf[1024];
    const long n = PortObj().Read(buf, size_t(std::min(Count, 1023)));
    for (long i = 0; i < n; ++i) {
        const char c = buf[i];
        // The cast keeps bytes from 128 up, which would be negative in a signed char. Control
        // characters other than CR, line feed among them, are dropped.
        if (static_cast<unsigned char>(c) >= 32) {
            if (FModemLn.size() < CKRingModemLineMax) {
                FModemLn += c;
            } else if (!FModemLnCut) {
                FModemLnCut = true;
                MLog(errStat, "%s_%s: %s", "ModemResponse", "TooLong", StrToHex(FModemLn.substr(0, 30)));
            }
        } else if (c == CKRingCr) {
            // Copied and cleared first, because handling the line can send a command, and
            // WriteModemCmd clears FModemLn itself.
            const std::string line = FModemLn;
            FModemLn.clear();
            FModemLnCut = false;
            DoModemResponse(line);
        }
    }
}

// Acts on one modem line by the first test that matches, so the order of the branches counts.
// Lines that fit no branch are only logged, at most one in two seconds.
void TRS232Modem::DoModemResponse(const std::string& Line)
{
    if (Line.empty())
        return;
    const bool ring = ModemStarts(Line, RingMsg);
    if (ring)
        NoteRing();
    // A call's rings are logged once, at its first.
    if (!ring || FRingLogged)
        MLog(errLog, "%s_0: %s [LEN=%d]", "ModemResponse", Line, int(Line.size()));
    const int64_t now = Clock().MonoMs();
    // Remembered before the branches run. A ring that comes while nothing is awaited may send
    // AnswerCmd right away; asking FWaitForEcho at the end would then take this same ring for its
    // answer and drop the command from the queue.
    const bool wasWaiting = FWaitForEcho;
    if (FInHangUp && wasWaiting && !FModemQueue.empty() && FModemQueue.front().Cmd == "+++") {
        HangUpAnswer(Line);
        ModemLineDone();
        return;
    }
    if (Line.find("<<") != std::string::npos) {
        DoHangup("StillConnected");
        SendModemCmd(InitCmd + "\r", "HangUp", 2000);
    } else if (ring) {
        AnswerRings();
    } else if ((FCommandOK = Line.find("OK") != std::string::npos)) {
        MLog(errLog, "COMMAND_%s", Line);
        // The answer to the hang-up (or init) command after "+++" ends the hang-up; until then
        // lines are modem text, not bus data.
        if (FInHangUp)
            HangUpDone();
    } else if (ModemStarts(Line, NoConnectMsg)) {
        // What a lost carrier means depends on the phase: while dialling it leads to another try
        // after WaitRedial seconds, while waiting for an answered call it is only logged, and when
        // idle it ends the connection. In moRedial the retry already planned stands.
        if (FModulStatus == moDial) {
            Notice(fmt::sprintf("%s%s-%s%s", CModemSoh, "TIMEOUT", "DIALING", CModemSub));
            if (OnModemTOut)
                OnModemTOut(ClassID(), "MODEM:" + Line);
            FModulStatus = moRedial;
            FNextReDial = AddSecs(now, WaitRedial);
            SendModemCmd("AT\r", "InitRedial_3:" + Line, 2000);
        } else if (FModulStatus == moWaitCon) {
            MLog(errLog, "%s_1 -> %s [LEN=%d]", "ModemResponse", Line, int(Line.size()));
        } else if (FModulStatus == moIdle) {
            DoAfterModemDisConn("DOModemMessage");
        }
        FConnectStatus = stOffLine;
    } else if (ModemStarts(Line, BusyMsg)) {
        if (FModulStatus == moDial) {
            Notice(fmt::sprintf("%sBUSY-%s%s", CModemSoh, "DIALING", CModemSub));
            if (OnBusy)
                OnBusy(ClassID(), "BUSY");
            FModulStatus = moRedial;
            FNextReDial = AddSecs(now, WaitRedial);
            SendModemCmd("AT\r", "InitRedial_4=" + Line, 2000);
        } else if (FModulStatus != moRedial) {
            FModulStatus = moIdle;
        }
        FConnectStatus = stOffLine;
        FRingNumb = 0;
        PortObj().SetDTR(true);
    } else if (ModemStarts(Line, ConnectMsg)) {
        size_t p = ConnectMsg.size();
        while (p < Line.size() && Line[p] == ' ')
            ++p;
        int rate = 0;
        // The bound is tested before each digit, so the largest possible result is 999999999,
        // which still fits an int. With ConnectMsg "CONNECT", the line "CONNECT 9600" gives 9600.
        while (p < Line.size() && Line[p] >= '0' && Line[p] <= '9' && rate < 100000000)
            rate = rate * 10 + (Line[p++] - '0');
        FConnectRate = rate;
        // A call slower than the port paces the answers; no rate in the line: the port's.
        SetCallBaud(uint32_t(rate));
        ARQOk = !ARQMsg.empty() && Line.find(ARQMsg) != std::string::npos;
        DoAfterModemConn("MODEMSTR_" + ConnectMsg);
    } else if (now - FDTLastModem > 2000) {
        ++FNumLastModem;
        FDTLastModem = now;
        MLog(errLog, "%s -> %s [LEN=%d CNT=%d]", "ModemResponse", Line, int(Line.size()), FNumLastModem);
        // At counts 9, 19, 29 and so on the port buffers are emptied, to get rid of a run of
        // unreadable input.
        if (FNumLastModem % 10 == 9) {
            MLog(errLog, "%s_Flush", "ModemResponse");
            PortObj().Purge();
        }
    }
    if (wasWaiting)
        ModemLineDone();
}

// Counts the rings of a call and answers once there are more than RingAnswer of them. With
// RingAnswer 2 the third ring sends AnswerCmd; 0 means calls are not answered.
void TRS232Modem::AnswerRings()
{
    if (RingAnswer == 0) {
        if (FRingLogged)
            MLog(errLog, "ANSWER_RINGS=%d", 0);
        return;
    }
    Engine().SetErrQCLCnt(0);
    if (FModulStatus == moWaitCon && Clock().MonoMs() > FConnectTmOut) {
        // The answered call never connected (the tick that ends the wait runs only for a
        // current entry): this ring starts a new one.
        FModulStatus = moIdle;
        FRingNumb = 0;
    }
    ++FRingNumb;
    // Answered already: the call's further rings (until it connects or the wait ends) get no
    // second ATA.
    if (FRingNumb > RingAnswer && FModulStatus != moWaitCon) {
        MLog(errLog, "ANSWER_RING=%d/%d: %s", RingAnswer, FRingNumb, AnswerCmd);
        FConnectTmOut = FNextReDial = AddSecs(Clock().MonoMs(), WaitConnect);
        FModulStatus = moWaitCon;
        SendModemCmd(AnswerCmd + "\r", "RING", 2000);
    }
}

// Rings come both as line events and as text, and both end up here. FRingLogged is true only for a
// ring after a pause longer than CKRingCallGapSec, which marks the start of a new call.
void TRS232Modem::NoteRing()
{
    const int64_t now = Clock().MonoMs();
    FRingLogged = now - FLastRing > int64_t(CKRingCallGapSec) * 1000;
    FLastRing = now;
}

void TRS232Modem::DoEvent(uint32_t EventMask)
{
    if (EventMask & CEvRING)
        NoteRing();
    if (EventMask & CEvCD) {
        const bool cd = GetCD() == SignalOn;
        MLog(errLog, cd ? "CD=ON / %s=%d" : "CD=OFF / %s=%d", "MODEM", FPerModem ? 1 : 0);
        // On a plain line DTR just follows the carrier. On a modem link a carrier change is a
        // connect or disconnect of its own, whether or not the modem also reports it as text.
        if (!FPerModem) {
            PortObj().SetDTR(cd);
        } else if (cd) {
            // Counts carrier rises. ConnSettled hangs up once the count is over 100; a disconnect
            // or an accepted ring sets it back to 0.
            Engine().SetErrQCLCnt(Engine().ErrQCLCnt() + 1);
            DoAfterModemConn("CD=ON");
        } else {
            DoAfterModemDisConn("CD=OFF");
        }
    }
    TRS232Main::DoEvent(EventMask);
}

// Sends the dial command and starts the wait for a connection. Prefix, D, dial type and number
// follow AT directly: prefix "*70", type T and number 12345 give "AT*70DT12345".
void TRS232Modem::DoDialing(const std::string& Pre, const std::string& Num)
{
    Engine().RestartTimeSyncCount();
    FLastNumb = KRingDialDigits(Num, false);
    FCurPreDial = KRingDialDigits(Pre, true);
    FModulStatus = moDial;
    const std::string dialCmd = fmt::sprintf("AT%sD%s%s", FCurPreDial, CDialTypeChar[DialType], FLastNumb);
    SendModemCmd(dialCmd + "\r", fmt::sprintf("DO_DIALING_%d=%s", FWahlItem ? FWahlItem->DialCnt : 0, dialCmd), 3000);
    Notice(fmt::sprintf("%s%s=%s%s", CModemSoh, "DIALING", FLastNumb, CModemSub));
    if (OnStartDialing)
        OnStartDialing(ClassID(), dialCmd);
    const int64_t now = Clock().MonoMs();
    FConnectTime = now;
    Engine().TouchActivity(now);
    // Both times are the same while dialling: FConnectTmOut ends the wait, and FNextReDial feeds
    // the countdown shown to clients.
    FConnectTmOut = FNextReDial = AddSecs(now, WaitConnect);
}

// First half of a connect: switches the states to online and throws away what belongs to the time
// before. ConnSettled does the rest after the pause. FInWait keeps connect and disconnect handling
// from running into each other through callbacks.
void TRS232Modem::DoAfterModemConn(const std::string& Info)
{
    if (FInWait)
        return;
    FInWait = true;
    const int64_t now = Clock().MonoMs();
    // The CONNECT text and the carrier event both report the same call; the second one within
    // about ten seconds is ignored so that the start-up does not run twice.
    if (FConnectStatus == stOnLine && MonoSecsSince(FConnectTime) <= 10) {
        FInWait = false;
        return;
    }
    MLog(errLog, "%s: %s", "After_MODEM_Connect", Info);
    FHangUpWait = false;
    FHangupTry = 0;
    FRingNumb = 0;
    FModulStatus = moIdle;
    FConnectStatus = stOnLine;
    FConnectTime = now;
    Engine().TouchActivity(now);
    PortObj().Purge();
    Engine().ClearCmdLst();
    // The modem settles for 100 ms before the link goes on (Poll or the tick go on then).
    FSettleInfo = Info;
    FSettleAt = now + 100;
    FSettling = true;
    Clock().WakeAfter(100);
    FInWait = false;
}

void TRS232Modem::Poll(int TimeoutMs)
{
    TRS232Main::Poll(TimeoutMs);
    if (FSettling && Clock().MonoMs() >= FSettleAt)
        ConnSettled();
}

// Second half of a connect, reached from Poll or DoModemTimer, whichever comes first; clearing
// FSettling keeps the other from repeating it. Each way out after FInWait is set has to clear it
// again, or later connects and disconnects would be ignored.
void TRS232Modem::ConnSettled()
{
    FSettling = false;
    // The call may have ended during the pause.
    if (FConnectStatus != stOnLine)
        return;
    FInWait = true;
    const std::string Info = FSettleInfo;
    if (Engine().ErrQCLCnt() > 100) {
        FInWait = false;
        DoHangup(Info);
        return;
    }
    if (OnDrawPanel)
        OnDrawPanel();
    Notice(std::string(CpSTX));
    if (OnErrMessage)
        OnErrMessage(this, TKRingLogMsg{"%s_%s", fmt::sprintf("%s_%s", ClassID(), "MODEM"), errStat});
    // With no entry current, as for an incoming call before any dialling, the STRANGER entry
    // stands in, so that the timer's idle checks apply to this connection too.
    if (!FWahlItem)
        FWahlItem = FWahlList.FindByItm("STRANGER");
    if (FWahlItem) {
        CheckProgStart("After_MODEM_Connect", FStartProg);
        Engine().ResetReceive();
        Engine().ClearAndWait("After_MODEM_Connect");
        // The receiver is reset and old commands are cleared before the probe is queued, since
        // clearing afterwards would remove it. PutMvi is added only when longer than two
        // characters.
        Engine().PushFront(std::string(CKRingProbe), Engine().MainHandle);
        if (Engine().PutMvi.size() > 2)
            Engine().CmdToLst(Engine().PutMvi, 0);
        Engine().SendNxtCmdToKRing();
    }
    FInWait = false;
}

// Brings everything back to offline and idle, however the connection ended, and sets up the modem
// again for the next call. FWahlItem stays as it is.
void TRS232Modem::DoAfterModemDisConn(const std::string& Info)
{
    if (FInWait)
        return;
    FInWait = true;
    MLog(errLog, "After_%s: %s", "DisConnect", Info);
    // Cleared early so that a later HangUpDone does not report the same end a second time.
    FHangUpEnds = false;
    FSettling = false;
    PortObj().Purge();
    Engine().ClearCmdLst();
    Engine().ResetReceive();
    FHangUpWait = false;
    FInHangUp = false;
    Engine().SetErrQCLCnt(0);
    FHangupTry = 0;
    FRingNumb = 0;
    FConnectStatus = stOffLine;
    FModulStatus = moIdle;
    SetCallBaud(0);
    // DoHangup dropped DTR; it has to be up again before the modem will take part in another call.
    PortObj().SetDTR(true);
    // The braces build a string of these two characters. With parentheses the first would be taken
    // as a repeat count.
    Notice(std::string{CModemEot, CKRingSub});
    if (OnErrMessage)
        OnErrMessage(this, TKRingLogMsg{"%s_%s", fmt::sprintf("%s_%s", ClassID(), "MODEM"), errStat});
    if (FWahlList.Count() > 0)
        SendModemCmd(InitCmd + "\r", "After_MODEM_DisConnect", 2000);
    if (OnDrawPanel)
        OnDrawPanel();
    FInWait = false;
}

// Starts a hang-up and returns at once; HangUpAnswer, HangUpDone and the timer carry it on. A
// second request during a running one is ignored, so callers may repeat it freely.
void TRS232Modem::DoHangup(const std::string& Inf)
{
    if (FInHangUp)
        return;
    FInHangUp = true;  // modem answers are read as modem text until it is done
    FSettling = false;
    FHangUpWait = true;
    FHangUpStart = Clock().MonoMs();
    FLastNumb.clear();
    Engine().ClearCmdLst();
    Engine().ResetReceive();
    // Tries run 1, 2, 3, 0 and then repeat, which gives time-outs of 1500, 2000, 2500 and 1000 ms.
    FHangupTry = (FHangupTry + 1) % 4;
    // "+++" wants a quiet line around it; its answer (or time-out) goes on in HangUpAnswer.
    SendModemCmd("+++", fmt::sprintf("%s=%s Info=%s Try=%d", "HangUp", "+++", Inf, FHangupTry), FHangupTry * 500 + 1000);
    PortObj().SetDTR(false);
}

// The modem's answer to "+++" (what came before its time-out, when none came).
void TRS232Modem::HangUpAnswer(const std::string& Ln)
{
    const bool ok = Ln.find("OK") != std::string::npos;
    // The hang-up is still pending only if the carrier is up and the modem did not say OK. In that
    // case FInHangUp stays set and DoModemTimer ends it after its time limit. Commands sent below
    // wait behind "+++", which the caller takes off the queue afterwards.
    FHangUpWait = GetCD() == SignalOn && !ok;
    MLog(errLog, "Modem_DisConn=%s [%dms] -> %s [%d]", FHangUpWait ? "False" : "True",
         Clock().MonoMs() - FHangUpStart, StrToHex(Ln.substr(0, 30)), int(Ln.size()));
    if (Ln.find("+++") != std::string::npos)
        SendModemCmd(InitCmd + "\r", "HangUp", 2000);  // echoed: the modem takes commands, set it up again
    else if (ok)
        SendModemCmd(HangUpCmd + "\r", "HangUp", 2000);
    else if (!FHangUpWait)
        FInHangUp = false;
    // A connection hung up ends when the modem dialogue is over, so clients hear of it also
    // without a carrier event.
    FHangUpEnds = FHangUpEnds || (FConnectStatus == stOnLine && !FHangUpWait);
    FConnectStatus = FHangUpWait ? stOnLine : stOffLine;
    if (!FInHangUp)
        HangUpDone();
}

// Common end of a hang-up. Clients are told only if a connection really ended, which HangUpAnswer
// noted in FHangUpEnds before it changed FConnectStatus.
void TRS232Modem::HangUpDone()
{
    FInHangUp = false;
    if (FHangUpEnds)
        DoAfterModemDisConn("HangUp");
}

// On a modem link the port stays open, as it is needed for the next call. Moving FConnectTime back
// makes the connection look too long: with MaxConnect 600 and 20 seconds online, the tick sees 621
// and hangs up.
void TRS232Modem::Close()
{
    if (FPerModem) {
        // A command given up: the modem tick hangs up at once.
        FConnectTime = AddSecs(FConnectTime, -int64_t(MaxConnect) - 1);
        return;
    }
    TRS232Main::Close();
}

void TRS232Modem::Reconnect()
{
    if (!FPerModem)
        TRS232Main::Reconnect();  // a dial-up link never reopens a closed port here
}

bool TRS232Modem::ChkRS232TimeOut()
{
    // Read before the base call, since a changed value afterwards is the only sign that the engine
    // took the automatic step itself.
    const TDateTime autoBefore = Engine().LastAuto();
    const bool res = TRS232Main::ChkRS232TimeOut();
    if (!FPerModem)
        return res;
    // One automatic step for both: a ready link's engine takes it; for a link that is not ready
    // (offline, dialling) the period is taken here.
    bool step = Engine().LastAuto() != autoBefore;
    if (!step && !res && !Connected() && Clock().MonoMs() > Engine().LastAuto()) {
        Engine().LogAutoMode(Engine().TakeAutoStep());  // the engine's own step logs it only for a ready link
        step = true;
    }
    if (step) {
        if (FConnectStatus == stOffLine && FModulStatus == moIdle)
            PeriodDialCheck(Clock().Now());
        else
            TimedStep();
    }
    return res;
}

// Periodic step while offline and idle: starts a call for an entry that is due, else hangs up a
// carrier left without a connection, else logs when the next calls are planned.
void TRS232Modem::PeriodDialCheck(TDateTime Now)
{
    // Null when nothing is due, which also switches off the dialling part of DoModemTimer.
    FWahlItem = FWahlList.CheckAction(Now);
    if (FWahlItem) {
        SendModemCmd(InitCmd + "\r", "START", 2000);
        DialInfoToMain(GetDialCommand(FWahlItem), FLastNumb, FWahlItem->DialCnt);
        FWahlItem->LastDial = Now;
        // With 0 the entry stays due until a connection or the second failed try stamps the time;
        // the moRedial state keeps it from being picked again meanwhile.
        FWahlItem->LastSuccess = 0;
        FWahlItem->DialCnt = 0;
        FModulStatus = moRedial;
        FNextReDial = AddSecs(Clock().MonoMs(), 4);
        MLog(errLog, "InitRedial_0=%s", DateTimeToStr(UnixMSecToDateTime(DateTimeToUnixMSec(Now) + 4000), UserFormatSettings()));
        return;
    }
    const bool cd = GetCD() == SignalOn;
    const int64_t la = MonoSecsSince(Engine().Data().DTLastAct);
    MLog(errLog, "Modul=%d Connect=%d CD=%s [%d%s]", int(FModulStatus), int(FConnectStatus), cd ? "True" : "False", la,
         "sec");
    if (cd && la > 100) {
        DoHangup("StillConnected");  // the carrier stayed up without a connection
        return;
    }
    for (int i = 0; i < FWahlList.Count(); ++i) {
        const TDailItm& it = FWahlList.At(i);
        if (it.TimStep != 0)
            MLog(errMemo, "NextDial: %s [%s]", it.FName,
                 DateTimeToStr(UnixMSecToDateTime(DateTimeToUnixMSec(it.LastSuccess) + it.TimStep * 60000),
                               UserFormatSettings()));
    }
}

// Online or busy dialling: the program by time step, else the periodic command.
void TRS232Modem::TimedStep()
{
    // Whole minutes, so with a step of 60 the start comes at 60 full minutes, not at 59:59.
    // CheckProgStart then sets FLastStart anew.
    const int64_t mins = SecsSince(FLastStart) / 60;
    if (FTimeStep > 0 && !FStartProg.empty() && mins >= FTimeStep) {
        CheckProgStart(fmt::sprintf("AFTER_TIMER: COM%d %d Min.", RSPort(), mins), FStartProg);
    } else if (Engine().PutMvi.size() > 2) {
        Engine().CmdToLst(Engine().PutMvi, 0);
        MLog(errLog, "PutMvi: %s", Engine().PutMvi);
    }
}

// --- program start ---

namespace rs232modem_detail {

// Whether a process runs the executable at exactly `path`.
bool ModemProgRunning(const std::string& path)
{
    // Passing the error code keeps the iterator's constructor from throwing; if /proc cannot be
    // opened, the loop does not run and the result is false.
    std::error_code ec;
    for (const auto& d : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = d.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit))
            continue;
        char buf[4096];
        // readlink adds no terminating zero, so the length it returns builds the string. Processes
        // whose link cannot be read give -1 and are passed over.
        const ssize_t n = readlink((d.path() / "exe").c_str(), buf, sizeof buf - 1);
        if (n > 0 && std::string(buf, size_t(n)) == path)
            return true;
    }
    return false;
}

} // namespace rs232modem_detail

// Starts the entry's own program, or Global if it has none, and returns a report, which is empty
// when there was nothing to do. It also stamps LastSuccess, so a call counts as made even without
// a program.
std::string TRS232Modem::CheckProgStart(const std::string& Info, const std::string& Global)
{
    const TDateTime dt = Clock().Now();
    std::string prg = Global;
    bool ok = true;
    if (FWahlItem) {
        if (!Trim(FWahlItem->StartProg).empty())
            prg = FWahlItem->StartProg;
        // Checked before the stamp is renewed: a second call within about two seconds starts
        // nothing.
        ok = SecsSince(FWahlItem->LastSuccess) > 2;
        FWahlItem->LastSuccess = dt;
    }
    if (!ok || prg.empty())
        return {};
    MLog(errStat, "CheckRun: %s [%s]", prg, Info);
    FLastStart = dt;
    std::string report;
    // The program must be a bare name inside an absolute ProgDir. A name with '/' or one of the
    // dot names could lead out of that directory and is refused.
    const std::filesystem::path dir(ProgDir);
    if (FWahlItem && FWahlItem->FName == "STRANGER") {
        report = "Not configured: " + prg;  // an unlisted caller starts nothing
    } else if (!dir.is_absolute() || prg.find('/') != std::string::npos || prg == "." || prg == "..") {
        report = "Refused: " + prg;
    } else {
        const std::string full = (dir / prg).lexically_normal().string();
        if (ModemProgRunning(full)) {
            report = "Already running: " + prg;
        } else {
            pid_t pid = 0;
            std::vector<char*> argv{const_cast<char*>(full.c_str()), nullptr};
            // posix_spawn returns the error number itself and does not report through errno. The
            // program gets only its path as argument. The pid of a started one is kept so that
            // DoModemTimer can collect its exit status.
            const int rc = posix_spawn(&pid, full.c_str(), nullptr, nullptr, argv.data(), environ);
            if (rc == 0)
                FStarted.push_back(pid);
            report = fmt::sprintf("Start: %s -> %s", full, rc == 0 ? "" : std::strerror(rc));
        }
    }
    if (OnDialInfo)
        OnDialInfo(ClassID(), report);
    MLog(errStat, "%s", report);
    return report;
}

// --- the one-second tick ---

void TRS232Modem::DoModemTimer()
{
    const int64_t now = Clock().MonoMs();
    const TDateTime wall = Clock().Now();
    if (FSettling && now >= FSettleAt)
        ConnSettled();
    // waitpid gives 0 while the program still runs. Otherwise it has ended or is no longer ours,
    // and the entry goes; the index stays put then, because the next pid moves into its place.
    // Without this, ended programs would remain as zombies.
    for (size_t i = 0; i < FStarted.size();)
        if (waitpid(FStarted[i], nullptr, WNOHANG) != 0)
            FStarted.erase(FStarted.begin() + long(i));
        else
            ++i;
    if (FWaitForEcho && now > FEchoDeadline) {
        // Copied because ModemLineDone removes the command from the queue.
        const std::string cmd = FModemQueue.empty() ? std::string() : FModemQueue.front().Cmd;
        MLog(errLog, "%s -> %s  [%d%s]", "ERR_NoModemResponse", cmd,
             now - FEchoStart, "ms");
        // Silence after "+++" is handled like an answer, with whatever part of a line has arrived.
        // This must come before ModemLineDone, so that the follow-up command is already queued
        // when the next one goes out.
        if (FInHangUp && cmd == "+++") {
            HangUpAnswer(FModemLn);
            FModemLn.clear();
            FModemLnCut = false;
        }
        ModemLineDone();
        if (GetCD() == SignalOn && !FInHangUp)
            DoHangup("ERR_NoModemResponse");
    }
    if (FInHangUp && MonoSecsSince(FHangUpStart) > 3)
        HangUpDone();  // the modem never confirmed: the carrier decides
    // Everything below reads the current entry.
    if (!FWahlItem)
        return;
    if (FConnectStatus == stOnLine) {
        if (GetCD() != SignalOn) {
            DoAfterModemDisConn("DOTIMER_CD=OFF");
            return;
        }
        const int64_t idle = MonoSecsSince(Engine().Data().DTLastAct), cmd = MonoSecsSince(Engine().Data().DTLastCmd),
                      con = MonoSecsSince(FConnectTime);
        const int cli = SvrSock().ClientCount();
        if (OnConnectTime)
            OnConnectTime(ClassID(), FLastNumb, uint32_t(con), uint32_t(cmd), uint32_t(MaxIdle));
        // Without clients the limit is 30 seconds, and both times must exceed it: idle 40 with cmd
        // 10 keeps the connection, idle 40 with cmd 35 ends it.
        if (con > MaxConnect || idle > MaxIdle || (cli == 0 && std::min(idle, cmd) > 30))
            DoHangup(fmt::sprintf("AUTO_%s: Idle=%d Cmd=%d Con:%d Cli:%d", "HangUp", idle, cmd, con, cli));
        return;
    }
    switch (FModulStatus) {
    case moWaitCon:
        if (now > FConnectTmOut) {
            SendModemCmd("AT\r", "WaitConnect", 2000);
            FModulStatus = moIdle;
            FRingNumb = 0;  // the call was not made: the next one counts its own rings
        }
        break;
    case moDial:
        if (now > FConnectTmOut) {
            Notice(fmt::sprintf("%s%s-%s%s", CModemSoh, "TIMEOUT", "DIALING", CModemSub));
            if (OnModemTOut)
                OnModemTOut(ClassID(), "TIMEOUT");
            // Another try needs one left over and a client still there to wait for it. Otherwise
            // dialling stops with LastSuccess still 0, so an entry with a step is due again at the
            // next periodic check.
            if (FWahlItem->DialCnt < 2 && SvrSock().ClientCount() > 0) {
                FModulStatus = moRedial;
                FNextReDial = AddSecs(now, WaitRedial);
            } else {
                FModulStatus = moIdle;
                FLastNumb.clear();
            }
            SendModemCmd("AT\r", "InitRedial_2", 2000);
        } else {
            // Seconds left until FNextReDial. Clients get a notice only on even values, which
            // halves the messages.
            const int64_t sec = -MonoSecsSince(FNextReDial);
            if (sec % 2 == 0)
                Notice(fmt::sprintf("%s%s=%d%s%s", CModemSoh, "DIALING", sec, "sec", CModemSub));
            if (OnDialTime)
                OnDialTime(ClassID(), "Dial: " + FLastNumb, uint32_t(FWahlItem->DialCnt), uint32_t(sec));
        }
        break;
    case moRedial:
        if (now > FNextReDial) {
            // DialCnt is raised before each call, so the entry is dialled at 0 and 1, and the
            // third time round gives up.
            if (FWahlItem->DialCnt >= 2) {
                FLastNumb.clear();
                // The failed call is stamped as if it had succeeded, so the entry waits a full
                // step before its next turn and does not block the ones behind it in CheckAction.
                if (SecsSince(FWahlItem->LastSuccess) > 2) {
                    DialInfoToMain(GetDialCommand(FWahlItem), "", FWahlItem->DialCnt);
                    FWahlItem->LastSuccess = wall;
                }
                DoAfterModemDisConn("DOMODEMTIMER");
            } else {
                ++FWahlItem->DialCnt;
                // A blank prefix falls back to the general PreDial, a blank number to the one
                // dialled last.
                DoDialing(Trim(FWahlItem->FPreDial).empty() ? PreDial : FWahlItem->FPreDial,
                          Trim(FWahlItem->TelNum).empty() ? FLastNumb : FWahlItem->TelNum);
                DialInfoToMain(GetDialCommand(FWahlItem), FLastNumb, FWahlItem->DialCnt);
            }
        } else {
            const int64_t sec = -MonoSecsSince(FNextReDial);
            if (sec % 2 == 0)
                Notice(fmt::sprintf("%s%s=%d%s%s", CModemSoh, "DIALING", sec, "sec", CModemSub));
            if (OnWaitTime)
                OnWaitTime(ClassID(), "Wait", uint32_t(FWahlItem->DialCnt), uint32_t(sec));
        }
        break;
    case moIdle:
        break;
    }
}

} // namespace mv
