// The About box: program name and version; a double click on the name turns the texts into 20
// rotating coloured half circles.
#pragma once

#include "LiteDialog.h"

#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTimer;

namespace mv {

class TAboutArcs;

class TFrmAbout : public TLiteDialog {
    Q_OBJECT
public:
    explicit TFrmAbout(QWidget* parent = nullptr);

    QLabel *Text1 = nullptr, *TextVer = nullptr, *Text2 = nullptr, *Text3 = nullptr, *Text4 = nullptr,
           *Text5 = nullptr;
    QPushButton* btnOk = nullptr;
    QTimer* Timer1 = nullptr;
    TAboutArcs* FArcLst = nullptr;  // created when the animation starts
    bool FBack = false;

    void SetVer(const std::string& version);
    void Text1DblClick();
    void Timer1Timer();
    // Start angles of the arcs (for tests).
    std::vector<int> ArcAngles() const;
    void ReverseDirection() { FBack = !FBack; }

protected:
    bool eventFilter(QObject* obj, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void FadeNext(size_t i);
    QWidget* FTextLayout = nullptr;
};

} // namespace mv
