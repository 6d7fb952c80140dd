// The device user editor: the commissioning form on its user list, created into `FFormSSHInit`
// with its close procedure; "Schließen" and a refused right close it like the tab's Home.
#include "FrmMain.h"
#include "FrmSSHInit.h"

namespace mv {

bool TFrmMain::UserEditorBuilt() { return true; }

TFormBasic* TFrmMain::CreateUserEditor()
{
    auto* editor = new TformSSHInit(this, Loop());
    FFormSSHInit = editor;
    std::weak_ptr<TFrmMain*> alive = FAlive;
    // Asked from inside the form's own handlers: closed after they have returned.
    editor->Close = [alive](TformSSHInit*) {
        if (auto a = alive.lock(); a && *a) (*a)->Loop()->Post([alive] {
            if (auto b = alive.lock(); b && *b) (*b)->actCloseFrameExecute();
        });
    };
    editor->SetDirectMode(FCmd.FDirectMode);
    editor->ShowUserAdmin();
    return editor;
}

} // namespace mv
