// Inside the platform layer, and for tests: the input box's Qt dialog.
#pragma once

#include "platform/dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <string>

namespace platform {

// The prompt, the field, "Browse…" when there is a browse action, one message line, OK and
// Cancel. A path field's completion model lives only as long as the dialog.
class InputDialog : public QDialog {
public:
    InputDialog(const QString& prompt, const std::string& text, BrowseAction action,
                QWidget* parent = nullptr);

    // The field's text; a text that the box was given, by its caller or a browse action, and
    // that is still unchanged comes back as the bytes it came as, UTF-8 or not.
    std::string answer() const;

    QLabel* prompt() const { return prompt_; }
    QLineEdit* field() const { return field_; }
    // Null without a browse action.
    QPushButton* browseButton() const { return browse_; }
    QLabel* message() const { return message_; }
    QDialogButtonBox* buttons() const { return buttons_; }

    // Run on OK or Enter, before the box closes; a message it gives keeps the box open.
    void setCheck(AnswerCheck check) { check_ = std::move(check); }
    void accept() override;

private:
    void say(const std::string& message);
    void browse();
    void give(const std::string& text);

    BrowseAction action_;
    AnswerCheck check_;
    std::string given_;
    QString shownForGiven_;
    QLabel* prompt_;
    QLineEdit* field_;
    QPushButton* browse_ = nullptr;
    QLabel* message_;
    QDialogButtonBox* buttons_;
};

} // namespace platform
