/*
 * Maps the OSC settings to stored keys and back, with names and defaults taken from one table.
 * Loading checks the address and port separately, so one bad value does not discard the other.
 */
#include "osc/oscsettings.h"

#include "base/appsettings.h"
#include "osc/osclog.h"

#include <QVariant>

namespace {

struct Entry
{
    OscSettings::Key key;
    const char* name;
    QVariant defaultValue;
};

const Entry& entry(OscSettings::Key key)
{
    // Indexed by the enum's value, so the rows must stay in the order of Key: Port is 2 and picks
    // the third row.
    static const Entry table[] = {
        {OscSettings::Key::Enabled, "oscenabled", false},
        {OscSettings::Key::Address, "oscaddress", QStringLiteral("127.0.0.1")},
        {OscSettings::Key::Port, "oscport", int(OscSettings::DefaultPort)},
    };
    return table[int(key)];
}

QVariant value(const AppSettings* settings, OscSettings::Key key)
{
    return settings->getValue(OscSettings::keyName(key), entry(key).defaultValue);
}

} // namespace

QString OscSettings::keyName(Key key) { return QLatin1String(entry(key).name); }

QHostAddress OscSettings::parseAddress(const QString& text)
{
    QHostAddress address;
    if (!address.setAddress(text.trimmed()))
        return QHostAddress();
    return address;
}

OscSettings OscSettings::load(const AppSettings* settings)
{
    // Starts from the member defaults, which remain when there is no store or a value is rejected.
    OscSettings s;
    if (!settings)
        return s;
    s.enabled = value(settings, Key::Enabled).toBool();
    const QString addressText = value(settings, Key::Address).toString();
    const QHostAddress address = parseAddress(addressText);
    if (address.isNull())
        qCWarning(lcOsc).noquote() << "stored OSC address" << addressText << "is not an IP address; using 127.0.0.1";
    else
        s.address = address;
    bool ok = false;
    const int port = value(settings, Key::Port).toInt(&ok);
    // Checked as an int before narrowing, since 65537 would otherwise wrap to port 1. Text that is
    // not a number leaves ok false.
    if (ok && port >= 1 && port <= 65535)
        s.port = quint16(port);
    else
        qCWarning(lcOsc).noquote() << "stored OSC port" << value(settings, Key::Port).toString()
                                   << "is out of range; using" << DefaultPort;
    return s;
}

void OscSettings::save(AppSettings* settings) const
{
    if (!settings)
        return;
    settings->setValue(keyName(Key::Enabled), enabled);
    settings->setValue(keyName(Key::Address), address.toString());
    settings->setValue(keyName(Key::Port), int(port));
}
