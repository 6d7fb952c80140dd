// The serial link with a dial-up modem: a dial list of configured stations, the AT dialogue as a
// state machine (dial, redial, answer rings, carrier, hang-up) and a one-second modem tick.
// Without a dial list it is a direct serial link. Nothing waits: an AT command is written and
// the modem's answer line, read by Poll, moves the machine on; commands issued while one awaits
// its answer are sent in turn.
#pragma once

#include "RS232Main.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace mv {

MV_ENUM(TDialType, uint8_t, diPuls, diTone, diISDN);
MV_ENUM(TModulStatus, uint8_t, moIdle, moWaitCon, moDial, moRedial);
MV_ENUM(TConnectStatus, uint8_t, stOnLine, stOffLine);
inline constexpr std::array<std::string_view, 3> CDialTypeChar = {"P", "T", ""};
// The longest modem answer line kept (result codes and CONNECT lines are a few dozen
// characters); the rest of a longer line is dropped up to its CR.
inline constexpr size_t CKRingModemLineMax = 256;
// Rings less than this apart belong to one call, which is logged once (a line ringing without
// end, or a modem repeating RING, would fill the log).
inline constexpr int CKRingCallGapSec = 10;

// One station of the dial list.
struct TDailItm {
    std::string FName;
    std::string TelNum;
    std::string FPreDial;
    std::string MviCmd;
    std::string StartProg;
    TDateTime LastDial = 0;
    TDateTime LastSuccess = 0;
    int64_t TimStep = 0;  // minutes; 0 = not dialled periodically, else 30..10080
    int DialCnt = 0;
};

class TDailList {
public:
    // "Name=number;prefix;period;command;program".
    TDailItm& AddItem(const std::string& Line, TDateTime Now, int RandomMin);
    TDailItm* FindByItm(std::string_view Name);
    // The first entry whose period has run out since its last cycle ended.
    TDailItm* CheckAction(TDateTime Now);
    int Count() const { return int(FItems.size()); }
    TDailItm& At(int Idx) { return *FItems.at(size_t(Idx)); }
    TShowInfo OnDialInfo;

private:
    std::vector<std::unique_ptr<TDailItm>> FItems;
};

// Keeps what may reach an AT command: digits and ",", and for prefixes also "*" and "#".
std::string KRingDialDigits(std::string_view S, bool Prefix);

class TRS232Modem : public TRS232Main {
public:
    TRS232Modem(TKRingClock& Clock, std::unique_ptr<TKRingSerialPort> Port = MakeTermiosPort());
    ~TRS232Modem() override;

    // --- dial list ---
    // One entry per line; LastSuccess of each entry from `LastDial` by name (0 when absent).
    void AssignTelephonList(const std::vector<std::string>& Lst,
                            const std::map<std::string, TDateTime>& LastDial = {});
    int GetTelephonCount() const { return FWahlList.Count(); }
    TDailList& WahlList() { return FWahlList; }
    // Starts a dial cycle for a configured entry (host); the number and prefix may replace the
    // entry's, cut to what a dial string may hold.
    void SetDialItem(const std::string& ID, const std::string& PreDial, const std::string& Dial);
    // A client's dial request: only a configured number is dialled, with its configured prefix.
    bool ClientDial(const std::string& Dial);
    std::string GetDialCommand(const TDailItm* Itm) const;
    // The entry at `Num` (clamped into the list) as name "=" prefix ";" number; empty for no list.
    std::string GetTeleItem(int Num);
    void StopDialing(const std::string& Inf);
    void DoHangup(const std::string& Inf);

    // --- state ---
    bool Connected() const override;
    TConnectStatus ConnectStatus() const { return FConnectStatus; }
    TModulStatus ModulStatus() const { return FModulStatus; }
    int GetConnectRate() const { return FConnectRate; }
    // Whole seconds of the current connection; 0 while offline.
    int64_t GetConnectTime();
    void SetLastNumber(const std::string& Val) { FLastNumb = Val; }
    bool IsConnectErrorControl() const { return ARQOk; }
    bool PerModem() const { return FPerModem; }
    // The modem answer line being collected.
    const std::string& ModemLn() const { return FModemLn; }
    const std::string& LastNumb() const { return FLastNumb; }
    std::string ClassID() const;
    std::string Ident() const override;
    std::string Hint() const override;
    std::string SetupStr() const override;

    // --- settings ---
    TDialType DialType = diPuls;
    uint32_t RingAnswer = 0;
    int WaitConnect = 40, MaxIdle = 60, WaitRedial = 60, MaxConnect = 900;
    std::string InitCmd = "AT&FX3", HangUpCmd = "ATH", AnswerCmd = "ATA", ARQMsg = "ARQ", BusyMsg = "BUSY",
                RingMsg = "RING", ConnectMsg = "CONNECT", NoConnectMsg = "NO CARRIER";
    std::string PreDial;
    // Program start after a connection and by time step: a plain file name in the absolute
    // folder ProgDir. Setting it puts the first timed start 1 to 5 minutes short of one period.
    void SetStartProg(const std::string& Val);
    const std::string& StartProg() const { return FStartProg; }
    // Minutes between timed program starts: 0 = off, else 10..10080.
    void SetTimeStep(int64_t Val);
    int64_t TimeStep() const { return FTimeStep; }
    std::string TimeStatus() const;
    TDateTime LastStart() const { return FLastStart; }
    std::string ProgDir;
    std::function<void(const std::string& ID, const std::string& Info)> OnDialInfo, OnBusy, OnModemTOut, OnStartDialing;
    std::function<void(const std::string& ID, const std::string& DialNum, uint32_t ConTime, uint32_t CmdTime,
                       uint32_t IdleTime)>
        OnConnectTime;
    std::function<void(const std::string& ID, const std::string& Info, uint32_t TryCnt, uint32_t DialTime)> OnDialTime,
        OnWaitTime;
    // Starts the current entry's program (or `Global`) once per connection; configured stations
    // only. The report text ("Start: ...", "Already running: ...", a refusal), empty when none.
    std::string CheckProgStart(const std::string& Info, const std::string& Global);

    // The periodic check: the engine's watch and, once a period, the dial check of the list.
    bool ChkRS232TimeOut() override;
    void Reconnect() override;
    // The one-second modem tick (the host's timer).
    void DoModemTimer();
    // Port data and server events; a new connection goes on 100 ms after it was made.
    void Poll(int TimeoutMs = 0) override;
    // Port data: modem text while offline with a dial list (or hanging up), else OnReceive
    // (bound to DataReceive at creation).
    void DoReceive(int Count) override;
    void Close() override;
    // A modem line, as the port reports it.
    void DoModemResponse(const std::string& Line);
    // Line events: a carrier change connects or ends the connection (a direct link switches DTR).
    void DoEvent(uint32_t EventMask) override;
    void AnswerRings() override;
    bool DialOffLine() const override { return FConnectStatus == stOffLine; }

private:
    template <class... A>
    void MLog(TErrInfo Err, std::string_view Frm, const A&... Args);
    void SendModemCmd(const std::string& Cmd, const std::string& Info, int TOut);
    void WriteModemCmd();
    void ModemLineDone();
    void PeriodDialCheck(TDateTime Now);
    void TimedStep();
    void DoDialing(const std::string& Pre, const std::string& Num);
    // A ring (line or ring event): FRingLogged tells whether it begins a new call.
    void NoteRing();
    void HangUpAnswer(const std::string& Ln);
    void HangUpDone();
    void ConnSettled();
    void DoAfterModemConn(const std::string& Info);
    void DoAfterModemDisConn(const std::string& Info);
    void DialInfoToMain(const std::string& Itm, const std::string& Num, int DialNum);
    void Notice(const std::string& Text);
    // Wall seconds (the dial list's and program start's schedule) and monotonic ones (the rest).
    int64_t SecsSince(TDateTime T);
    int64_t MonoSecsSince(int64_t T);
    int64_t AddSecs(int64_t T, int64_t S);

    TDailList FWahlList;
    TDailItm* FWahlItem = nullptr;
    bool FPerModem = false;
    TConnectStatus FConnectStatus = stOffLine;
    TModulStatus FModulStatus = moIdle;
    uint32_t FRingNumb = 0;
    int64_t FLastRing = INT64_MIN / 4;  // monotonic ms
    bool FRingLogged = true;
    std::string FModemLn;
    bool FModemLnCut = false;  // the line being collected passed CKRingModemLineMax
    std::string FLastNumb;
    std::string FCurPreDial;
    int FHangupTry = 0;
    bool FHangUpWait = false;
    bool FInHangUp = false;
    bool FHangUpEnds = false;  // the running hang-up took the link offline
    bool FSettling = false;    // connected, the rest of the connection routine is due at FSettleAt
    int64_t FSettleAt = 0;  // monotonic ms
    std::string FSettleInfo;
    bool FInWait = false;
    bool ARQOk = false;
    bool FCommandOK = false;
    int FConnectRate = 0;
    int64_t FDTLastModem = INT64_MIN / 4;  // last unknown modem line counted (monotonic ms)
    int FNumLastModem = 0;
    TDateTime FLastStart = 0;
    std::string FStartProg;
    int64_t FTimeStep = 0;
    std::vector<int> FStarted;  // children not yet reaped
    // Monotonic ms.
    int64_t FConnectTmOut = 0, FConnectTime = 0, FNextReDial = 0, FHangUpStart = 0;
    // AT commands in turn: the one awaiting its answer line and those behind it.
    struct TModemCmd {
        std::string Cmd, Info;
        int TOut;
    };
    std::deque<TModemCmd> FModemQueue;
    bool FWaitForEcho = false;
    int64_t FEchoDeadline = 0, FEchoStart = 0;  // monotonic ms
};

} // namespace mv
