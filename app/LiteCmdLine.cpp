/*
 * Turns the argument list into a TLiteCmdLine, and also recognises requests for help or version
 * and builds the log form of the line with passwords masked. The lookups rest on SwitchWord, which
 * strips the switch character, and on SameTextAZ for the comparison. ParseCommandLine tries
 * SSHInit, direct and MassFW in that order and otherwise reads a plain start. Bad input throws
 * nothing here: a failed direct line sets CloseRequested and Error, which the caller must check
 * because other fields may already be filled.
 */
#include "LiteCmdLine.h"

#include "MvEnumNames.h"
#include "MvFiles.h"
#include "MvEnumWords.h"

#include <charconv>

namespace mv {

namespace {

// The switch word of an argument ("-Port:5" gives "Port:5"), empty for a plain argument.
std::string SwitchWord(const std::string& a)
{
    // Only one character is stripped, so "--help" gives "-help". A lone "-" or "/" is a plain
    // argument, while an absolute path such as "/tmp" yields the word "tmp".
    if (a.size() < 2 || (a[0] != '-' && a[0] != '/')) return {};
    return a.substr(1);
}

// The whole text must be digits: "80x", "+80" and an empty string fail, as does 65536, while 0
// passes. `out` stays untouched on failure.
bool StrictPort(const std::string& s, uint16_t& out)
{
    unsigned v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || s.empty() || v > 65535) return false;
    out = static_cast<uint16_t>(v);
    return true;
}

// Text that is not entirely a number gives 0, the same as an explicit mode 0.
int ModeNumber(const std::string& s)
{
    int v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return (r.ec == std::errc() && r.ptr == s.data() + s.size()) ? v : 0;
}

// Mode 1 is SSH over IPv4 and mode 2 SSH over IPv6. Any other value, such as 7 or "abc", falls
// back to ctCCCI over IPv4 without an error.
void SetMode(TLiteCmdLine& c, const std::string& mode)
{
    const int m = ModeNumber(mode);
    c.FDirectIPver = m == 2 ? ipverV6 : ipverV4;
    c.FDirectConType = (m == 1 || m == 2) ? ctSSH : ctCCCI;
}

} // namespace

// Compares the whole word, so "-debug:1" does not count as "debug".
bool HasSwitch(const std::vector<std::string>& args, const std::string& name)
{
    for (size_t i = 1; i < args.size(); ++i)
        if (SameTextAZ(SwitchWord(args[i]), name)) return true;
    return false;
}

// The first matching switch decides, even if a later one repeats it. The next argument is taken
// whatever it looks like: "-port -debug" gives "-debug" as the port's value. A switch at the very
// end has no value.
std::optional<std::string> SwitchValue(const std::vector<std::string>& args, const std::string& name,
                                       bool appended)
{
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string w = SwitchWord(args[i]);
        if (w.empty()) continue;
        if (SameTextAZ(w, name)) {
            if (i + 1 < args.size()) return args[i + 1];
            return std::nullopt;
        }
        // For the name "port", "-Port:5" has ':' at index 4 and gives "5". "-Port:" gives an empty
        // string, which still counts as a value.
        if (appended && w.size() > name.size() && w[name.size()] == ':' && SameTextAZ(w.substr(0, name.size()), name))
            return w.substr(name.size() + 1);
    }
    return std::nullopt;
}

TLiteCmdLine ParseCommandLine(const std::vector<std::string>& args)
{
    TLiteCmdLine c;
    c.SoftwareMode = HasSwitch(args, std::string(GetCmdLineSwitchNam(clSW)));
    c.Debug = HasSwitch(args, "debug");
    c.FDirectMode = true;
    // Records the error but does not end the parsing; a missing value returns right after it,
    // whereas a bad port lets the remaining fields be filled.
    auto fail = [&c](const std::string& why) {
        c.CloseRequested = true;
        c.Error = why;
    };
    if (HasSwitch(args, "SSHInit")) {
        std::string v[6];
        const char* names[6] = {"IP", "Port", "Mode", "SN", "settings", "FP"};
        for (int i = 0; i < 6; ++i) {
            auto s = SwitchValue(args, names[i], true);
            if (!s) {
                fail(std::string("missing ") + names[i]);
                return c;
            }
            v[i] = *s;
        }
        c.FDirectIP = v[0];
        c.FDirectSN = v[3];
        c.FDirectFingerPrint = v[5];
        c.FDirectSettingsFolder = IncludeTrailingDelimiter(v[4]);
        if (!StrictPort(v[1], c.FDirectPort)) fail("'" + v[1] + "' is not a valid port");
        SetMode(c, v[2]);
        c.FDirectKind = dkInitSSH;
    } else if (HasSwitch(args, "direct")) {
        std::string v[5];
        const char* names[5] = {"ip", "port", "mode", "settings", "kind"};
        for (int i = 0; i < 5; ++i) {
            auto s = SwitchValue(args, names[i], false);
            if (!s) {
                fail(std::string("missing ") + names[i]);
                return c;
            }
            v[i] = *s;
        }
        c.FDirectIP = v[0];
        if (!StrictPort(v[1], c.FDirectPort)) fail("'" + v[1] + "' is not a valid port");
        SetMode(c, v[2]);
        c.FDirectSettingsFolder = v[3];
        c.FDirectKind = GetDirectKind(v[4]);
    } else if (auto ini = SwitchValue(args, "MassFW"); ini) {
        // Reached only when an argument follows MassFW; without one the line is read as a plain
        // start.
        c.FDirectKind = dkmassflash;
        c.FMassFWINI = *ini;
    } else {
        c.FDirectMode = false;
        // A missing or bad port is no error here: "-port 70000" leaves 0 and the start goes on.
        if (auto p = SwitchValue(args, "port"); !p || !StrictPort(*p, c.FOutPort)) c.FOutPort = 0;
    }
    // A mass update keeps its run log and settings where the plain start would: in the named folder.
    if (!c.FDirectMode || c.FDirectKind == dkmassflash)
        if (auto s = SwitchValue(args, "settings"); s && !s->empty()) c.SettingsFolder = IncludeTrailingDelimiter(*s);
    if (auto v = SwitchValue(args, "Velt")) c.FVeltrisStr = *v;
    return c;
}

std::string MaskedLiteCommandLine(const std::vector<std::string>& args)
{
    std::string out;
    bool maskNext = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i];
        // Tested before the switch check, so a password that itself looks like "-pass" is masked
        // and does not cause the argument after it to be masked too.
        if (maskNext) {
            a = "***";
            maskNext = false;
        } else if (i > 0) {
            const std::string w = SwitchWord(a);
            // Separate values are masked through `maskNext` on the next round. For an appended
            // one, n + 2 keeps the switch character, the name and the colon: "-pass:abc" has n =
            // 4, keeps 6 characters and becomes "-pass:***".
            for (const char* secret : {"pass", "pwd"}) {
                const size_t n = std::char_traits<char>::length(secret);
                if (SameTextAZ(w, secret)) maskNext = true;
                else if (w.size() > n && w[n] == ':' && SameTextAZ(w.substr(0, n), secret))
                    a = a.substr(0, n + 2) + "***";
            }
        }
        if (i) out += ' ';
        out += a;
    }
    return out;
}

// Help returns at once, while version is only noted, so a help switch further on still wins. The
// spellings are compared exactly, so "--HELP" is not recognised, unlike the switches found through
// HasSwitch.
TLiteInfoRequest LiteInfoRequest(const std::vector<std::string>& args)
{
    TLiteInfoRequest r = TLiteInfoRequest::None;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-help" || a == "-h" || a == "-?" || a == "/?") return TLiteInfoRequest::Help;
        if (a == "--version" || a == "-version") r = TLiteInfoRequest::Version;
    }
    return r;
}

// Nothing ties this text to ParseCommandLine: a switch added or renamed there has to be changed
// here by hand.
std::string LiteUsageText()
{
    return "Usage: MorvaneLite [switches]\n"
           "Switches start with \"-\" or \"/\", in any case; a value is the next argument.\n"
           "  -settings <folder>      settings folder instead of ~/.config/MorvaneLite/ (settings file, log, data)\n"
           "  -port <n>               local port of outgoing device connections\n"
           "  -debug                  start in the service view\n"
           "  -SW                     draw without hardware help\n"
           "  -user <name> -pass <pw> SSH login for the device window (-user:name, -pass:pw also)\n"
           "  -direct -ip <addr> -port <n> -mode <0|1|2> -settings <folder> -kind <kind>\n"
           "                          open one device window directly (mode 0 TCP, 1 SSH, 2 SSH over IPv6;\n"
           "                          kind para, visu, data, offline, ...)\n"
           "  -SSHInit -IP <addr> -Port <n> -Mode <m> -SN <serial> -settings <folder> -FP <fingerprint>\n"
           "                          SSH commissioning of a device\n"
           "  -MassFW <ini>           firmware update of a list of devices, one after the other, from an\n"
           "                          INI file (section and key names in any case):\n"
           "                            [DEVICE]  <name>=<IPv4 address>[:<port>]  one line per device, in order\n"
           "                            [PROGRAM] FWFile=<update package, the ZIP file>\n"
           "                                      BackUpDir=<folder for parameter backups, logs and temporary\n"
           "                                                 files; default: the INI file's folder>\n"
           "                                      BACKUP=0  no parameter backup before the update (default: backup)\n"
           "  -Velt <page>            start page of a Veltris web page window\n"
           "  --help                  this text\n"
           "  --version               the version\n"
           "Keys in the window: \"l\" opens the run log.\n";
}

} // namespace mv
