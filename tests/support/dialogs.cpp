// Answers for the modal dialogs that tests expect, and the watch for those they do not.
#include "platform/qt/inputdialog.h"
#include "testkit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Parent of every poll that answers a dialog; owned by the application, so a poll still
// waiting when a test ends is freed too.
QObject& Answers() {
    static QObject* answers = new QObject(qApp);
    return *answers;
}

// Answers being run, during which their dialog is still open.
int running = 0;

void Run(const std::function<void(QWidget*)>& answer, QWidget* modal) {
    ++running;
    answer(modal);
    --running;
}

bool AnswerExpected() {
    if (running > 0)
        return true;
    for (const QTimer* poll : Answers().findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) {
        if (poll->isActive())
            return true;
    }
    return false;
}

// The modal dialog open, leaving out the box that says a picture is being made: it closes by
// itself, and a test that gives up on the picture does so on purpose.
QWidget* DialogToAnswer() {
    QWidget* modal = QApplication::activeModalWidget();
    return qobject_cast<QProgressDialog*>(modal) ? nullptr : modal;
}

QString TextOf(QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal))
        return box->text();
    if (auto* input = dynamic_cast<platform::InputDialog*>(modal))
        return input->prompt()->text();
    return modal->windowTitle();
}

} // namespace

void WatchForUnexpectedDialogs() {
    auto* watch = new QTimer(qApp);
    // A dialog is failed when seen on two ticks in a row: a standing answer polls in between.
    auto suspect = std::make_shared<QPointer<QWidget>>();
    QObject::connect(watch, &QTimer::timeout, [suspect] {
        QWidget* modal = DialogToAnswer();
        if (!modal || AnswerExpected()) {
            *suspect = nullptr;
            return;
        }
        if (*suspect != modal) {
            *suspect = modal;
            return;
        }
        *suspect = nullptr;
        ADD_FAILURE() << "a dialog opened that the test does not answer: \""
                      << TextOf(modal).toStdString() << "\"";
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    });
    watch->start(10);
}

int DropWaitingAnswers() {
    int dropped = 0;
    for (QTimer* poll : Answers().findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) {
        dropped += poll->isActive();
        delete poll;
    }
    return dropped;
}

void AnswerModal(std::function<void(QWidget*)> answer) {
    auto* poll = new QTimer(&Answers());
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(poll, &QTimer::timeout, [poll, clock, answer = std::move(answer)] {
        if (QWidget* modal = DialogToAnswer()) {
            poll->stop();
            poll->deleteLater();
            Run(answer, modal);
        } else if (clock->elapsed() > 5000) {
            poll->stop();
            poll->deleteLater();
            ADD_FAILURE() << "no modal dialog opened";
        }
    });
    poll->start(5);
}

void AnswerMessageBox(SeenBox* seen, bool byKey) {
    AnswerModal([seen, byKey](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr) << "the open dialog is not a message box";
        if (seen)
            *seen = {.text = box->text(), .title = box->windowTitle(), .icon = box->icon()};
        if (byKey)
            QTest::keyClick(box, Qt::Key_Return);
        else
            box->button(QMessageBox::Ok)->click();
    });
}

void AcceptMessageBox(const std::function<void(QMessageBox*)>& inside) {
    AnswerModal([inside](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr) << "the open dialog is not a message box";
        if (inside)
            inside(box);
        box->accept();
    });
}

void AnswerInputBox(std::function<void(platform::InputDialog*)> answer) {
    AnswerModal([answer = std::move(answer)](QWidget* modal) {
        auto* dialog = dynamic_cast<platform::InputDialog*>(modal);
        ASSERT_NE(dialog, nullptr) << "the open dialog is not an input box";
        answer(dialog);
    });
}

StandingAnswer::StandingAnswer(std::function<void(QWidget*)> answer)
    : poll_(std::make_unique<QTimer>()) {
    QObject::connect(poll_.get(), &QTimer::timeout, [answer = std::move(answer)] {
        if (QWidget* modal = DialogToAnswer())
            Run(answer, modal);
    });
    poll_->start(1);
}

StandingAnswer::~StandingAnswer() = default;
