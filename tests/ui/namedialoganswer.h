/*
 * While an instance lives, its application-wide event filter catches each QInputDialog that shows,
 * copies what it displays into public fields for the test to compare, then fills it in and closes
 * it.
 */
#pragma once

#include <QApplication>
#include <QEvent>
#include <QInputDialog>
#include <QObject>
#include <QString>
#include <QTimer>

// Answers the preset name dialog as soon as it shows: with a text, or by cancelling.
class NameDialogAnswer : public QObject
{
public:
    explicit NameDialogAnswer(const QString& text, bool accept = true)
        : m_text(text)
        , m_accept(accept)
    {
        qApp->installEventFilter(this);
    }
    ~NameDialogAnswer() override { qApp->removeEventFilter(this); }

    QString label;
    QString title;
    QString initialText;
    int shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<QInputDialog*>(watched);
        if (dialog && event->type() == QEvent::Show) {
            ++shown;
            label = dialog->labelText();
            title = dialog->windowTitle();
            initialText = dialog->textValue();
            // The delay lets the dialog finish showing first. The timer is tied to the dialog
            // alone, so this object must outlive the queued call, which reads m_text and m_accept.
            QTimer::singleShot(0, dialog, [this, dialog] {
                dialog->setTextValue(m_text);
                if (m_accept)
                    dialog->accept();
                else
                    dialog->reject();
            });
        }
        return false;
    }

private:
    QString m_text;
    bool m_accept;
};
