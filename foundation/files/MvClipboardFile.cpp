/*
 * Keeps one process-wide hook behind a mutex and passes file names on to it.
 */
#include "MvClipboardFile.h"

#include <mutex>

namespace mv {

namespace {
std::mutex GHookLock;
TClipboardFileHook& Hook()
{
    static TClipboardFileHook hook;
    return hook;
}
} // namespace

void SetClipboardFileHook(TClipboardFileHook hook)
{
    std::lock_guard lock(GHookLock);
    Hook() = std::move(hook);
}

bool PutFileOnClipboard(const std::string& FileName)
{
    TClipboardFileHook hook;
    {
        // Copied under the lock but called after it, so a hook may itself install another without
        // deadlock.
        std::lock_guard lock(GHookLock);
        hook = Hook();
    }
    return hook ? hook(FileName) : false;
}

} // namespace mv
