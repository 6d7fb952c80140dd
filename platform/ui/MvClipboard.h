// The clipboard of the interface layer for the core's text lists (TClipLst) and files: installed
// once at start, it puts the core's texts and file lists on the system clipboard.
#pragma once

namespace mv {

// Sets the core's clipboard hook to the application's QClipboard. Needs a QGuiApplication.
// Texts from other threads are handed to the user-interface thread; the caller does not wait.
void InstallClipboardHook();

} // namespace mv
