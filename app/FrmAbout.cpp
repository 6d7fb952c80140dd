/*
 * Builds a frameless dialog whose labels can give way to an animation. A double click on Text1,
 * caught by the event filter, starts FadeNext, which works through the labels one after another
 * and then creates the arc widget and starts Timer1. From then on each tick writes new angles and
 * a colour into that widget and asks it to repaint, while a click on it flips FBack for the next
 * tick. FArcLst stays null until the fading is over, and the methods use this to tell the two
 * stages apart.
 */
#include "FrmAbout.h"

#include "LiteImages.h"
#include "MvQtText.h"
#include "NovaComTypes.h"

#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace mv {

// The 20 half circles around one centre; a click anywhere on them reverses the rotation.
class TAboutArcs : public QWidget {
public:
    TAboutArcs(TFrmAbout* owner, QWidget* parent) : QWidget(parent), FOwner(owner)
    {
        setObjectName(QStringLiteral("FArcLst"));
        // The loops in paintEvent and Timer1Timer index 20 entries, so this size must change
        // together with both.
        StartAngle.assign(20, 0);
    }
    // In degrees, written by Timer1Timer and read when painting.
    std::vector<int> StartAngle;
    QColor Color = Qt::red;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Color, 5));
        for (int i = 0; i < 20; ++i) {
            // Position and size change together so that the centre stays at 150 + 10 = 160: i = 0
            // gives radius 10, i = 19 starts at 17 with size 286, radius 143. Radii grow by 7,
            // which leaves a gap of 2 between the 5 wide strokes.
            const double xy = 150 - 7 * i, wh = 20 + 14 * i;
            // Qt counts in sixteenths of a degree, counter-clockwise when positive; the minus
            // signs make growing angles turn clockwise.
            p.drawArc(QRectF(xy, xy, wh, wh), -StartAngle[static_cast<size_t>(i)] * 16, -180 * 16);
        }
    }
    void mousePressEvent(QMouseEvent*) override { FOwner->ReverseDirection(); }

private:
    TFrmAbout* FOwner;
};

TFrmAbout::TFrmAbout(QWidget* parent) : TLiteDialog(parent, Qt::FramelessWindowHint | Qt::Dialog)
{
    setObjectName(QStringLiteral("TFrmAbout"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(320, 360);
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(16, 16, 16, 12);
    FTextLayout = new QWidget(this);
    FTextLayout->setObjectName(QStringLiteral("lytText"));
    // The fixed size keeps the OK button in place while the labels hide one by one.
    FTextLayout->setFixedSize(320 - 32, 280);
    auto* tl = new QVBoxLayout(FTextLayout);
    tl->setContentsMargins(0, 0, 0, 0);
    auto text = [this, tl](const char* name, const QString& s, int px, const QColor& c) {
        auto* l = new QLabel(s, FTextLayout);
        l->setObjectName(QString::fromLatin1(name));
        l->setFixedWidth(273);
        l->setWordWrap(true);
        QFont f = l->font();
        // A size of 0 keeps the label's default font size.
        if (px) f.setPixelSize(px);
        l->setFont(f);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, c);
        l->setPalette(pal);
        tl->addWidget(l);
        return l;
    };
    const QColor darkOrange(0xFF, 0x8C, 0x00), azure(0xF0, 0xFF, 0xFF);
    Text1 = text("Text1", QStringLiteral("MorvaneLite"), 25, darkOrange);
    Text1->installEventFilter(this);
    TextVer = text("TextVer", QString(), 20, darkOrange);
    Text2 = text("Text2", QString::fromUtf8("© Morvane. Alle Rechte vorbehalten."), 0, azure);
    Text3 = text("Text3", QString::fromUtf8("Messtechnik für Netzqualität"), 0, azure);
    Text4 = text("Text4", QStringLiteral("Klasse-A-Messgeräte nach IEC 61000-4-30"), 0, azure);
    Text5 = text("Text5", QStringLiteral("morvane.example"), 0, azure);
    Text5->hide();
    tl->addStretch(1);
    main->addWidget(FTextLayout, 1);
    btnOk = new QPushButton(QIcon(QPixmap::fromImage(NamedImage(QStringLiteral("ok")))), QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    main->addWidget(btnOk, 0, Qt::AlignHCenter);
    connect(btnOk, &QPushButton::clicked, this, &TLiteDialog::accept);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &QTimer::timeout, this, &TFrmAbout::Timer1Timer);
}

void TFrmAbout::SetVer(const std::string& version) { TextVer->setText(QStringLiteral("Version: ") + ToQ(version)); }

void TFrmAbout::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x2D, 0x35, 0x3C, 235));
    p.setPen(QPen(QColor(0xFF, 0x8C, 0x00), 2));
    // The inset of 1 keeps the outer half of the 2 wide pen inside the window.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
}

bool TFrmAbout::eventFilter(QObject* obj, QEvent* e)
{
    if (obj == Text1 && e->type() == QEvent::MouseButtonDblClick && !FArcLst) {
        Text1DblClick();
        return true;
    }
    return QDialog::eventFilter(obj, e);
}

void TFrmAbout::Text1DblClick()
{
    if (FArcLst) return;
    FadeNext(0);
}

// Each text fades out within 0.2 s, then hides; after the last the arcs start.
void TFrmAbout::FadeNext(size_t i)
{
    QLabel* const texts[] = {Text1, TextVer, Text2, Text3, Text4, Text5};
    if (i < std::size(texts)) {
        QLabel* l = texts[i];
        auto* eff = new QGraphicsOpacityEffect(l);
        l->setGraphicsEffect(eff);
        auto* anim = new QPropertyAnimation(eff, "opacity", this);
        anim->setDuration(200);
        anim->setStartValue(1.0);
        anim->setEndValue(0.0);
        // The next fade starts only from here, so the labels never overlap in time. Text5, hidden
        // from the start, still takes its turn, so the arcs appear after about 6 × 200 ms = 1.2 s.
        connect(anim, &QPropertyAnimation::finished, this, [this, l, i] {
            l->hide();
            FadeNext(i + 1);
        });
        anim->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }
    FArcLst = new TAboutArcs(this, this);
    FArcLst->setGeometry(0, 0, width(), width());
    FArcLst->show();
    Timer1->setInterval(17);
    Timer1->start();
    // The arc widget is created last and so lies on top; without this it would take clicks where
    // its square reaches over the button.
    btnOk->raise();
}

void TFrmAbout::Timer1Timer()
{
    if (!FArcLst) return;
    const QTime now = QTime::currentTime();
    // The position runs from 0 to 299 seconds and starts again every five minutes; at 12:07:30 it
    // is 450 % 300 = 150.
    FArcLst->Color = QColor::fromRgba(AlphaColVerlauf(300, (now.minute() * 60 + now.second()) % 300));
    for (int i = 0; i < 20; ++i) {
        int& a = FArcLst->StartAngle[static_cast<size_t>(i)];
        // Arc i moves i + 1 degrees per tick, so outer arcs turn faster. The remainder keeps its
        // sign, so angles stay within -359 to 359.
        a = static_cast<int>(std::lround(FBack ? a + (i + 1) : a - (i + 1))) % 360;
    }
    FArcLst->update();
    // The innermost arc sets the pace: at -180 the next tick comes after 16 ms, at 0 after 18 + 16
    // = 34 ms, and at 359, reached when turning the other way, after 54 + 16 = 70 ms.
    Timer1->setInterval(static_cast<int>(std::lround(std::abs(FArcLst->StartAngle[0] + 180) / 10.0)) + 16);
}

// Returns a copy, empty until the arcs exist.
std::vector<int> TFrmAbout::ArcAngles() const { return FArcLst ? FArcLst->StartAngle : std::vector<int>{}; }

} // namespace mv

#include "moc_FrmAbout.cpp"
