/*
 * Asks the user for one or more texts in a modal dialog whose edits share a character set, an
 * optional mask and a maximum length. The call first offers the request to a process-wide hook and
 * builds and runs the form only if the hook gives no result. Pressing OK passes through the form's
 * close query, which keeps the dialog open until the last edit is filled and valid and the
 * caller's own check agrees. The caller's values change only when the input is accepted.
 */
#include "MaskInputBox.h"

#include "MvQtText.h"
#include "MvUiMisc.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace mv {

namespace mv_maskinput_detail {

// Created on first use, so it does not depend on the order of static initialisation. It starts
// empty, which means the real dialog is used.
TMaskedInputHook& MaskInputHook()
{
    static TMaskedInputHook hook;
    return hook;
}

// Scales without overflow through a 64-bit product and rounds to nearest by adding half the
// divisor: 50 * 7 / 4 is 87.5 and gives 88. This holds for the non-negative sizes used here.
int MulDivDlg(int a, int b, int c) { return static_cast<int>((static_cast<int64_t>(a) * b + c / 2) / c); }


// Distance from the top of the widget to its text baseline, used to bring a caption and its edit
// onto one line.
int TextBaseline(const QWidget& w)
{
    return w.fontMetrics().ascent() + 1 + w.contentsRect().top();
}

} // namespace mv_maskinput_detail

using namespace mv_maskinput_detail;

// A leading control character marks a prompt whose input is hidden, and at least one more
// character must follow as the caption. The cast matters: with a signed char, a byte above 127, as
// in a UTF-8 umlaut, would be negative and count as a marker.
bool MaskedPromptHidden(const std::string& p) { return p.size() >= 2 && static_cast<unsigned char>(p[0]) < 32; }

void SetMaskedInputHook(TMaskedInputHook hook) { MaskInputHook() = std::move(hook); }

// Refuses typed characters outside the set with a beep. Keys without printable text, such as
// Backspace or Enter, go straight to the base class. The set holds single bytes, so a character
// above 255, for example the euro sign at 8364, is refused whatever the set contains.
void TCustomMaskEdit::keyPressEvent(QKeyEvent* e)
{
    const QString t = e->text();
    if (!t.isEmpty() && t.at(0).isPrint()) {
        const char32_t c = t.at(0).unicode();
        if (c > 255 || !FCharSet.Contains(static_cast<uint8_t>(c))) {
            MyBeepCond(1000, 100, true);
            e->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(e);
}

void TCustomMaskEdit::ValidateEdit()
{
    // Reset on each call, so that an earlier failure does not stick once the text has been
    // corrected.
    FValOk = true;
    if (!FMask.InputMask.isEmpty() && !hasAcceptableInput()) ValidateError();
}

// Returns the edits in the order of the form's children, which is the order of creation and so
// that of the prompts. Raising or lowering an edit would change this order and mix up the values.
std::vector<TCustomMaskEdit*> TMaskedInputQueryForm::Edits() const
{
    std::vector<TCustomMaskEdit*> out;
    for (QObject* o : children())
        if (auto* e = qobject_cast<TCustomMaskEdit*>(o)) out.push_back(e);
    return out;
}

bool TMaskedInputQueryForm::CloseQuery() { return !FCloseQueryFunc || FCloseQueryFunc(); }

// Both accept and reject end here. Cancelling skips the query, so the user can leave the dialog
// whatever the edits hold.
void TMaskedInputQueryForm::done(int r)
{
    if (r != QDialog::Rejected && !CloseQuery()) return;
    QDialog::done(r);
}

std::unique_ptr<TMaskedInputQueryForm> CreateMaskedInputForm(const std::string& ACaption,
                                                             const std::vector<std::string>& APrompts,
                                                             const std::vector<std::string>& AValues,
                                                             const TCharSet& Charset, int32_t MaxLen,
                                                             const std::string& Mask,
                                                             const TInputCloseQueryFunc& CloseQueryFunc)
{
    if (AValues.size() < APrompts.size())
        throw EInvalidOperation("Length of value array must be >= length of prompt array");
    // The layout below uses the last edit without a null check and so needs at least one prompt.
    if (APrompts.empty()) throw EInvalidOperation("Prompt array must not be empty");

    auto form = std::make_unique<TMaskedInputQueryForm>();
    // The labels, edits and buttons become children of the form and are deleted with it; the
    // returned pointer owns the form.
    TMaskedInputQueryForm* f = form.get();
    f->setWindowTitle(ToQ(ACaption));
    f->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    const QSize letters = f->fontMetrics().size(Qt::TextSingleLine,
                                                QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // X is the average letter width and Y the text height of the form's font. Sizes are given in
    // quarters of X and eighths of Y, so the dialog grows with the font: with X = 7, a margin of 8
    // units is 14 pixels.
    const int X = letters.width() / 52;
    const int Y = letters.height();

    auto caption = [](const std::string& p) { return ToQ(MaskedPromptHidden(p) ? p.substr(1) : p); };
    int widest = 0;
    // The captions are measured before the layout so that all edits can start in the same column.
    for (const std::string& p : APrompts) {
        QLabel probe(caption(p));
        probe.adjustSize();
        widest = std::max(widest, probe.width());
    }
    widest += X;
    const int clientWidth = MulDivDlg(widest + 180, X, 4);
    int top = MulDivDlg(8, Y, 8);
    const TMvEditMask mask = ConvertEditMask(Mask);
    TCustomMaskEdit* last = nullptr;
    for (size_t i = 0; i < APrompts.size(); ++i) {
        auto* lab = new QLabel(caption(APrompts[i]), f);
        lab->setWordWrap(true);
        lab->setMaximumWidth(widest);
        lab->adjustSize();
        lab->move(MulDivDlg(8, X, 4), top);
        auto* ed = new TCustomMaskEdit(f);
        ed->ParentForm = f;
        ed->FCharSet = Charset;
        ed->FMask = mask;
        ed->setInputMask(mask.InputMask);
        if (MaskedPromptHidden(APrompts[i])) ed->setEchoMode(QLineEdit::Password);
        ed->setMaxLength(MaxLen > 0 ? MaxLen : 32767);
        ed->adjustSize();
        const int edLeft = lab->x() + widest;
        // Places the edit beside the last line of a wrapped caption with both baselines level: a
        // label 32 high with Y = 16 moves the edit 16 down.
        const int edTop = lab->y() + lab->height() - Y + (TextBaseline(*lab) - TextBaseline(*ed));
        ed->setGeometry(edLeft, edTop, std::max(20, clientWidth - edLeft - MulDivDlg(8, X, 4)), ed->height());
        // Set after the mask so that the mask applies to the preset text. It does not pass the key
        // filter, so the character set is not checked for it.
        ed->setText(ToQ(AValues[i]));
        ed->selectAll();
        lab->setBuddy(ed);
        top = ed->y() + ed->height() + 5;
        last = ed;
    }
    const int btnTop = last->y() + last->height() + 15;
    const int btnW = MulDivDlg(50, X, 4);
    const int btnH = MulDivDlg(14, Y, 8);
    auto* ok = new QPushButton(QStringLiteral("OK"), f);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    ok->setGeometry(clientWidth - 2 * (btnW + MulDivDlg(8, X, 4)), btnTop, btnW, btnH);
    QObject::connect(ok, &QPushButton::clicked, f, &QDialog::accept);
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), f);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setGeometry(clientWidth - MulDivDlg(8, X, 4) - btnW, btnTop, btnW, btnH);
    QObject::connect(cancel, &QPushButton::clicked, f, &QDialog::reject);
    f->setFixedSize(clientWidth, cancel->y() + cancel->height() + 13);

    // The query outlives this call, so it keeps the count and a copy of the caller's function. The
    // raw pointers to form and edit stay valid because the form itself holds the query.
    const size_t prompts = APrompts.size();
    f->FCloseQueryFunc = [f, last, prompts, CloseQueryFunc] {
        last->ValidateEdit();
        // Only the last edit must be filled and valid; the others are judged by the caller's
        // function, which gets the texts in prompt order. If that function declines, control falls
        // through to the beep and the dialog stays open.
        if (!last->text().trimmed().isEmpty() && last->isValid()) {
            if (!CloseQueryFunc) return true;
            std::vector<std::string> texts;
            for (TCustomMaskEdit* e : f->Edits())
                if (texts.size() < prompts) texts.push_back(FromQ(MaskedEditText(*e, e->FMask)));
            if (CloseQueryFunc(texts)) return true;
        }
        MyBeepCond(1000, 100, true);
        return false;
    };
    return form;
}

bool MaskedInputBox(const std::string& ACaption, const std::vector<std::string>& APrompts,
                    std::vector<std::string>& AValues, const TCharSet& Charset, int32_t MaxLen,
                    const std::string& Mask, const TInputCloseQueryFunc& CloseQueryFunc)
{
    // Checked here as well, because a hook can answer before the form and its own checks are
    // reached.
    if (AValues.size() < APrompts.size())
        throw EInvalidOperation("Length of value array must be >= length of prompt array");
    if (APrompts.empty()) throw EInvalidOperation("Prompt array must not be empty");
    if (const TMaskedInputHook& hook = MaskInputHook()) {
        // The hook works on a copy, which is taken over only if it returns true. False counts as
        // cancelled, and no result at all leads on to the dialog.
        std::vector<std::string> values = AValues;
        if (const std::optional<bool> r = hook(ACaption, APrompts, values)) {
            if (*r) AValues = values;
            return *r;
        }
    }
    auto form = CreateMaskedInputForm(ACaption, APrompts, AValues, Charset, MaxLen, Mask, CloseQueryFunc);
    if (QScreen* s = QGuiApplication::primaryScreen())
        form->move(s->availableGeometry().center() - form->rect().center());
    if (form->exec() != QDialog::Accepted) return false;
    const std::vector<TCustomMaskEdit*> edits = form->Edits();
    // Values beyond the number of prompts keep their content.
    for (size_t i = 0; i < edits.size() && i < AValues.size(); ++i)
        AValues[i] = FromQ(MaskedEditText(*edits[i], edits[i]->FMask));
    return !edits.empty() && edits.back()->isValid();
}

// Form for a single prompt; the accepted text is trimmed, and on cancel Value stays as it was.
bool MaskedInputBox(const std::string& ACaption, const std::string& APrompt, std::string& Value,
                    const TCharSet& Charset, int32_t MaxLen, const std::string& Mask)
{
    std::vector<std::string> values{Value};
    if (!MaskedInputBox(ACaption, {APrompt}, values, Charset, MaxLen, Mask, nullptr)) return false;
    Value = Trim(values[0]);
    return true;
}

} // namespace mv

#include "moc_MaskInputBox.cpp"
