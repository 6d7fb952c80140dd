// A modal dialog that asks for one or more texts, each in a masked edit that takes only the keys
// of a character set and must fit its mask before OK closes the dialog.
#pragma once

#include "MviEditMask.h"
#include "MvSettingStr.h"

#include <QDialog>
#include <QLineEdit>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace mv {

// The class library's error for an operation the object cannot do in its state.
class EInvalidOperation : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

using TInputCloseQueryFunc = std::function<bool(const std::vector<std::string>& values)>;

class TMaskedInputQueryForm;

class TCustomMaskEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TCustomMaskEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}

    TCharSet FCharSet;
    TMvEditMask FMask;
    TMaskedInputQueryForm* ParentForm = nullptr;

    bool isValid() const { return FValOk; }
    // Checks the text against the mask; a text that does not fit clears isValid, quietly.
    void ValidateEdit();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool FValOk = false;
    void ValidateError() { FValOk = false; }
};

class TMaskedInputQueryForm : public QDialog {
    Q_OBJECT
public:
    explicit TMaskedInputQueryForm(QWidget* parent = nullptr) : QDialog(parent) {}

    std::function<bool()> FCloseQueryFunc;
    std::vector<TCustomMaskEdit*> Edits() const;
    bool CloseQuery();

    void done(int r) override;
};

// A prompt of two or more characters that begins with a control character asks for a hidden
// text; its caption is the rest.
bool MaskedPromptHidden(const std::string& prompt);

// The dialog built and not shown (the caller runs it). Too few values or no prompts raise
// EInvalidOperation before any window exists.
std::unique_ptr<TMaskedInputQueryForm> CreateMaskedInputForm(const std::string& ACaption,
                                                             const std::vector<std::string>& APrompts,
                                                             const std::vector<std::string>& AValues,
                                                             const TCharSet& Charset, int32_t MaxLen,
                                                             const std::string& Mask,
                                                             const TInputCloseQueryFunc& CloseQueryFunc);

bool MaskedInputBox(const std::string& ACaption, const std::vector<std::string>& APrompts,
                    std::vector<std::string>& AValues, const TCharSet& Charset, int32_t MaxLen,
                    const std::string& Mask, const TInputCloseQueryFunc& CloseQueryFunc);
// One prompt: on true, Value is the entered text trimmed.
bool MaskedInputBox(const std::string& ACaption, const std::string& APrompt, std::string& Value,
                    const TCharSet& Charset, int32_t MaxLen, const std::string& Mask);

// Answers the dialog in place of the user (tests, scripted hosts): a result replaces the dialog,
// nothing lets it show. An empty hook removes it.
using TMaskedInputHook = std::function<std::optional<bool>(const std::string& caption,
                                                          const std::vector<std::string>& prompts,
                                                          std::vector<std::string>& values)>;
void SetMaskedInputHook(TMaskedInputHook hook);

} // namespace mv
