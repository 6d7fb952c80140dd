// Kinds, buttons and results of the standard message dialog, shared by the core (which asks for
// dialogs) and the interface layer (which shows them).
#pragma once

#include <cstdint>

namespace mv {

enum TMsgDlgType : uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn : uint16_t {
    mbYes = 1 << 0, mbNo = 1 << 1, mbOK = 1 << 2, mbCancel = 1 << 3, mbAbort = 1 << 4,
    mbRetry = 1 << 5, mbIgnore = 1 << 6
};
using TMsgDlgButtons = uint16_t;
// Modal results as the message service reports them.
enum TModalResult : int32_t { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                              mrYes = 6, mrNo = 7 };

} // namespace mv
