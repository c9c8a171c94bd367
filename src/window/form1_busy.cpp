// The busy convention and the reporting of failures, for every handler.

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include "window/form1.h"
#include "window/qt_text.h"

namespace tonemak {

Form1::BusyScope::BusyScope(Form1& form) : form_(form) {
    disableButtons();
    form_.busy_ = true;
}

Form1::BusyScope::~BusyScope() {
    form_.busy_ = false;
    if (abandoned_)
        return;
    form_.Command1->setEnabled(true);
    form_.Command2->setEnabled(true);
    form_.Command3->setEnabled(true);
    const bool wasButton = focusBefore_ == form_.Command1 || focusBefore_ == form_.Command2 ||
                           focusBefore_ == form_.Command3;
    if (wasButton && form_.focusWidget() == focusMovedTo_)
        focusBefore_->setFocus();
}

void Form1::BusyScope::disableButtons() {
    focusBefore_ = form_.focusWidget();
    form_.Command1->setEnabled(false);
    form_.Command2->setEnabled(false);
    form_.Command3->setEnabled(false);  // no play starts under a load or a write
    focusMovedTo_ = form_.focusWidget();
}

void Form1::BusyScope::lend(QPushButton* button) {
    button->setEnabled(true);
    if (focusBefore_ == button)
        button->setFocus();
}

void Form1::runBusy(const std::function<void()>& operation) {
    bool ending = false;
    {
        BusyScope busy(*this);
        try {
            operation();
        } catch (...) {
            // Once the window has been closed, whatever the operation stops with ends the
            // program unreported: Interrupted, or a failure met on the way out, such as the flush
            // of what it had written onto a full disk. Before a close, even Interrupted is a
            // failure.
            if (ended_) {
                busy.abandon();
                ending = true;
            } else {
                report(failureInFlight());
            }
        }
    }
    if (ending)
        endProgram();
}

bool Form1::runReported(const std::function<void()>& handler) {
    try {
        handler();
        return true;
    } catch (...) {
        reportFailureInFlight();
        return false;
    }
}

Error Form1::failureInFlight() const noexcept {
    try {
        return errorFromException(std::current_exception());
    } catch (...) {
        // No memory left to describe the failure.
        return outOfMemory_;
    }
}

void Form1::reportFailureInFlight() noexcept {
    if (!ended_)
        report(failureInFlight());
}

// A report that fails in turn (no memory left for the message box) is dropped, so that the
// window still goes on.
void Form1::report(const Error& error) noexcept {
    try {
        if (reporter_)
            reporter_(error);
    } catch (...) {
    }
}

void Form1::endProgram() {
    ended_ = true;
    close();
    QCoreApplication::quit();
}

QString Form1::errorText(const Error& error) {
    return QStringLiteral("Error %1: %2").arg(error.number()).arg(fromUtf8(error.description()));
}

void Form1::showErrorBox(QWidget* parent, const Error& error) {
    QString text = errorText(error);
    if (!error.path().empty())
        text += QLatin1Char('\n') + fromUtf8(error.path());
    QMessageBox::critical(parent, parent->windowTitle(), text);
}

}  // namespace tonemak
