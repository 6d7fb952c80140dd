// The desk containers: a scroll box that holds station tiles and group boxes, and a group box that
// holds tiles and can show a summary picture of them instead (caption and time, the tiles' panel
// values, a red time-out strip and a status button). Both take dropped tiles and groups from the
// user (with the right to rearrange the desk) and keep their place in a TBasicRec.
// User-interface thread only.
#pragma once

#include "MviDeskTile.h"

#include <QGroupBox>
#include <QImage>
#include <QScrollArea>

#include <functional>
#include <string>

class QLabel;

namespace mv {

class TMvScrollBox;

// The scroll box whose client W is (tiles and groups on the desk have the client as parent).
TMvScrollBox* DeskScrollBoxOf(QWidget* W);
// After a tile left container G: an emptied group box goes, another one fits its width to the rest.
void TidyDeskContainer(QWidget* G);
// Lays out the children of Par aligned left (side by side, by their left edge) or top (stacked).
void DeskRealign(QWidget* Par, const QRect& Client);

class TMvGroupBox : public QGroupBox, public IDeskDropTarget {
    Q_OBJECT
public:
    explicit TMvGroupBox(QWidget* Owner = nullptr);
    ~TMvGroupBox() override;

    std::function<std::string(TMvGroupBox&)> OnDevIniNam;
    std::function<void(TMvGroupBox&)> OnStatusBtn;
    TMvScrollBox* FTmpPar = nullptr;  // borrowed: the summary paints that box's tiles

    const TBasicRec& GroupRec() const { return FGrpRec; }
    void SetMvGroupRec(const TBasicRec& Rec);
    void SetGrpCapt(const std::string& Text);
    std::string GetFontStr() const;
    int32_t FileIdx() const { return FGrpRec.Idx; }
    bool GrpDisp() const { return FGrpRec.GrpDisp; }
    bool GrpStatus() const { return FGrpRec.GrpStatus; }
    bool GrpStretch() const { return FGrpRec.GrpStretch; }
    const std::string& BackFile() const { return FGrpRec.Comment; }
    void SetPicNew(bool v) { FPicNew = v; }
    void SetFromDev(bool v) { FFromDev = v; }
    bool HasPicture() const { return !FPicture.isNull(); }
    QRect StatusBtn() const { return FStatusBtn; }
    TCtrlAlign Align() const { return FAlign; }
    void SetAlign(TCtrlAlign a) { FAlign = a; }

    int32_t CalcII(int32_t II) const;
    bool ZeichneBild(TMvCanvas& Can, const QRect& R);
    // Paints the summary picture now, so that FTmpPar set around the call takes effect.
    void GrpToMonitor() { repaint(); }
    void AdapdGrpBoxWidth();
    void ExchangeAlign(TCtrlAlign Alg, QSize Sz);
    // Clears Stream; the picture as PNG only when it changed since it was handed out last.
    void GetPicStream(QByteArray& Stream);
    // The area the tiles are laid out in.
    QRect ClientArea() const;
    void Realign() { DeskRealign(this, ClientArea()); }

    bool GrpDragOver(QWidget* Source);
    void GrpDragDrop(QWidget* Source, QPoint Pos);
    bool DeskDragOver(QWidget* Source, QWidget* Sender, QPoint Global) override;
    void DeskDragDrop(QWidget* Source, QWidget* Sender, QPoint Global) override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool StatusBtnShown() const;

    bool FFromDev = false, FPicNew = false;
    TBasicRec FGrpRec;
    QRect FStatusBtn;
    QImage FPicture;
    int32_t FLWid = 0, FLHei = 0;
    TCtrlAlign FAlign = TCtrlAlign::alNone;
    TDeskDragger FDrag;
};

class TMvScrollBox : public QScrollArea {
    Q_OBJECT
public:
    explicit TMvScrollBox(QWidget* Owner = nullptr);
    ~TMvScrollBox() override;

    std::function<std::string(TMvScrollBox&)> OnDevIniNam;
    // The widget tiles and groups are placed on.
    QWidget* Client() const { return FClient; }
    const TBasicRec& MvScrollRec() const { return FMvScrollRec; }
    void SetMvScrollRec(const TBasicRec& Rec);
    const std::string& PicFilNam() const { return FPicFilNam; }
    void SetPicFile(const std::string& Name);
    TMvGroupBox* MvParGrp() const { return FMvParGrp; }
    void SetMvParGrp(TMvGroupBox* G) { FMvParGrp = G; }
    int32_t FileIdx() const { return FMvScrollRec.Idx; }
    QSize GetSize() const;
    void SetPicNew(bool v) { FPicNew = v; }
    void SetFromDev(bool v) { FFromDev = v; }
    void CheckCreateImage();
    void GetPicStream(QByteArray& Stream);
    QLabel* Image() const { return FImage; }
    // The client grows to hold every child.
    void FitClient();

    bool SBDragOver(QWidget* Sender, QWidget* Source, QPoint Global);
    void SBDragDrop(QWidget* Sender, QWidget* Source, QPoint Global);

protected:
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    std::string FPicFilNam;
    TBasicRec FMvScrollRec;
    bool FFromDev = false, FPicNew = false;
    TMvGroupBox* FMvParGrp = nullptr;
    int32_t FCursOff = 5;
    QWidget* FClient = nullptr;
    QLabel* FImage = nullptr;
    QImage FPicture;
};

}  // namespace mv
