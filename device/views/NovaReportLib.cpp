/*
 * Runs one report per call through function pointers looked up in a shared library. Each report
 * method gives CallReport an export name and a lambda that passes the C++ strings on as C
 * pointers; CallReport opens the library, finds the export, runs the lambda and turns the return
 * code into a result. The library handle lives on CallReport's stack, so the library is closed on
 * every way out, after the reason has been copied into the result.
 */
#include "NovaReportLib.h"

#include "MvReportApi.h"

#include <QCoreApplication>
#include <QDir>

#include <dlfcn.h>

#include <filesystem>
#include <functional>
#include <vector>

namespace mv {

namespace mv_novareportlib_detail {
// Opens the library for one call and closes it after.
class TReportLibHandle {
public:
    explicit TReportLibHandle(const std::string& path)
    {
        if (!std::filesystem::path(path).is_absolute()) {
            FError = "report library path is not absolute: " + path;
            return;
        }
        // RTLD_NOW makes a library with unresolved functions fail here, with a reason, instead of
        // in the middle of a report. RTLD_LOCAL keeps its symbols from serving libraries loaded
        // later.
        FHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!FHandle) {
            const char* e = dlerror();
            FError = "report library not loaded: " + (e ? std::string(e) : path);
        }
    }
    ~TReportLibHandle()
    {
        if (FHandle) dlclose(FHandle);
    }
    // A copy would close the same handle a second time.
    TReportLibHandle(const TReportLibHandle&) = delete;
    TReportLibHandle& operator=(const TReportLibHandle&) = delete;

    template <class F>
    F Find(const char* name)
    {
        // Leaves the constructor's error in place, so CallReport gives the reason for the failed
        // opening and not a missing export.
        if (!FHandle) return nullptr;
        void* p = dlsym(FHandle, name);
        if (!p) FError = std::string("report library without export ") + name;
        return reinterpret_cast<F>(p);
    }
    std::string LastError()
    {
        // Must run while the library is still open, and returns a copy because the pointer may
        // lead into the library's own memory.
        auto fn = Find<TReportLastErrorFn>("ReportLastError");
        const char* s = fn ? fn() : nullptr;
        return s && *s ? std::string(s) : std::string("no report made");
    }
    const std::string& Error() const { return FError; }

private:
    void* FHandle = nullptr;
    std::string FError;
};

template <class F>
TNovaReportResult CallReport(const std::string& path, const char* name, const std::function<int32_t(F)>& call)
{
    TReportLibHandle lib(path);
    F fn = lib.Find<F>(name);
    if (!fn) return {false, lib.Error()};
    if (call(fn) == CReportMade) return {true, {}};
    return {false, lib.LastError()};
}
} // namespace mv_novareportlib_detail
using namespace mv_novareportlib_detail;

std::string TNovaReportLib::DefaultPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(CReportLibName)).toStdString();
}

TNovaReportResult TNovaReportLib::Kalibrator(QWidget* Par, const std::map<std::string, std::string>& Dict,
                                             const std::string& FN, const std::string& OutDir) const
{
    std::vector<TMvReportPair> pairs;
    pairs.reserve(Dict.size());
    for (const auto& [k, v] : Dict) pairs.push_back({k.c_str(), v.c_str()});
    // Borrows pointers into Dict and pairs, which both outlive the call. data() is taken after the
    // last push_back, since growth would move the array.
    const TMvReportDict dict{pairs.data(), pairs.size()};
    return CallReport<TKalibratorReportFn>(FPath, "KalibratorReport", [&](TKalibratorReportFn fn) {
        return fn(Par, &dict, FN.c_str(), OutDir.c_str(), nullptr);
    });
}

TNovaReportResult TNovaReportLib::Nova(QWidget* Par, const std::string& FN, const std::string& OutDir) const
{
    return CallReport<TNovaReportFn>(FPath, "NovaReport",
                                     [&](TNovaReportFn fn) { return fn(Par, FN.c_str(), OutDir.c_str(), nullptr); });
}

TNovaReportResult TNovaReportLib::NovaRCM(QWidget* Par, const std::string& User, const std::string& Comment,
                                          const std::string& Date, const std::string& SrcFile,
                                          const std::string& OutDir, bool WithFCM) const
{
    return CallReport<TNovaRCMReportFn>(FPath, "NovaRCMReport", [&](TNovaRCMReportFn fn) {
        return fn(Par, User.c_str(), Comment.c_str(), Date.c_str(), SrcFile.c_str(), OutDir.c_str(), WithFCM ? 1 : 0,
                  nullptr);
    });
}

} // namespace mv
