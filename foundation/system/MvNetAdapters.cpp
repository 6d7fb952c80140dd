/*
 * Walks the system's interface list and reduces it to one IPv4 line per adapter, from which
 * GetNetworkCons takes a single address, asking FNetworkChooser only when several are found.
 */
#include "MvNetAdapters.h"

#include <fmt/printf.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <set>

namespace mv {

TNetworkChooser FNetworkChooser;

bool GetNetWorkIPList(TStringList& conLst)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        std::set<std::string> done;
        for (ifaddrs* a = list; a; a = a->ifa_next) {
            // ifa_addr is null for an interface without an address, so that test has to come
            // before sa_family is read.
            if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP)) continue;
            // Loopback is no adapter a client could reach this server through.
            if (a->ifa_flags & IFF_LOOPBACK) continue;
            if (!done.insert(a->ifa_name).second) continue;  // an adapter's first address only
            char buf[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, buf, sizeof buf);
            conLst.Add(fmt::sprintf("%s=%s", a->ifa_name, buf));
        }
        freeifaddrs(list);
    }
    return conLst.Count() > 1;
}

bool GetNetworkCons(std::string& ipString)
{
    // The list starts empty here, so its count speaks for this call's adapters alone.
    TStringList l;
    const bool several = GetNetWorkIPList(l);
    if (l.Count() == 0) ipString.clear();
    else if (l.Count() == 1 || !FNetworkChooser) ipString = l.ValueFromIndex(0);
    else ipString = FNetworkChooser(l);
    return several;
}

} // namespace mv
