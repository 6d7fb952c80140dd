// The device user editor, built with its own work: created into `FFormSSHInit` with its close
// procedure, or nullptr while its class is not there; the tile menu then shows its entry
// disabled and says so.
#include "FrmMain.h"

namespace mv {

bool TFrmMain::UserEditorBuilt() { return false; }

TFormBasic* TFrmMain::CreateUserEditor() { return nullptr; }

} // namespace mv
