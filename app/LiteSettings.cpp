/*
 * Keeps the settings as one pugixml document in memory and moves values between it and the
 * program's structures. Open comes first: it names the file, reads and checks its bytes, parses
 * them and fills the station list, or starts a fresh document. Many readers add a missing element
 * with its default to the document, and such additions reach the disk with the next Save. Station
 * entries carry their XML node, which is the handle for later changes to that station. Adding a
 * station, moving a tile or changing an identity alters just the document, so the caller must call
 * Save afterwards; the other writers save by themselves.
 */
#include "LiteSettings.h"

#include "MvEnumWords.h"
#include "MvFailureCause.h"
#include "MvFiles.h"
#include "MvFormatSettings.h"
#include "MvNewFile.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv {

namespace fs = std::filesystem;

namespace {

// Reading through this also writes: a missing element is created with the default text, and
// `added` tells so. An element that exists but is empty is returned as it is, so its text is ""
// and not the default.
pugi::xml_node ChildOrAdd(pugi::xml_node parent, const char* name, const std::string& defText, bool& added)
{
    pugi::xml_node n = parent.child(name);
    added = !n;
    if (!n) {
        n = parent.append_child(name);
        n.text().set(defText.c_str());
    }
    return n;
}

pugi::xml_node ChildOrAdd(pugi::xml_node parent, const char* name, const std::string& defText)
{
    bool added = false;
    return ChildOrAdd(parent, name, defText, added);
}

// Changes the text of the first child of that name and leaves its attributes alone;
// WriteMainSettings relies on this for the ip and port of SysLog.
void SetChild(pugi::xml_node parent, const char* name, const std::string& text)
{
    pugi::xml_node n = parent.child(name);
    if (!n) n = parent.append_child(name);
    n.text().set(text.c_str());
}

// A null node gives an empty string, so the child of a missing element can be passed without a
// check.
std::string Text(pugi::xml_node n) { return n.text().get(); }

// Strict: the whole text must be decimal digits. "12 " fails because parsing stops before the end,
// "-1" because of the sign, and "4294967296" because it overflows.
std::optional<uint32_t> ReadUnsigned(const std::string& s)
{
    uint32_t v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// What stands at the name when it is no regular file.
std::string SettingsKindText(mode_t mode)
{
    if (S_ISDIR(mode)) return "ein Ordner";
    if (S_ISFIFO(mode)) return "eine benannte Pipe (FIFO)";
    if (S_ISSOCK(mode)) return "ein Socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "eine Gerätedatei";
    return "keine Datei";
}

// Index i here, in COnOfflineNames and in the arrays of GetOnOfflineSettings and
// SaveOnOfflineSettings means the same column; a change of order must be made in all of them.
constexpr std::array<int32_t, 7> COnOfflineDefaults = {300, 300, 160, 140, 80, 80, 360};
constexpr std::array<const char*, 7> COnOfflineNames = {"TreeView", "Ereignis", "Zeit", "Max", "Einheit", "Harm",
                                                        "Dauer"};

} // namespace

// Words are tried before numbers, and a number other than 0 is true, so "-1" reads as true. Text
// that is neither, the empty one included, gives no value and leaves the choice to the caller.
std::optional<bool> ReadBoolText(const std::string& text)
{
    if (SameTextAZ(text, "True")) return true;
    if (SameTextAZ(text, "False")) return false;
    if (auto v = ReadIntText(text)) return *v != 0;
    return std::nullopt;
}

// Allows spaces around the number and a leading plus, which from_chars itself does not take. " +42
// " gives 42; "4x", "" and "2147483648" give no value.
std::optional<int32_t> ReadIntText(const std::string& text)
{
    std::string_view s = text;
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    int32_t v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

std::string FloatText(double v)
{
    std::string s = fmt::format("{}", v);
    const char sep = UserFormatSettings().DecimalSeparator;
    for (char& c : s)
        if (c == '.') c = sep;
    // The braces build the two-character string of mark and zero; with parentheses the mark would
    // be taken as a repeat count. "12,0" is cut to "12".
    if (s.size() > 2 && s.compare(s.size() - 2, 2, std::string{sep, '0'}) == 0) s.resize(s.size() - 2);
    return s;
}

// A tile position is written with the user's decimal mark: a file written under one locale is
// read under the other too, so either mark is the decimal mark (a position has no group marks).
std::optional<double> ReadFloatText(const std::string& text)
{
    std::string s = text;
    int marks = 0;
    for (char& c : s)
        if (c == ',' || c == '.') {
            c = '.';
            ++marks;
        }
    // Two marks mean grouping, as in "1.234,5", and are refused rather than guessed at.
    if (marks > 1) return std::nullopt;
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    if (!s.empty() && s.front() == '+') s.erase(0, 1);
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars also accepts "inf" and "nan", which are no positions, hence the isfinite test.
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Has three outcomes: false with `refusal` filled, true with `exists` set and the content in
// `bytes`, or true with `exists` false when nothing is at the name. Open makes a new file just in
// the last case or when parsing fails, so a refused file is left untouched.
bool TLiteSettings::ReadSettingsBytes(const std::string& fileName, std::string& bytes, bool& exists, std::string& refusal)
{
    // Returns false itself, so each failing step can end with `return refuse(...)`.
    const auto refuse = [&](const std::string& why) {
        refusal = fmt::format("Die Einstellungsdatei {} {}: MorvaneLite startet nicht. Beheben Sie das oder starten "
                              "Sie mit einem anderen Einstellungsordner (-settings).",
                              fileName, why);
        return false;
    };
    bytes.clear();
    exists = false;
    // A link is the user's way to keep the file elsewhere: what it names is read. Another user's
    // link (one the saving would not follow: it would replace it by a file of its own) is refused,
    // before anything of what it names is read.
    if (StrangersLink(fileName)) {
        // With an error code read_symlink does not throw; if it fails, the message simply shows an
        // empty target.
        std::error_code ec;
        return refuse(fmt::format("ist ein Verweis eines anderen Benutzers auf {}: er wird weder gelesen noch "
                                  "überschrieben",
                                  fs::read_symlink(fileName, ec).string()));
    }
    // A save killed or failed while it changed the file in place: its old bytes back first.
    if (std::string old; !RestoreInterruptedWrite(fileName, &old)) {
        // Taken at once, before another call can change errno.
        const int err = errno;
        if (err == EBUSY)
            return refuse("wird gerade von einem anderen Vorgang geschrieben, der nicht fertig wird");
        if (old.empty()) return refuse("lässt sich nicht lesen: " + ReadFailureCause(err));
        // The restore failed but handed over the old bytes: the run goes on with these and does
        // not read the file at the name.
        bytes = std::move(old);
        exists = true;
        return true;
    }
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0) {
        // Kept because the lstat below may overwrite it.
        const int err = errno;
        struct stat link {};
        // stat follows a link and lstat does not. If both fail the name is free; if only stat
        // fails with ENOENT, a link is there whose target is missing, and that is refused below
        // instead of being treated as a first start.
        if (err == ENOENT && ::lstat(fileName.c_str(), &link) != 0) return true;  // nothing there yet
        if (err == ENOENT) {
            std::error_code ec;
            return refuse(fmt::format("ist ein Verweis auf {}, das es nicht gibt", fs::read_symlink(fileName, ec).string()));
        }
        return refuse("lässt sich nicht lesen: " + ReadFailureCause(err));
    }
    if (!S_ISREG(st.st_mode)) return refuse("ist keine gewöhnliche Datei, sondern " + SettingsKindText(st.st_mode));
    // (never waiting: what was put there after the look is refused as well)
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return refuse("lässt sich nicht lesen: " + ReadFailureCause(errno));
    // Asks the opened descriptor and not the name, because the name may point to something else
    // since the stat above.
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return refuse("ist keine gewöhnliche Datei, sondern " + SettingsKindText(opened.st_mode));
    }
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // Tested before the block is appended, so `bytes` never grows past the limit. A file of
        // exactly CSettingsMaxBytes is accepted; one byte more ends as EFBIG.
        if (n < 0 || bytes.size() + static_cast<size_t>(std::max<ssize_t>(n, 0)) > CSettingsMaxBytes) {
            const int err = n < 0 ? errno : EFBIG;
            ::close(fd);
            // What was read so far is dropped, so a refusal never comes with half a file.
            bytes.clear();
            return refuse("lässt sich nicht lesen: " + ReadFailureCause(err));
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    exists = true;
    return true;
}

// Creates the root element when it is missing, so even a lookup may change the document; the const
// getters go through FXML.child for that reason.
pugi::xml_node TLiteSettings::Root()
{
    pugi::xml_node root = FXML.child("MvSettings");
    if (!root) root = FXML.append_child("MvSettings");
    return root;
}

// On a refusal it returns early with FRefusal set, no stations and `created` false. In direct mode
// the file is parsed but the station list stays empty. A missing or damaged file leads to a fresh
// document and `created` true, even when Save then may not write it.
void TLiteSettings::Open(const std::string& fileName, bool directMode, std::vector<TStationEntry>& stations,
                         bool& created)
{
    // The results of an earlier Open are cleared first, so the flags and texts afterwards speak of
    // this file alone.
    FFileName = fileName;
    FOpenProblem.clear();
    FKeepDamaged = false;
    FUnsaved = false;
    FSaveProblem.clear();
    FRefusal.clear();
    stations.clear();
    created = false;
    // Read before anything else touches it: a FIFO, a folder or anything else at the name is
    // refused at once, and nothing is moved aside or written.
    std::string bytes;
    bool exists = false;
    if (!ReadSettingsBytes(fileName, bytes, exists, FRefusal)) {
        Log("Settings: " + fileName + " refused: " + FRefusal);
        return;
    }
    std::error_code ec;
    const fs::file_status st = fs::status(fileName, ec);
    // Judged by the permission bits alone: 0444 counts as read-only, 0644 does not, whoever owns
    // the file. Save checks the flag, so it has to be set before the first Save at the end of this
    // method.
    FReadOnly = !ec && fs::is_regular_file(st) &&
                (st.permissions() & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) ==
                    fs::perms::none;
    if (FReadOnly) {
        Log("Settings: " + fileName + " is read-only: it is not written");
        FOpenProblem = fmt::format("Die Einstellungsdatei {} ist schreibgeschützt: Änderungen an den Einstellungen "
                                   "werden nicht gespeichert.",
                                   fileName);
    }
    if (exists) {
        // parse_declaration keeps the XML declaration as a node of the document. Comments are not
        // part of parse_default and are not loaded, so Save puts its note in again. load_buffer
        // copies the bytes, so the local string may go away afterwards.
        const pugi::xml_parse_result r =
            FXML.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_declaration);
        if (r) {
            if (!directMode) {
                int idx = 0;
                for (pugi::xml_node stat : Root().child("Stations").children()) {
                    // Text between the stations is no station and does not count in idx.
                    if (stat.type() != pugi::node_element) continue;
                    TStationEntry e;
                    std::string field, text;
                    // Tried on a copy first: the defaults go only into a station that is read.
                    pugi::xml_document trial;
                    if (ReadStation(trial.append_copy(stat), e, field, text)) {
                        // Read again on the real node: this adds the defaults to the document and
                        // makes e.Node point into FXML. The node of the first reading belongs to
                        // `trial`, which ends with this pass of the loop.
                        ReadStation(stat, e, field, text);
                    } else {
                        // Its tile says what is wrong; the station stays in the file as it is.
                        Log(fmt::format("Settings: Station {} (ID {}) cannot be connected: \"{}\" is not valid for {}",
                                        idx, stat.attribute("ID").value(), text, field));
                        // Replaces the half-filled entry of the failed reading as a whole.
                        e = FaultyStation(stat, field, text);
                    }
                    stations.push_back(e);
                    ++idx;
                }
            }
            return;
        }
        // Nothing of a damaged file is lost: it stays beside under its back-up name, numbered when
        // an earlier damaged file is kept there (a read-only one stays where it is).
        const std::string back = FReadOnly ? std::string() : KeepAsBackFile(fileName);
        const bool kept = !back.empty();
        // One that could not be kept stays where it is, whole: nothing is written over it this run.
        FKeepDamaged = !FReadOnly && !kept;
        Log(fmt::format("Settings: {} is not readable ({}, offset {}); {}", fileName, r.description(), r.offset,
                        FReadOnly ? std::string("left as it is")
                        : kept    ? "kept as " + back
                                  : std::string("could not be kept: left as it is, not written this run")));
        FOpenProblem = fmt::format("Die Einstellungsdatei {} ist beschädigt (Stelle {}) und wurde nicht gelesen.{} "
                                   "MorvaneLite beginnt ohne Stationen.",
                                   fileName, r.offset,
                                   FReadOnly ? std::string(" Sie ist schreibgeschützt und bleibt, wie sie ist.")
                                   : kept    ? " Sie ist unter " + back + " aufbewahrt."
                                             : std::string(" Sie konnte nicht unter einem anderen Namen aufbewahrt werden "
                                                           "und bleibt, wie sie ist: Änderungen an den Einstellungen "
                                                           "werden in dieser Sitzung nicht gespeichert."));
    }
    // Reached when there was no file or it could not be parsed; the reset removes what a failed
    // parse left behind.
    FXML.reset();
    pugi::xml_node decl = FXML.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    FXML.append_child("MvSettings").append_child("Stations");
    created = true;
    // The result is not needed here: for a read-only or unkept damaged file Save returns at once,
    // and a failed write is remembered in FUnsaved and FSaveProblem.
    Save();
}

// Builds an entry for a station that ReadStation turned down. It reads leniently, with a fallback
// for each value that does not parse, and adds nothing to the XML. Port is set to "0" whatever the
// file holds, and BadField and BadValue carry the reason.
TStationEntry TLiteSettings::FaultyStation(pugi::xml_node stat, const std::string& field, const std::string& text)
{
    TStationEntry e;
    TDeviceRec& r = e.Rec;
    r.SN = ReadUnsigned(stat.attribute("ID").value()).value_or(0);
    r.IP = Text(stat.child("IP"));
    r.Port = "0";
    r.Anlage = Text(stat.child("Anlage"));
    r.Feld = Text(stat.child("Feld"));
    r.Geraet = Text(stat.child("Geraet"));
    const auto di = ReadIntText(Text(stat.child("DevType")));
    // The range is tested before the cast, so a number outside TDevType falls back to
    // devtypNovaTovik instead of becoming an enum value without a name.
    r.DevType = di && *di >= 0 && *di < static_cast<int>(EnumCount<TDevType>) ? static_cast<TDevType>(*di) : devtypNovaTovik;
    e.X = static_cast<float>(ReadFloatText(Text(stat.child("X"))).value_or(0));
    e.Y = static_cast<float>(ReadFloatText(Text(stat.child("Y"))).value_or(0));
    e.Node = stat;
    e.BadField = field;
    e.BadValue = text;
    return e;
}

// Stops at the first value that does not fit and returns false with its element name and text. By
// then `e` is partly filled and defaults may already have been added to `stat`, which is why Open
// tries a copy first. Missing elements are not an error, since they get their default.
bool TLiteSettings::ReadStation(pugi::xml_node stat, TStationEntry& e, std::string& field, std::string& text)
{
    TDeviceRec& r = e.Rec;
    // A missing or unreadable ID becomes 0 and does not make the station faulty.
    r.SN = ReadUnsigned(stat.attribute("ID").value()).value_or(0);
    auto bad = [&field, &text](const char* name, const std::string& value) {
        field = name;
        text = value;
        return false;
    };
    const std::string x = Text(ChildOrAdd(stat, "X", "0"));
    const auto fx = ReadFloatText(x);
    if (!fx) return bad("X", x);
    const std::string y = Text(ChildOrAdd(stat, "Y", "0"));
    const auto fy = ReadFloatText(y);
    if (!fy) return bad("Y", y);
    e.X = static_cast<float>(*fx);
    e.Y = static_cast<float>(*fy);
    r.Port = Text(ChildOrAdd(stat, "Port", "5040"));
    const std::string ipv = Text(ChildOrAdd(stat, "IPVer", "0"));
    const auto iv = ReadIntText(ipv);
    // EnumCount is the first number past the end, so the cast below it only sees values the enum
    // has.
    if (!iv || *iv < 0 || *iv >= static_cast<int>(EnumCount<TIpVer>)) return bad("IPVer", ipv);
    r.IPver = static_cast<TIpVer>(*iv);
    const auto portNum = ReadIntText(r.Port);
    // The port stays text in the record; the number serves for the range check and for the ConType
    // default below.
    if (!portNum || *portNum < 0 || *portNum > 65535) return bad("Port", r.Port);
    // The default depends on the port, so the port must be checked first: with ConType missing,
    // port 22 gives "1" and 5040 gives "0". A ConType that is already in the file wins over this.
    const std::string ct = Text(ChildOrAdd(stat, "ConType", *portNum == 22 ? "1" : "0"));
    const auto ci = ReadIntText(ct);
    if (!ci || *ci < 0 || *ci >= static_cast<int>(EnumCount<TConType>)) return bad("ConType", ct);
    r.ConType = static_cast<TConType>(*ci);
    r.IP = Text(ChildOrAdd(stat, "IP", "0.0.0.0"));
    const std::string ser = Text(ChildOrAdd(stat, "Serial", "0"));
    const auto sb = ReadBoolText(ser);
    if (!sb) return bad("Serial", ser);
    r.IsSerial = *sb;
    r.Anlage = Text(ChildOrAdd(stat, "Anlage", ""));
    r.Feld = Text(ChildOrAdd(stat, "Feld", ""));
    r.Geraet = Text(ChildOrAdd(stat, "Geraet", ""));
    const std::string dt = Text(ChildOrAdd(stat, "DevType", "4"));
    const auto di = ReadIntText(dt);
    if (!di || *di < 0 || *di >= static_cast<int>(EnumCount<TDevType>)) return bad("DevType", dt);
    r.DevType = static_cast<TDevType>(*di);
    // HTTPS and ParaPort are looked up for this device type alone and are not added when missing;
    // the record then keeps its initial values.
    if (r.DevType == devtypVeltris) {
        if (pugi::xml_node h = stat.child("HTTPS")) {
            const auto hb = ReadBoolText(Text(h));
            if (!hb) return bad("HTTPS", Text(h));
            r.useHTTPS = *hb;
        }
        if (pugi::xml_node pp = stat.child("ParaPort")) r.ParaPort = Text(pp);
    }
    // A handle into the document that `stat` belongs to, valid only as long as that document and
    // this element exist.
    e.Node = stat;
    return true;
}

// Returns the fingerprint as 64 lower-case hex digits (32 bytes), with colons and spaces removed.
// An empty string can mean that none is entered or that the text is unusable, so the caller must
// look at `bad`: "AB:CD" leaves 4 digits and sets it, while a missing element does not.
std::string TLiteSettings::StationHttpsPin(pugi::xml_node stat, bool& bad)
{
    bad = false;
    const std::string text = Text(stat.child("HTTPSFingerprint"));
    std::string hex;
    for (char c : text) {
        if (c == ':' || c == ' ') continue;
        // The cast matters: a byte above 127 may be negative as char, and passing that to isxdigit
        // is undefined.
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            bad = true;
            return {};
        }
        hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (!hex.empty() && hex.size() != 64) {
        bad = true;
        return {};
    }
    return hex;
}

// Does not save. Text that cannot be read is replaced in `s` by a fallback while the document
// keeps it.
void TLiteSettings::ReadMainSettings(TGeneralSettings& s, const std::string& appData)
{
    pugi::xml_node root = Root();
    // Keeps "not there" apart from "not readable": a missing PosH gives no value and is not added
    // to the file, PosH "abc" gives 800, and PosH "600" gives 600.
    auto optInt = [&root](const char* name, int32_t def) -> std::optional<int32_t> {
        pugi::xml_node n = root.child(name);
        if (!n) return std::nullopt;
        return ReadIntText(Text(n)).value_or(def);
    };
    s.PosX = optInt("PosX", 0);
    s.PosY = optInt("PosY", 0);
    s.PosH = optInt("PosH", 800);
    s.PosW = optInt("PosW", 800);
    s.ScreenState = optInt("ScreenState", 0);

    s.FFTP = ReadBoolText(Text(ChildOrAdd(root, "UseFTP", "0"))).value_or(false);
    // A missing element is added as "-1" and so counts as on, while unreadable text counts as off.
    // For Log below, both cases mean on.
    s.FGZ = ReadBoolText(Text(ChildOrAdd(root, "ZipFiles", "-1"))).value_or(false);
    s.FLog = ReadBoolText(Text(ChildOrAdd(root, "Log", "-1"))).value_or(true);

    if (pugi::xml_node sl = root.child("SysLog")) {
        s.FSysLog = ReadBoolText(Text(sl)).value_or(false);
        s.SysLogHost = sl.attribute("ip").value();
        s.SysLogBroadcast = s.SysLogHost == "255.255.255.255";
        const auto p = ReadIntText(sl.attribute("port").value());
        // The range is tested before the cast, since 70000 would otherwise wrap to 4464. An empty
        // port, as the branch below writes it, gives 514, the usual Syslog port.
        s.SysLogPort = (p && *p >= 0 && *p <= 65535) ? static_cast<uint16_t>(*p) : 514;
    } else {
        s.FSysLog = false;
        pugi::xml_node n = root.append_child("SysLog");
        n.text().set("0");
        n.append_attribute("ip") = "";
        n.append_attribute("port") = "";
    }

    // The data folder always ends with a separator, so its "tmp" and device folders lie inside it.
    bool added = false;
    const std::string dataDir = Text(ChildOrAdd(root, "DataDir", appData + "Data/", added));
    // An empty DataDir also means the default, though the document keeps it empty. "Data/" is
    // appended directly, so appData must end with a separator itself.
    s.FDataDir = IncludeTrailingDelimiter(dataDir.empty() ? appData + "Data/" : dataDir);

    s.FIdleTimeout = ReadIntText(Text(ChildOrAdd(root, "IdleTimeout", "600"))).value_or(600);

    pugi::xml_node cols = root.child("Colors");
    if (!cols) cols = root.append_child("Colors");
    for (size_t i = 0; i < 12; ++i) {
        const std::string name = "Col" + std::to_string(i);
        const std::string t = Text(ChildOrAdd(cols, name.c_str(), std::to_string(TColArr[i])));
        // Read as unsigned, so colours above 2147483647 fit. A negative or otherwise unreadable
        // one takes the default of its own slot.
        s.FColArr[i] = ReadUnsigned(t).value_or(TColArr[i]);
    }
}

// Takes `s` by non-const reference because an empty data folder is filled in there too. The result
// of Save is not passed on; a failure shows in FSaveProblem and through OnSaveFailed.
void TLiteSettings::WriteMainSettings(TGeneralSettings& s, const std::string& appData)
{
    pugi::xml_node root = Root();
    SetChild(root, "UseFTP", BoolText(s.FFTP));
    SetChild(root, "ZipFiles", BoolText(s.FGZ));
    SetChild(root, "Log", BoolText(s.FLog));
    SetChild(root, "SysLog", BoolText(s.FSysLog));
    // Present for certain, since SetChild has just created it if need be; the attributes are then
    // added or overwritten.
    pugi::xml_node sl = root.child("SysLog");
    (sl.attribute("ip") ? sl.attribute("ip") : sl.append_attribute("ip")) = s.SysLogHost.c_str();
    (sl.attribute("port") ? sl.attribute("port") : sl.append_attribute("port")) = std::to_string(s.SysLogPort).c_str();
    if (s.FDataDir.empty()) s.FDataDir = appData + "Data/";
    SetChild(root, "DataDir", s.FDataDir);
    SetChild(root, "IdleTimeout", std::to_string(s.FIdleTimeout));
    pugi::xml_node cols = root.child("Colors");
    if (!cols) cols = root.append_child("Colors");
    for (size_t i = 0; i < 12; ++i) SetChild(cols, ("Col" + std::to_string(i)).c_str(), std::to_string(s.FColArr[i]));
    Save();
}

// PosX carries the top edge and PosY the left one, so whoever reads them back must pair them the
// same way.
void TLiteSettings::WriteWindowPos(int32_t top, int32_t left, int32_t width, int32_t height, int32_t state)
{
    pugi::xml_node root = Root();
    SetChild(root, "PosX", std::to_string(top));
    SetChild(root, "PosY", std::to_string(left));
    SetChild(root, "PosW", std::to_string(width));
    SetChild(root, "PosH", std::to_string(height));
    SetChild(root, "ScreenState", std::to_string(state));
    Save();
}

// Missing column widths are added to the document but not saved here. An unreadable width gives
// its default without changing the file's text.
TFrmOnOfflineSettings TLiteSettings::GetOnOfflineSettings()
{
    pugi::xml_node oo = Root().child("OnOffline");
    if (!oo) oo = Root().append_child("OnOffline");
    std::array<int32_t, 7> v{};
    for (size_t i = 0; i < 7; ++i)
        v[i] = ReadIntText(Text(ChildOrAdd(oo, COnOfflineNames[i], std::to_string(COnOfflineDefaults[i]))))
                   .value_or(COnOfflineDefaults[i]);
    return TFrmOnOfflineSettings{v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
}

void TLiteSettings::SaveOnOfflineSettings(const TFrmOnOfflineSettings& s)
{
    pugi::xml_node oo = Root().child("OnOffline");
    if (!oo) oo = Root().append_child("OnOffline");
    const std::array<int32_t, 7> v = {s.LytWth, s.Ereignis, s.Zeit, s.Max, s.Einheit, s.Harm, s.Dauer};
    for (size_t i = 0; i < 7; ++i) SetChild(oo, COnOfflineNames[i], std::to_string(v[i]));
    Save();
}

// Being const, it adds nothing to the document. If Para is missing, p is a null node whose
// children are null as well, so each value takes its default without a special case.
TFrmParaSettings TLiteSettings::GetParaSettings() const
{
    const pugi::xml_node p = FXML.child("MvSettings").child("Para");
    auto read = [&](const char* name, int32_t def) {
        const pugi::xml_node n = p.child(name);
        return n ? ReadIntText(n.text().get()).value_or(def) : def;
    };
    TFrmParaSettings s;
    s.LytWth = read("TreeView", 400);
    s.ParaInfo = read("ParaInfo", 300);
    s.ParaVal = read("ParaVal", 300);
    s.ParaDef = read("ParaDef", 300);
    s.ParaMin = read("ParaMin", 300);
    s.ParaMax = read("ParaMax", 300);
    s.SelInfo = read("SelInfo", 400);
    s.SelCheck = read("SelCheck", 50);
    return s;
}

void TLiteSettings::SaveParaSettings(const TFrmParaSettings& s)
{
    pugi::xml_node p = Root().child("Para");
    if (!p) p = Root().append_child("Para");
    SetChild(p, "TreeView", std::to_string(s.LytWth));
    SetChild(p, "ParaInfo", std::to_string(s.ParaInfo));
    SetChild(p, "ParaVal", std::to_string(s.ParaVal));
    SetChild(p, "ParaDef", std::to_string(s.ParaDef));
    SetChild(p, "ParaMin", std::to_string(s.ParaMin));
    SetChild(p, "ParaMax", std::to_string(s.ParaMax));
    SetChild(p, "SelInfo", std::to_string(s.SelInfo));
    SetChild(p, "SelCheck", std::to_string(s.SelCheck));
    Save();
}

// Both texts come back empty when their elements are missing.
void TLiteSettings::GetRCMTexts(std::string& user, std::string& comment) const
{
    pugi::xml_node root = FXML.child("MvSettings");
    user = root.child("RCMUser").text().get();
    comment = root.child("RCMComment").text().get();
}

// Sets both texts before the one Save, so the file never holds a new user with an old comment.
void TLiteSettings::SetRCMTexts(const std::string& user, const std::string& comment)
{
    SetChild(Root(), "RCMUser", user);
    SetChild(Root(), "RCMComment", comment);
    Save();
}

pugi::xml_node TLiteSettings::AddStationEntry(const TDeviceRec& rec, uint32_t sn, TDevType devType, float x, float y)
{
    pugi::xml_node stations = Root().child("Stations");
    if (!stations) stations = Root().append_child("Stations");
    pugi::xml_node stat = stations.append_child("Stat");
    if (rec.DevType == devtypVeltris) {
        stat.append_child("ParaPort").text().set(rec.ParaPort.c_str());
        stat.append_child("HTTPS").text().set(BoolText(rec.useHTTPS));
    }
    stat.append_attribute("ID") = std::to_string(sn).c_str();
    stat.append_child("IP").text().set(rec.IP.c_str());
    stat.append_child("Port").text().set(rec.Port.c_str());
    stat.append_child("Serial").text().set(BoolText(rec.IsSerial));
    stat.append_child("IPVer").text().set(std::to_string(static_cast<int>(rec.IPver)).c_str());
    stat.append_child("ConType").text().set(std::to_string(static_cast<int>(rec.ConType)).c_str());
    stat.append_child("DevType").text().set(std::to_string(static_cast<int>(devType)).c_str());
    // Created empty on purpose: SetStationIdentity fills these three only where they already
    // exist.
    stat.append_child("Anlage");
    stat.append_child("Feld");
    stat.append_child("Geraet");
    stat.append_child("X").text().set(FloatText(x).c_str());
    stat.append_child("Y").text().set(FloatText(y).c_str());
    return stat;
}

// Overwrites existing X and Y elements and does not add missing ones. find_node searches the whole
// subtree depth first, so an X nested in an earlier child would be found before a direct one.
void TLiteSettings::SetTilePos(pugi::xml_node stat, float x, float y)
{
    if (pugi::xml_node nx = stat.find_node([](pugi::xml_node n) { return std::string_view(n.name()) == "X"; }))
        nx.text().set(FloatText(x).c_str());
    if (pugi::xml_node ny = stat.find_node([](pugi::xml_node n) { return std::string_view(n.name()) == "Y"; }))
        ny.text().set(FloatText(y).c_str());
}

// Like SetTilePos, changes just what is already there. ID and DevType are left alone unless
// `snOrTypeChanged` is set; the three names are written at each call.
void TLiteSettings::SetStationIdentity(pugi::xml_node stat, uint32_t sn, TDevType devType, bool snOrTypeChanged,
                                       const std::string& anlage, const std::string& feld, const std::string& geraet)
{
    if (snOrTypeChanged) {
        // Assigning text to a pugi attribute changes the value in the document; it does not rebind
        // the local handle.
        if (pugi::xml_attribute id = stat.attribute("ID")) id = std::to_string(sn).c_str();
        if (pugi::xml_node dt = stat.child("DevType")) dt.text().set(std::to_string(static_cast<int>(devType)).c_str());
    }
    if (pugi::xml_node n = stat.child("Anlage")) n.text().set(anlage.c_str());
    if (pugi::xml_node n = stat.child("Feld")) n.text().set(feld.c_str());
    if (pugi::xml_node n = stat.child("Geraet")) n.text().set(geraet.c_str());
}

namespace {
// Save compares this text character by character with the comment before Stations, so repeated
// saves of one document insert it once.
constexpr const char* CSettingsNamesNote =
    " Anlage, Feld und Geraet einer Station meldet das Gerät bei jeder Verbindung; dann gelten seine Namen und "
    "ersetzen, was hier steht. Die Namen werden in den Geräteparametern geändert (Gerätebezeichnung). ";
} // namespace

// Writes the whole document each time. The four conditions at the top return false without
// touching FSaveProblem or calling OnSaveFailed, so false alone does not mean that a write failed.
bool TLiteSettings::Save()
{
    if (FFileName.empty() || FReadOnly || FKeepDamaged || FHeldBack) return false;
    // Who edits the file by hand learns here that a station's names are the device's.
    if (pugi::xml_node stations = Root().child("Stations")) {
        // If Stations is the first child, this is a null node; its type is not a comment, so the
        // note is inserted.
        const pugi::xml_node before = stations.previous_sibling();
        if (before.type() != pugi::node_comment || std::string_view(before.value()) != CSettingsNamesNote)
            stations.parent().insert_child_before(pugi::node_comment, stations).set_value(CSettingsNamesNote);
    }
    // Written to a new file beside and moved into place, so a failed write never leaves half a
    // file and nothing planted in the folder is written through.
    std::ostringstream text;
    FXML.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
    std::string err;
    int errNo = 0;
    if (!ReplaceFileBytes(FFileName, text.str(), 0666, &err, &errNo)) {
        Log("Settings: " + err);
        // The changes stay in the document, so the next Save that succeeds writes them too and
        // clears this flag and the text.
        FUnsaved = true;
        FSaveProblem = WriteFailureText(FFileName, errNo);
        if (OnSaveFailed) OnSaveFailed(FSaveProblem);
        return false;
    }
    FUnsaved = false;
    FSaveProblem.clear();
    return true;
}

} // namespace mv
