// The report library as the device windows reach it: opened for each report by its absolute
// path in the program's library folder (never by a bare name through the search path), its export
// looked up by name, called, and closed again. A missing library or export, and a report that
// made no PDF, come back as a reason the caller logs or shows.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class QWidget;

namespace mv {

struct TNovaReportResult {
    bool Made = false;   // a PDF was written (or, for a preview, prepared and exported)
    std::string Reason;  // why not
};

class TNovaReportLib {
public:
    // <program folder>/libMvFRNova_Report.so
    static std::string DefaultPath();

    explicit TNovaReportLib(std::string path = DefaultPath()) : FPath(std::move(path)) {}

    TNovaReportResult Kalibrator(QWidget* Par, const std::map<std::string, std::string>& Dict, const std::string& FN,
                                 const std::string& OutDir) const;
    TNovaReportResult Nova(QWidget* Par, const std::string& FN, const std::string& OutDir) const;
    TNovaReportResult NovaRCM(QWidget* Par, const std::string& User, const std::string& Comment,
                              const std::string& Date, const std::string& SrcFile, const std::string& OutDir,
                              bool WithFCM) const;
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

} // namespace mv
