/*
 * Defines the storage behind the program-wide record, the folder table and the two tables that may
 * be changed at run time.
 */
#include "MvGlobalInfo.h"

#include "UnitLog.h"

namespace mv {

TGlobalInfo FGlobal;
std::array<std::string, EnumCount<TSubDir>> FSubDir;

// The light row, but for entry 5.
std::array<TColor, 9> CPhaseCol = {0xFF0000, 0x008CFF, 0x008000, 0x800080, 0x808000,
                                   0x0045FF, 0x008000, 0x800080, 0xFF0000};

// Texts are matched by position, so inserting one shifts all later ones.
std::array<std::string, EnumCount<TMvEvtReason>> CMvEvtReasTxt = {
    "--",           "Geplante Schaltung", "Eigenes Netz", "Lieferanten-Netz", "Durch Dritte",
    "Hoehere Gewalt", "Test",             "U1:Benutzer",  "U2:Benutzer",      "U3:Benutzer",
    "Freigabe Löschen"};

} // namespace mv
