// The device simulator: the device's side of the CCCI protocol on a loopback TCP port, for the
// tests and for trying the program without hardware. It opens sessions at protocol 4 and 5
// (or refuses 5 with code 134), identifies itself, keeps the heartbeat, reads and writes the
// parameter set, lists and sends record and event files from a folder, streams live values of
// a moving three-phase system, serves its scratchpad folder and runs Lua commands in a real
// Lua 5.4 whose device modules are recording stubs.
//
// Folder layout: "setup.xml" (parameter set), "Recorder/" and "Event/" (files listed and sent,
// sub-folders allowed), "scratchpad/" (scratchpad files and dofile scripts).
#pragma once

#include "DevSimLua.h"
#include "DevSimValues.h"

#include "MvBytes.h"
#include "MvNovaStructRecords.h"
#include "MvNovaStructTime.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace mv::devsim {

// UTC+1, daylight saving from the last Sunday of March 02:00 to the last Sunday of October 03:00.
inline time_set_t DemoTimeSet()
{
    time_set_t t{};
    t.stdtz.sngHour = 2;
    t.tz.sngHour = 2;
    t.dstmode = 1;
    t.ws = {3, 25, 2, 7};
    t.sw = {10, 25, 3, 7};
    return t;
}

struct TDevSimConfig {
    std::string BindAddress = "127.0.0.1";  // loopback only unless told otherwise
    uint16_t Port = 0;                       // 0: an ephemeral port
    uint32_t SerialNr = 21001234;
    uint32_t ArticleNr = 50100;
    uint32_t ProdDate = 1600000000;
    uint32_t Revision = 0x02020300;  // firmware 2.2.3.0
    std::string Plant = "Umspannwerk Nord";
    std::string Field = "Abgang 3";
    std::string Device = "Nova Sim";
    bool AcceptV5 = true;  // false: the start frame is refused with code 134
    std::string User = "admin";
    std::string Password = "devsim";  // accepted by the start frame, method 0
    std::string Ticket = "T-0001";    // accepted by the start frame, method 1; user.ticketGet()
    std::map<std::string, bool> Rights = {{"lua.user.ticketGet", true}};
    std::string Folder;     // device files; empty: none (with FtpRoot: FtpRoot + "/flashdrive0/data/ccci")
    // The folder an FTP server serves as the device's file system (the tests start a vsftpd on
    // it). Set: frames that ask for FTP are answered with device paths below it, and uploaded
    // parameter sets are taken from its "ramdrive0/ccci". Empty: FTP requests are refused.
    std::string FtpRoot;
    // Above 0: the scratchpad offers "xml-versions.txt" naming this dictionary version and the
    // dictionary itself as "MappingDB.gz" (the MappingDB above, gzip-packed).
    uint32_t DictVersion = 0;
    std::string MappingDB;  // dictionary for the stream values; empty: blocks without values
    // The zone of the demo files (UTC+1 with the European switch-overs), so that a listing's times
    // converted with the identity's settings read as the records' own local times.
    time_set_t TimeSet = DemoTimeSet();
    // Set: the answer a stub module call prints, as a device's module would (scripted answers such
    // as "No Error" to mv.calOpen); empty prints nothing. Called on connection threads.
    // Unset: `DevSimCalibAnswer`.
    std::function<std::string(const TDevSimCall&)> LuaAnswer;
    // uti.fwUpdate("~/<name>") runs only when <name> lies in the scratchpad (else it raises
    // "image not found") and is an image a device takes (else it raises the refusal of
    // `DevSimImageError`); set, this text is raised instead (a device whose update fails).
    std::string FwUpdateError;
    // Set: scratchpad writes whose target name it answers true for are refused with a NAK.
    std::function<bool(const std::string& name)> RefuseScratchpadWrite;
    // Set: told of every connection, command answered and refusal (called on connection threads).
    std::function<void(const std::string&)> Log;
    // The status table `uti.stat()` gives, as dotted keys and texts; empty: `DevSimStatus`.
    std::vector<std::pair<std::string, std::string>> Status;
    bool HasStat = true;  // false: a firmware without `uti.stat`
    // Above 0: the CCCI version of every answer but the session's (older firmware answers 3).
    uint16_t AnswerVer = 0;
    // Above 0: record and event files leave at this many bytes a second (a slow link or flash).
    uint64_t FileBytesPerSecond = 0;
    // Above 0: the device reads what the PC sends at this many bytes a second (a slow link while
    // a firmware image is uploaded); a frame cut off by a closed link is dropped whole.
    uint64_t UploadBytesPerSecond = 0;
    // Milliseconds uti.fwUpdate takes before it answers (the installation).
    uint32_t FwUpdateMs = 0;
    // True: a parameter set written is taken (applied as ever), and from then on the device
    // answers nothing at all, the connection left open (a device that hangs while applying it).
    bool SilentAfterSetupWrite = false;
};

// The status of the simulated device as `uti.stat()` gives it: time, names, firmware, drives,
// SD card, CCCI connections, network, system load, recording files, protocol clients and time
// synchronisation (by NTP: the first of the set's two servers synchronised, the second not
// reachable); its address is the set's. `nowSoc`: the device time.
std::vector<std::pair<std::string, std::string>> DevSimStatus(const TDevSimConfig& cfg, uint32_t nowSoc);
// What the simulated device prints to the calibration module's calls: "No Error" to mv.calOpen,
// mv.calU, mv.calI and mv.calClose, "Calibration ok" to mv.calState; nothing to any other call.
std::string DevSimCalibAnswer(const TDevSimCall& call);

// Why a device refuses the firmware image at `path` (a gzip-compressed tar holding at least one
// file is taken); empty when it takes it.
std::string DevSimImageError(const std::string& path);
// Device paths below "/mnt/flashdrive0/data/" live in the folder's "data/" (captures, the log
// file), except the scratchpad ("ccci/scratchpad/"), which is the folder's "scratchpad/".

// The demo device's one name: in its answers (the program's --demo-files), its parameter set, its
// record files and the tile of tools/run-demo.sh. A device's name parameter takes no blank.
inline constexpr const char* CDemoDeviceName = "NovaSim";
// Its plant and field, as its parameter set and its record files carry them (no blank either).
inline constexpr const char* CDemoPlantName = "Umspannwerk";
inline constexpr const char* CDemoFieldName = "Feld1";
// The parameters that name the device: plant, field and device name.
inline constexpr uint32_t CSetupIdPlant = 4261413248u, CSetupIdField = 4261413255u, CSetupIdDevice = 4261413256u;

// Fills "Recorder/" and "Event/" of a device folder with a set of files of every kind the
// record view sorts (names as the device lists them, reproducible content), and "setup.xml" with
// the demo parameter set; files already there stay as they are. False with a text when a file
// cannot be written.
bool WriteDemoFiles(const std::string& folder, std::string& error);
// The demo parameter set: the modules, groups and parameter kinds of a device.
std::string DemoSetupXml();
// The parameter set of a new device as commissioning reads it: the password policy and the
// authentication mode with four RADIUS servers (server 2 at `radius2IP`, the others unset).
std::string NewDeviceSetupXml(const std::string& radius2IP = "0.0.0.0");
// The content of a demo file of that name (below the folder) and size.
std::string DemoFileBytes(const std::string& name, size_t size);

// "127.0.0.1:5040", "[::1]:5040".
std::string DevSimEndpoint(const std::string& address, uint16_t port);

// One frame the simulator received: its header numbers.
struct TDevSimRequest {
    uint8_t Cmd = 0;
    uint8_t Priv = 0;
    uint16_t ExtCmd = 0;
    uint16_t Ver = 0;
    uint32_t Size = 0;
    uint16_t Flags = 0;  // FTP, gzip, tar-gzip bits as sent
};

class TDevSim {
public:
    explicit TDevSim(TDevSimConfig cfg);
    ~TDevSim();
    TDevSim(const TDevSim&) = delete;
    TDevSim& operator=(const TDevSim&) = delete;

    // Binds, listens and starts serving; false with a text on failure.
    bool Start(std::string& error);
    void Stop();
    uint16_t Port() const { return FPort; }
    const TDevSimConfig& Config() const { return FCfg; }

    // What the simulator was asked (thread-safe copies).
    std::vector<TDevSimCall> Calls() const;
    std::vector<std::string> LuaCommands() const;
    std::vector<TDevSimRequest> Requests() const;
    std::vector<std::string> DeviceLog() const;
    // Entry names of the last tar-gzip parameter set written to the simulator, in archive order.
    std::vector<std::string> LastSetupEntries() const;
    size_t ConnectionCount() const;
    // Sends bytes as they are to every open connection (tests of broken frames).
    void SendRaw(const TBytes& bytes);
    // Ends every open connection as a device that went away would, also one a slow file holds.
    void DropConnections();
    // The next value block asked for (not a binary input block) stops after `bytes` bytes of its
    // answer frame (0: no answer at all); the rest never comes, later answers come as ever.
    void CutNextValueBlock(size_t bytes) { FCutValueBlock = static_cast<int64_t>(bytes); }

    static constexpr uint32_t CNakVersion = 134;
    static constexpr uint32_t CNakLogin = 111;
    static constexpr uint32_t CNakUnknown = 1;
    static constexpr uint32_t CNakNoFile = 2;
    static constexpr uint32_t CNakTwoSessions = 120;  // a third session is refused
    static constexpr size_t CMaxSessions = 2;
    static constexpr size_t CLuaChunk = 1024;  // Lua output per frame

private:
    struct TConn;
    void AcceptLoop();
    void Serve(TConn& c);
    void Handle(TConn& c, TByteSpan frame);
    void Answer(TConn& c, const ccc_head_t& req, uint16_t extCmd, TByteSpan payload = {});
    TBytes AnswerBytes(const TConn& c, const ccc_head_t& req, uint16_t extCmd, TByteSpan payload) const;
    void Nak(TConn& c, const ccc_head_t& req, uint32_t code, const std::string& text);
    bool Write(TConn& c, TByteSpan bytes);
    // A file from `from` on as the payload of one answer, sent as it is read (a device reads its
    // flash piece by piece; the bytes on the wire are those of `Answer`). False when unreadable.
    bool AnswerFile(TConn& c, const ccc_head_t& req, uint16_t extCmd, const std::string& path, uint64_t from);
    size_t OtherSessions(const TConn& c) const;
    void HandleSession(TConn& c, const ccc_head_t& h, TByteSpan frame);
    void HandleIdentity(TConn& c, const ccc_head_t& h);
    void HandleSetup(TConn& c, const ccc_head_t& h, TByteSpan frame);
    void HandleStream(TConn& c, const ccc_head_t& h, TByteSpan frame);
    void HandleReadout(TConn& c, const ccc_head_t& h, TByteSpan frame);
    void HandleLua(TConn& c, const ccc_head_t& h, TByteSpan frame);
    void HandleScratchpad(TConn& c, const ccc_head_t& h, TByteSpan frame);
    std::string FileList(const std::string& sub) const;
    std::string DevPath(const std::string& sub, const std::string& name) const;
    // Answers `data`: in the frame, or (when the request asks for FTP) as the device path by
    // which the FTP server serves it. `file` names data that already lie in a file.
    void AnswerData(TConn& c, const ccc_head_t& h, uint16_t ext, TByteSpan data, const std::string& name,
                    const std::string& file = {});
    bool WantsFtp(TConn& c, const ccc_head_t& h);
    bool ReadSetup(bool tgz, TBytes& out) const;
    bool WriteSetup(bool gz, bool tgz, TByteSpan data, std::string& why);
    void TakeNamesOfSetup(const TBytes& xml);
    void KeepLeftOutModules(const std::string& storedFile, TBytes& xml);
    void OfferDictionary();
    // What the device does for a Lua module call (fs.ls, fs.rm, fs.cp, ips.pcapStart,
    // uti.flushLog); the text it prints.
    std::string DeviceAct(const TDevSimCall& call);
    // The local path of a device path below "/mnt/flashdrive0/data/"; empty for any other.
    std::string DeviceDataPath(const std::string& devicePath) const;

    TDevSimConfig FCfg;
    TDevSimValues FValues;
    int FListen = -1;
    uint16_t FPort = 0;
    std::atomic<bool> FStop{false};
    std::atomic<int64_t> FCutValueBlock{-1};
    std::atomic<bool> FSilent{false};  // SilentAfterSetupWrite has struck
    std::thread FAcceptThread;

    mutable std::mutex FLock;  // guards what follows
    std::list<std::unique_ptr<TConn>> FConns;
    std::vector<TDevSimCall> FCalls;
    std::vector<std::string> FLuaCommands;
    std::vector<TDevSimRequest> FRequests;
    std::vector<std::string> FDeviceLog;
    std::vector<std::string> FLastSetupEntries;
    // plant, field and device name the identification answers with
    std::string FPlant, FField, FDevice;
};

} // namespace mv::devsim
