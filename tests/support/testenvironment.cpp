/*
 * Keeps the old values of three environment variables before redirecting them, and writes them
 * back on destruction. The initialisers must therefore read them before the constructor's body
 * overwrites them.
 */
#include "tests/support/testenvironment.h"

#include <QDir>
#include <QStandardPaths>

TestEnvironment::TestEnvironment()
    : m_oldHome(qgetenv("HOME"))
    , m_oldData(qgetenv("XDG_DATA_HOME"))
    , m_oldConfig(qgetenv("XDG_CONFIG_HOME"))
{
    QStandardPaths::setTestModeEnabled(true);
    const QByteArray home = QFile::encodeName(m_dir.path());
    qputenv("HOME", home);
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_CONFIG_HOME", home + "/.config");
}

TestEnvironment::~TestEnvironment()
{
    qputenv("HOME", m_oldHome);
    qputenv("XDG_DATA_HOME", m_oldData);
    qputenv("XDG_CONFIG_HOME", m_oldConfig);
}
