#pragma once

#include <QObject>
#include <QStringList>

// Remembers every notice a window shows, and every message box that still opens (accepted at once,
// so none can stall a test; an error opening one is a fault the tests look for).
class MessageBoxCloser : public QObject
{
    Q_OBJECT

public:
    MessageBoxCloser();
    ~MessageBoxCloser() override;

    // "title|text" of each message box shown.
    QStringList texts() const { return m_texts; }
    // The text of each notice shown, in order.
    QStringList notices() const { return m_notices; }
    void clear()
    {
        m_texts.clear();
        m_notices.clear();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void recordNotice(const QString& text) { m_notices.append(text); }

    QStringList m_texts;
    QStringList m_notices;
};
