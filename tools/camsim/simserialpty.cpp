/*
 * Puts the camera chain behind a pseudo-terminal that another program can open. open makes the
 * master side, sets the terminal to raw mode, publishes the link and starts the notifier; from
 * then on readMaster feeds what arrives to the chain, writes the reply, and records and signals
 * each packet. A failing step in open goes through fail, which also closes whatever was already
 * made.
 */
#include "tools/camsim/simserialpty.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

SimSerialPty::SimSerialPty(int cameras, QObject* parent)
    : QObject(parent)
    , m_chain(cameras)
{
    m_clock.start();
}

SimSerialPty::~SimSerialPty() { close(); }

bool SimSerialPty::fail(const QString& what)
{
    // The text is built before close, whose system calls can overwrite errno.
    m_error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    close();
    return false;
}

bool SimSerialPty::open(const QString& linkPath)
{
    close();
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_master < 0)
        return fail(QStringLiteral("cannot make a pseudo-terminal"));
    // Both calls have to succeed before the terminal side can be opened.
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0)
        return fail(QStringLiteral("cannot unlock the pseudo-terminal"));
    const char* name = ptsname(m_master);
    if (!name)
        return fail(QStringLiteral("cannot name the pseudo-terminal"));
    m_terminal = QString::fromLocal8Bit(name);
    m_keeper = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_keeper < 0)
        return fail(QStringLiteral("cannot open ") + m_terminal);
    // Bytes pass as they are: no echo, no line editing, no newline translation.
    termios raw {};
    // The settings belong to the terminal, not to this descriptor, so they also hold for a program
    // that opens it later.
    if (tcgetattr(m_keeper, &raw) == 0) {
        cfmakeraw(&raw);
        tcsetattr(m_keeper, TCSANOW, &raw);
    }
    const QFileInfo old(linkPath);
    // Tested before exists(), which follows the link and reports false for one left pointing at a
    // vanished terminal.
    if (old.isSymLink())
        QFile::remove(linkPath);
    else if (old.exists()) {
        // No system call has failed here, so errno is set by hand for the text fail makes from it.
        errno = EEXIST;
        return fail(linkPath);
    }
    if (::symlink(name, QFile::encodeName(linkPath).constData()) != 0)
        return fail(QStringLiteral("cannot link ") + linkPath);
    // Stored only once the link is made, so close does not remove a link this object did not
    // create.
    m_link = linkPath;
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SimSerialPty::readMaster);
    return true;
}

void SimSerialPty::close()
{
    // The notifier goes before the descriptor it watches.
    delete m_notifier;
    m_notifier = nullptr;
    if (!m_link.isEmpty() && QFileInfo(m_link).isSymLink())
        QFile::remove(m_link);
    m_link.clear();
    if (m_keeper >= 0)
        ::close(m_keeper);
    if (m_master >= 0)
        ::close(m_master);
    m_keeper = -1;
    m_master = -1;
}

void SimSerialPty::readMaster()
{
    char buffer[4096];
    const ssize_t n = ::read(m_master, buffer, sizeof buffer);
    if (n <= 0)
        return;
    const SimSerialChain::Output out = m_chain.feed(QByteArray(buffer, int(n)), m_clock.elapsed());
    // The reply is written before the signals go out, so a slot that sends more bytes adds them
    // after it.
    sendRaw(out.reply);
    for (const QByteArray& packet : out.packets) {
        m_received.append(packet);
        if (m_received.size() > MaxRecorded)
            m_received.removeFirst();
        emit packetReceived(packet);
    }
}

void SimSerialPty::sendRaw(const QByteArray& bytes)
{
    if (m_master < 0 || bytes.isEmpty())
        return;
    // Nobody reading and the terminal full: the bytes are lost, as on a line.
    if (::write(m_master, bytes.constData(), size_t(bytes.size())) < 0)
        return;
}

void SimSerialPty::changeChain(int cameras)
{
    m_chain.setCameraCount(cameras);
    sendRaw(SimSerialChain::networkChange(1));
}
