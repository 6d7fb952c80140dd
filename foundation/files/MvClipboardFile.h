// A file on the system clipboard as a file list (what a file manager's "copy" puts there). The
// clipboard belongs to the interface layer, which installs the hook at start (InstallClipboardHook).
#pragma once

#include <functional>
#include <string>

namespace mv {

using TClipboardFileHook = std::function<bool(const std::string& FileName)>;
void SetClipboardFileHook(TClipboardFileHook hook);
// Hands the file name to the hook; false without a hook or when the hook refuses it.
bool PutFileOnClipboard(const std::string& FileName);

} // namespace mv
