// The simulator's own parameter set: the modules, groups and kinds a Nova device writes, with the
// IDs the parameter window's pages are bound to, so a demo can change a value and read it back.
#include "DevSim.h"

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <vector>

namespace mv::devsim {

namespace mv_devsimsetup_detail {

struct TSetupWriter {
    std::string out;
    int depth = 0;

    void Line(const std::string& s) { out += std::string(static_cast<size_t>(depth) * 2, ' ') + s + "\n"; }
    void Open(const std::string& tag, uint32_t id, const char* name = nullptr)
    {
        Line(name ? fmt::format("<{} id=\"{}\" name=\"{}\">", tag, id, name) : fmt::format("<{} id=\"{}\">", tag, id));
        ++depth;
    }
    // The document around the modules: device, system, setup.
    void Begin()
    {
        Line("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        Line("<device name=\"MVI-KA nova\">");
        ++depth;
        Line("<system>");
        ++depth;
        Line("<setup name=\"sys\">");
        ++depth;
    }
    std::string End()
    {
        for (const char* tag : {"setup", "system", "device"}) {
            --depth;
            Line(std::string("</") + tag + ">");
        }
        return out;
    }
    void Close(const std::string& tag)
    {
        --depth;
        Line("</" + tag + ">");
    }
    // A parameter with limits; `low`/`high` empty: none written.
    void Para(uint32_t id, const char* type, const std::string& value, const std::string& def, const std::string& low,
              const std::string& high, int vis = 0, int edit = 0)
    {
        Open("parameter", id);
        Line(fmt::format("<visibility>{}</visibility>", vis));
        Line(fmt::format("<editability>{}</editability>", edit));
        Line(fmt::format("<type>{}</type>", type));
        Line(fmt::format("<value>{}</value>", value));
        Line(fmt::format("<default>{}</default>", def));
        if (!low.empty() || !high.empty())
            Line(fmt::format("<range><low>{}</low><high>{}</high></range>", low, high));
        Close("parameter");
    }
    // A choice list: items (stored value, id or 0).
    void List(uint32_t id, const char* type, const std::string& value, const std::string& def,
              std::initializer_list<std::pair<const char*, uint32_t>> items, int vis = 0, int edit = 0)
    {
        Open("parameter", id);
        Line(fmt::format("<visibility>{}</visibility>", vis));
        Line(fmt::format("<editability>{}</editability>", edit));
        Line(fmt::format("<type>{}</type>", type));
        Line(fmt::format("<value>{}</value>", value));
        Line(fmt::format("<default>{}</default>", def));
        Line("<range list=\"true\">");
        for (const auto& [v, iid] : items)
            Line(iid ? fmt::format("  <item id=\"{}\">{}</item>", iid, v) : fmt::format("  <item>{}</item>", v));
        Line("</range>");
        Close("parameter");
    }
    void Property(uint32_t id, const std::string& value, int vis = 0)
    {
        Open("property", id);
        Line(fmt::format("<visibility>{}</visibility><value>{}</value>", vis, value));
        Close("property");
    }
    void DataPoint(uint32_t id, int rec, int vis = 1)
    {
        Open("datapoint", id);
        Line(fmt::format("<visibility>{}</visibility><editability>1</editability><rec>{}</rec><default>1</default>",
                         vis, rec));
        Close("datapoint");
    }
};

} // namespace mv_devsimsetup_detail

std::string DemoSetupXml()
{
    using namespace mv_devsimsetup_detail;
    TSetupWriter w;
    w.Begin();

    // The network settings: nothing of it at the basic level.
    w.Open("swmodule", 4261413829u, "network");
    w.Open("group", 4261414144u);  // 0xFE000500
    w.Para(4261413264u, "ip-address", "192.168.1.100", "192.168.1.100", "", "", 1, 2);  // 0xFE000190
    w.Para(4261413265u, "ip-address", "255.255.255.0", "255.255.255.0", "", "", 1, 2);
    w.Para(4261413254u, "Text", "N49.45212000E11.07680000", "N0E0", "0", "30", 1, 1);   // GPS position
    w.Para(4278190467u, "Text", "NOVA01", "NOVA01", "1", "32", 1, 1);                  // IED name
    // The identification of the IEC 61850 capability file.
    const std::pair<uint32_t, const char*> icd[] = {{4278190468u, "nova.icd"}, {4278190469u, "2007"},
                                                    {4278190470u, "B"},        {4278190471u, "2007"},
                                                    {4278190472u, "B"},        {4278190473u, "nova-icd"}};
    for (const auto& [id, v] : icd) w.Para(id, "Text", v, v, "0", "64", 1, 1);
    w.Para(4261413266u, "secret", "devsim", "", "4", "32", 2, 2);                        // service password
    w.Property(4261413267u, "00-11-22-33-44-55", 1);
    w.Close("group");
    w.Close("swmodule");

    w.Open("swmodule", 4261412865u, "mvAppl");  // 0xFE000001
    w.Open("group", 4261412880u);                // 0xFE000010 basic settings
    w.Para(CSetupIdPlant, "Text", CDemoPlantName, "", "0", "32");
    w.Para(CSetupIdField, "Text", CDemoFieldName, "", "0", "32");
    // the device name the simulator answers with and writes into its record files
    w.Para(CSetupIdDevice, "Text", CDemoDeviceName, "", "0", "32");
    w.Para(4261413261u, "Text", "Abgang", "", "0", "32");
    w.List(218103808u, "Float", "50", "50", {{"50", 0}, {"60", 0}});                          // 0x0D000000
    w.Para(218169344u, "Integer", "600", "600", "1", "7200");                                   // 0x0D010000
    w.List(218234880u, "Integer", "0", "0", {{"0", 4261414400u}, {"1", 4261414401u}});         // 0x0D020000
    w.Para(218300416u, "Float", "100", "100", "50", "200");                                     // NormLLSp
    w.List(218365952u, "Integer", "1", "1", {{"0", 4261414402u}, {"1", 4261414403u}});         // flicker curve
    w.List(234881024u, "Integer", "1", "1", {{"1", 0}, {"0", 0}, {"2", 0}});                   // 0x0E000000
    w.List(234946560u, "Integer", "0", "0", {{"0", 0}, {"1", 0}, {"2", 0}, {"3", 0}, {"4", 0}}); // 0x0E010000
    w.List(235077632u, "Integer", "1", "1", {{"1", 0}, {"0", 0}});                             // 0x0E030000
    w.List(235143168u, "Integer", "0", "0",
           {{"0", 4261414656u}, {"1", 4261414657u}, {"2", 4261414658u}});                      // network form
    w.Para(235470848u, "Float", "1", "1", "0.001", "1000000");                                 // WLFU
    for (uint32_t c = 0; c < 8; ++c)                                                            // corrections
        w.Para(235601920u + 256 * c, "Float", "1", "1", "-1", "1", 1, 1);
    w.Para(235536384u, "Float", "1", "1", "0.001", "1000000");  // WLFI
    w.Para(235667456u, "Float", "230", "230", "50", "500");     // secondary nominal voltage
    w.Para(235732992u, "Float", "5", "5", "0.1", "10");         // secondary nominal current
    // time source, named by the dictionary: NTP, as the status says, over the servers below
    w.List(4261413634u, "Integer", "7", "0",
           {{"0", 0xFE000720u}, {"1", 0xFE000721u}, {"2", 0xFE000722u}, {"3", 0xFE000723u}, {"4", 0xFE000724u},
            {"5", 0xFE000725u}, {"6", 0xFE000726u}, {"7", 0xFE000727u}});
    // Central European time: UTC+1, summer time from the last Sunday of March 2:00 to the last
    // Sunday of October 3:00 (device codes: week 25, Sunday 7).
    w.Para(4261413638u, "Integer", "0", "0", "0", "1");
    w.Para(4261413639u, "Integer", "1", "0", "0", "14");
    w.Para(4261413640u, "Integer", "0", "0", "0", "59");
    w.List(4261413641u, "Integer", "1", "1", {{"0", 0xFE000728u}, {"1", 0xFE000729u}});
    const char* rule[] = {"3", "25", "2", "7", "10", "25", "3", "7"};
    for (uint32_t i = 0; i < 8; ++i) w.Para(4261413642u + i, "Integer", rule[i], rule[i], "0", "31");
    // The time sources' own settings (receiver, NMEA clock, NTP servers).
    w.List(4261413635u, "Integer", "0", "0", {{"0", 0}, {"1", 0}});
    w.Para(4261413636u, "Integer", "1", "1", "0", "1000");
    w.Para(4261413637u, "Integer", "0", "0", "-1000", "1000");
    for (uint32_t i = 0; i < 4; ++i) {
        // the servers the status names
        w.Para(4261413655u + i, "ip-address", i < 2 ? fmt::format("192.168.1.{}", i + 1) : "0.0.0.0", "0.0.0.0", "", "");
        w.Para(4261413659u + i, "Integer", "123", "123", "1", "65535");
    }
    w.List(4261413664u, "Integer", "4800", "4800", {{"4800", 0}, {"9600", 0}, {"19200", 0}});
    w.List(4261413665u, "Integer", "0", "0", {{"0", 0}, {"1", 0}});
    w.Para(4261414660u, "Uint32", "10", "10", "1", "60");  // 0xFE000704
    w.Close("group");

    w.Open("group", 4261412881u);  // limits
    w.Para(219152384u, "Float", "10", "10", "0", "100");  // 0x0D100000 slow voltage variation
    static constexpr double kHarm[49] = {2, 5, 1, 6, 0.5, 5, 0.5, 1.5, 0.5, 3.5, 0.5, 3, 0.5, 0.5, 0.5, 2, 0.5,
                                         1.5, 0.5, 0.5, 0.5, 1.5, 0.5, 1.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5,
                                         0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 100};
    for (uint32_t h = 2; h <= 50; ++h) {
        const std::string v = fmt::format("{}", kHarm[h - 2]);
        w.Para(219414528u + 256 * (h - 2), "Float", v, v, "0", "100");
    }
    w.Close("group");

    w.Open("group", 4261412882u);  // oscilloscope recorder
    w.Para(268697600u, "Uint32", "10240", "10240", "1024", "102400");   // sample rate
    w.Para(268435456u, "Uint32", "1024", "1024", "0", "1048576");       // minimum length
    w.Para(268500992u, "Uint32", "10240", "10240", "0", "1048576");     // maximum length
    w.Para(268566528u, "Uint32", "512", "512", "0", "1048576");         // pre-history
    for (uint32_t i = 0; i < 5; ++i) {
        const std::string v = fmt::format("{}", 50 + 10 * i);
        w.Para(253165568u + 65536 * i, "Float", v, v, "0", "200");       // current thresholds in %
    }
    for (uint32_t id : {268632153u, 268632154u, 268632157u, 268632158u, 268632161u, 268632162u, 268632177u,
                        268632178u})
        w.Para(id, "Boolean", "0", "0", "", "");
    w.Close("group");

    w.Open("group", 4261412883u);  // TRMS recorder
    w.Para(285212672u, "Uint32", "100", "100", "0", "100000");
    w.Para(285278208u, "Uint32", "1000", "1000", "0", "100000");
    w.Para(285343744u, "Uint32", "50", "50", "0", "100000");
    for (uint32_t id : {285409369u, 285409370u, 285409373u, 285409374u, 285409377u, 285409378u, 285409393u,
                        285409394u})
        w.Para(id, "Boolean", "0", "0", "", "");
    w.Close("group");

    w.Open("group", 4261412884u);  // ripple control
    w.Para(301989888u, "Float", "183.3", "183.3", "100", "3000");
    w.Para(302055424u, "Float", "2", "2", "0.1", "20");
    w.Close("group");

    w.Open("group", 4261412885u);  // residual current
    w.Para(335609856u, "Float", "1", "1", "0.001", "1000");
    w.Para(335740928u, "Float", "0.3", "0.3", "0.006", "30");
    w.Para(335806464u, "Float", "50", "50", "0", "100");
    w.Para(335872000u, "Float", "80", "80", "0", "100");
    w.Para(336199680u, "Float", "100", "100", "0", "1000");
    w.Para(336265216u, "Float", "0.5", "0.5", "0", "100");
    w.List(336134144u, "Integer", "0", "0", {{"0", 0}, {"1", 0}});
    w.Close("group");

    // Recording points: one group per class, the first datapoint of each mandatory.
    w.Open("group", 4278190084u);  // 0xFF000004
    uint32_t groupId = 4278190096u;
    // Frequency and voltages (f, u1..u3, u0, u12..u31), then the currents i1.. of vector 0x03.
    const std::vector<std::vector<uint32_t>> points = {
        {0x02020000u, 0x02020100u, 0x02020200u, 0x02020300u, 0x01010005u, 0x02020500u, 0x02020600u, 0x02020700u},
        {16973825u, 16973826u, 16973827u, 16973828u, 16973829u, 16973830u, 16973831u, 16973832u}};
    for (const auto& ids : points) {
        w.Open("group", groupId++);
        w.Line(fmt::format("<mandatory>{}</mandatory>", ids.front()));
        for (uint32_t i = 0; i < ids.size(); ++i) w.DataPoint(ids[i], i < 3 ? 1 : 0);
        w.Close("group");
    }
    w.Close("group");
    w.Close("swmodule");

    w.Open("swmodule", 4261412866u, "usrMan");  // service only
    w.Open("group", 4261412896u);
    w.Para(4261413376u, "Text", "service", "service", "1", "32", 2, 2);
    w.Para(4261413377u, "Integer", "3", "3", "0", "10", 2, 2);
    w.Close("group");
    w.Close("swmodule");

    return w.End();
}

std::string NewDeviceSetupXml(const std::string& radius2IP)
{
    using namespace mv_devsimsetup_detail;
    TSetupWriter w;
    w.Begin();
    w.Open("swmodule", 4261412865u, "mvAppl");  // 0xFE000001
    w.Open("group", 4261412880u);
    w.Para(4278190467u, "Text", "NOVA01", "NOVA01", "1", "32", 1, 1);
    w.Close("group");
    w.Close("swmodule");
    w.Open("swmodule", 4261412866u, "usrMan");
    w.Open("group", 4261414656u);  // 0xFE000700: password policy
    w.Para(4261414688u, "Integer", "5", "5", "0", "100", 2, 2);   // failed logins before the lock
    w.Para(4261414691u, "Integer", "8", "8", "0", "64", 2, 2);    // length
    w.Para(4261414692u, "Integer", "1", "1", "0", "64", 2, 2);    // digits
    w.Para(4261414693u, "Integer", "1", "1", "0", "64", 2, 2);    // upper case
    w.Para(4261414694u, "Integer", "1", "1", "0", "64", 2, 2);    // lower case
    w.Para(4261414695u, "Integer", "1", "1", "0", "64", 2, 2);    // others
    w.Para(4261414696u, "Integer", "3", "3", "0", "4", 2, 2);     // classes
    w.Close("group");
    w.Open("group", 4261414736u);  // 0xFE000750: authentication
    w.List(4261414737u, "Integer", "0", "0", {{"0", 4261414746u}, {"1", 4261414747u}, {"2", 4261414748u},
                                              {"3", 4261414749u}}, 2, 2);
    for (uint32_t n = 0; n < 4; ++n) {
        w.Open("group", 4261414752u + n);  // 0xFE000760 + n: RADIUS server n + 1
        w.Para(4261414762u, "ip-address", n == 1 ? radius2IP : "0.0.0.0", "0.0.0.0", "", "", 2, 2);
        w.Para(4261414763u, "Integer", "1812", "1812", "1", "65535", 2, 2);
        w.Para(4261414764u, "secret", "", "", "0", "64", 2, 2);
        w.Close("group");
    }
    w.Close("group");
    w.Close("swmodule");
    return w.End();
}

} // namespace mv::devsim
