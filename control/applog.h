#pragma once

#include <QString>

// The connection log: one line per message appended to a plain UTF-8 file, opened only for the
// write so that another program may rotate or remove it at any time.
class AppLog
{
public:
    explicit AppLog(const QString& path);

    // "app.log" in the data folder.
    static QString defaultPath();

    // False, with nothing written, when the file cannot be opened for appending.
    bool append(const QString& message) const;

    QString path() const { return m_path; }

private:
    QString m_path;
};
