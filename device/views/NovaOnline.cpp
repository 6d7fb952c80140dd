/*
 * Gives the online view two top-level tree nodes, one for records and one for events, each with
 * its own click and mouse handlers; the constructor sets just name and caption, and the nodes
 * follow in ConnEst, after the base class has handled the connection report.
 */
#include "NovaOnline.h"

#include "MvQtText.h"

#include <QTreeWidget>

namespace mv {

TFormOnline::TFormOnline(QWidget* owner, TMvEventLoop* loop) : TFormLayout(owner, loop) { FormCreate(); }

TFormOnline::~TFormOnline() { FormDestroy(); }

void TFormOnline::FormCreate()
{
    setObjectName(QStringLiteral("FormOnline"));
    SetCapt("Messdaten MVI-KA nova");
}

void TFormOnline::ConnEst(TSender Sender, bool Connected)
{
    TFormLayout::ConnEst(Sender, Connected);
    // A second report of the connection keeps the roots it made.
    if (FRecTreeView) return;
    FRecTreeView = NewNode(QString::fromUtf8(SRekorderDaten), imgFolderRefresh, &TFormLayout::ClickRecOverview);
    FRecTreeView->Tag = 3;
    FRecTreeView->OnMouseDown = &TFormLayout::RecAllMouseDown;
    FEvtTreeView = NewNode(QString::fromUtf8(SEreignisRekorder), imgFolderRefresh, &TFormLayout::ClickEvtOverview);
    FEvtTreeView->Tag = 3;
    FEvtTreeView->OnMouseDown = &TFormLayout::EvtAllMouseDown;
    // Signals stay blocked while the nodes go in, so no slot of the tree reacts to a half-filled
    // one.
    const bool blocked = TreeViewOpti->blockSignals(true);
    TreeViewOpti->addTopLevelItem(FRecTreeView);
    TreeViewOpti->addTopLevelItem(FEvtTreeView);
    TreeViewOpti->blockSignals(blocked);
}

} // namespace mv

#include "moc_NovaOnline.cpp"
