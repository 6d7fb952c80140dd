// The computer's network adapters with an IPv4 address, for a server that must tell its clients
// where it can be reached. One line "name=address" per adapter that is up (its first address);
// loopback is left out.
#pragma once

#include "MvStrLists.h"

#include <functional>
#include <string>

namespace mv {

// Appends the adapter lines (not cleared first); true when the list then holds more than one.
bool GetNetWorkIPList(TStringList& conLst);

// Picks one address of several lines; the interface layer shows its selection window here.
using TNetworkChooser = std::function<std::string(const TStringList& conLst)>;
extern TNetworkChooser FNetworkChooser;

// No adapter: ""; one: its address; several: the chooser's pick (the first without a chooser).
// True when there were several.
bool GetNetworkCons(std::string& ipString);

} // namespace mv
