// The options dialog: run log, Syslog, file compression, language, data folder, idle time-out
// and eleven of the twelve curve colours.
#pragma once

#include "MvNovaStructEnums.h"

#include "LiteDialog.h"

#include <array>
#include <cstdint>

class QCheckBox;
class QColorDialog;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace mv {

class TFrmSettings : public TLiteDialog {
    Q_OBJECT
public:
    explicit TFrmSettings(QWidget* parent = nullptr);

    QTabWidget* tcSettings = nullptr;
    QWidget* tiGeneral = nullptr;
    QWidget* tiColors = nullptr;
    QCheckBox* chkLog = nullptr;
    QCheckBox* chkSyslog = nullptr;
    QLineEdit* edtSyslogIp = nullptr;
    QLineEdit* edtSyslogPort = nullptr;
    QCheckBox* chkZipFiles = nullptr;
    QComboBox* cbbLang = nullptr;
    QLabel* lblLangNote = nullptr;  // what the chosen language changes
    QPushButton* txtDataDirOutput = nullptr;
    QPushButton* BtnDataDirSelect = nullptr;
    QLineEdit* edtIdleTimeout = nullptr;
    QLabel* lblIdleTimeoutUnit = nullptr;  // the unit beside it
    std::array<QToolButton*, 11> btncol{};
    QColorDialog* cpSelectCol = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnAbort = nullptr;

    std::array<uint32_t, 12> ColArr{};
    int ActiveCol = -1;

    // Entries "German" .. "Italian"; selects the entry of the running language code.
    void FillLanguages(const QString& runningCode);
    bool LanguageChanged() const;
    TLangu ChosenLanguage() const;
    // What choosing entry `index` changes, as the note beside the list says it.
    static QString LanguageNote(int index);
    // Saves only what can be saved: an idle time-out that is no number, a Syslog port out of range
    // and Syslog without an address are refused with a message naming the field.
    void btnOkClick();
    void SetCols();
    void ClickCol(int index);
    void SetActiveColor(uint32_t argb);
    void SpeedButton1Click();
    void tcSettingsChange();
    void BtnDataDirSelectClick();
    void txtDataDirOutputClick();

private:
    int FInitialLang = 0;
    bool FSettingPanel = false;
};

} // namespace mv
