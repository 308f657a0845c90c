#pragma once

#include <QObject>
#include <QStringList>

// Accepts every message box as soon as it is shown and remembers its text, so a camera error
// (which opens the modal box) cannot stall a test.
class MessageBoxCloser : public QObject
{
    Q_OBJECT

public:
    MessageBoxCloser();
    ~MessageBoxCloser() override;

    QStringList texts() const { return m_texts; }
    void clear() { m_texts.clear(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStringList m_texts;
};
