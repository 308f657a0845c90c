/*
 * Installs a message handler that stores each message as "category: text" in file-wide state,
 * since a plain function has no object, then forwards it. Captures must therefore not overlap.
 */
#include "tests/support/logcapture.h"

namespace {
QStringList* g_messages = nullptr;
QtMessageHandler g_previous = nullptr;
} // namespace

LogCapture::LogCapture()
{
    g_messages = new QStringList;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
    g_previous = m_previous;
}

LogCapture::~LogCapture()
{
    // Comes first, so no later message reaches the freed list.
    qInstallMessageHandler(m_previous);
    delete g_messages;
    g_messages = nullptr;
    g_previous = nullptr;
}

QStringList LogCapture::messages() const { return g_messages ? *g_messages : QStringList(); }

void LogCapture::handler(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    if (g_messages)
        g_messages->append(QString::fromUtf8(context.category ? context.category : "") + QLatin1String(": ") + msg);
    if (g_previous)
        g_previous(type, context, msg);
}
