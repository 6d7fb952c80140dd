// The settings file of MorvaneLite ("MorvaneLite.xml", root "MvSettings"): the stations shown as
// tiles, the general settings, the window position, the record-view layouts and the last RCM
// report texts. Loaded once and kept in memory; every save writes the whole document.
#pragma once

#include "NovaComTypes.h"

#include <pugixml.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mv {

// One station as read from the file.
struct TStationEntry {
    TDeviceRec Rec;
    float X = 0, Y = 0;
    pugi::xml_node Node;
    // A station whose values cannot all be read still gets a tile, which says what is wrong, so
    // the user can mend it in the file or delete it: the value and its element.
    std::string BadValue, BadField;
    bool Faulty() const { return !BadField.empty(); }
};

// The general settings as the main window keeps them.
struct TGeneralSettings {
    bool FFTP = false;
    bool FGZ = true;
    bool FLog = true;
    bool FSysLog = false;
    std::string SysLogHost;
    uint16_t SysLogPort = 514;
    bool SysLogBroadcast = false;
    std::string FDataDir;
    int32_t FIdleTimeout = 600;
    std::array<uint32_t, 12> FColArr = TColArr;
    // Window place, each only when stored: top, left, width, height, state (0 normal, 1 minimised,
    // 2 maximised).
    std::optional<int32_t> PosX, PosY, PosW, PosH, ScreenState;
};

// Texts of the file: booleans "-1"/"0"; read as a number (0 false) or "True"/"False" in any case.
std::optional<bool> ReadBoolText(const std::string& text);
inline const char* BoolText(bool b) { return b ? "-1" : "0"; }
// Numbers of tile positions in the user's decimal format.
std::string FloatText(double v);
std::optional<double> ReadFloatText(const std::string& text);
std::optional<int32_t> ReadIntText(const std::string& text);

class TLiteSettings {
public:
    using TLog = std::function<void(const std::string&)>;
    explicit TLiteSettings(TLog log = nullptr) : FLog(std::move(log)) {}

    // Loads `fileName` and reads its stations (none in a direct mode). A missing file is
    // created at once with "MvSettings" and an empty "Stations"; `created` tells. A file that is
    // not well-formed is kept beside under its back-up name and a new document is started.
    // A station whose values cannot be read comes with what it has and its fault (`Faulty`), and
    // a log line; it stays in the file as it is. Anything at the name that is no regular file,
    // or a file that cannot be read, is refused (Refusal), never taken for damaged.
    void Open(const std::string& fileName, bool directMode, std::vector<TStationEntry>& stations, bool& created);

    // General settings; missing elements are added with their defaults. `appData` gives the
    // default data folder (appData + "Data/").
    void ReadMainSettings(TGeneralSettings& s, const std::string& appData);
    // Writes the general settings back and saves.
    void WriteMainSettings(TGeneralSettings& s, const std::string& appData);
    // Window place (PosX = top, PosY = left, as stored files have it), then saves.
    void WriteWindowPos(int32_t top, int32_t left, int32_t width, int32_t height, int32_t state);

    TFrmOnOfflineSettings GetOnOfflineSettings();
    void SaveOnOfflineSettings(const TFrmOnOfflineSettings& s);
    // The parameter window's widths; the window's defaults for those not stored.
    TFrmParaSettings GetParaSettings() const;
    void SaveParaSettings(const TFrmParaSettings& s);
    void GetRCMTexts(std::string& user, std::string& comment) const;
    void SetRCMTexts(const std::string& user, const std::string& comment);

    // A new "Stat" element for an added station with the elements of `rec` in the file's order;
    // not saved here.
    pugi::xml_node AddStationEntry(const TDeviceRec& rec, uint32_t sn, TDevType devType, float x, float y);
    // A moved tile: the first descendants "X" and "Y" get the position.
    static void SetTilePos(pugi::xml_node stat, float x, float y);
    // A device that identified itself: "ID", "DevType" (only when `typeChanged`), names.
    static void SetStationIdentity(pugi::xml_node stat, uint32_t sn, TDevType devType, bool snOrTypeChanged,
                                   const std::string& anlage, const std::string& feld, const std::string& geraet);

    // The certificate fingerprint a Veltris station pins for its web page ("HTTPSFingerprint":
    // SHA-256, 64 hexadecimal digits, pairs joined by ":" or not): lower-case digits; empty when
    // there is none; `bad` is set for a text that is no such fingerprint (then no pin holds).
    static std::string StationHttpsPin(pugi::xml_node stat, bool& bad);

    // Writes the document; a file the user made read-only (no write permission bit), or a damaged
    // one that could not be kept beside, is left as it is: false then, as for a failed write. A
    // write that fails is told to `OnSaveFailed` (the file and the cause, in German); the document
    // keeps what it holds and the next save writes it all again.
    bool Save();
    std::function<void(const std::string&)> OnSaveFailed;
    // A save failed and none has succeeded since: what the document holds is not in the file.
    bool Unsaved() const { return FUnsaved; }
    // Why the last save failed, in German (empty after one that succeeded).
    const std::string& SaveProblem() const { return FSaveProblem; }
    const std::string& FileName() const { return FFileName; }
    // Why the program must not start with this file (German, naming it): something that is no
    // regular file stands at its name (a FIFO, a folder, a link to nothing), or it cannot be read.
    // Open then reads and writes nothing; empty otherwise.
    const std::string& Refusal() const { return FRefusal; }
    // What went wrong with the file at Open, in German for the screen; empty when nothing did.
    const std::string& OpenProblem() const { return FOpenProblem; }
    bool ReadOnly() const { return FReadOnly; }
    // Nothing is written to the file while the object lives (the settings of a move left half, shown
    // from the former file): Save answers false and counts nothing as unsaved.
    void HoldBack() { FHeldBack = true; }
    pugi::xml_document& Doc() { return FXML; }
    pugi::xml_node Root();

private:
    // False with the element that cannot be read and its text.
    bool ReadStation(pugi::xml_node stat, TStationEntry& e, std::string& field, std::string& text);
    // What a station that cannot be read shows on its tile, read without adding anything to it.
    static TStationEntry FaultyStation(pugi::xml_node stat, const std::string& field, const std::string& text);
    // The file's bytes (`exists` false when nothing is at the name); false with `refusal` set.
    static bool ReadSettingsBytes(const std::string& fileName, std::string& bytes, bool& exists, std::string& refusal);
    static constexpr size_t CSettingsMaxBytes = size_t(256) << 20;
    void Log(const std::string& s) const
    {
        if (FLog) FLog(s);
    }
    TLog FLog;
    std::string FFileName;
    std::string FOpenProblem;
    std::string FRefusal;
    bool FReadOnly = false;
    bool FKeepDamaged = false;  // a damaged file that could not be kept beside: never written over
    bool FHeldBack = false;
    bool FUnsaved = false;
    std::string FSaveProblem;
    pugi::xml_document FXML;
};

} // namespace mv
