/*
 * Remembers the chosen SaveWay per server as a number under one settings key, which keyFor builds
 * for reading and writing alike so that the two agree. Without settings passed in, each call opens
 * the user's own and closes them on return.
 */
#include "config/SaveWayStore.h"

#include "config/SettingsStore.h"
#include "config/SettingsValues.h"

#include <QSettings>

namespace {
const QString kGroup = QStringLiteral("SaveWays");
}

QString SaveWayStore::keyFor(const QString& host, quint16 port)
{
    // Host names compare without case; the port keeps two servers on one
    // host apart.
    return kGroup + u'/' + host.trimmed().toLower() + u' ' + QString::number(port);
}

SaveWay SaveWayStore::wayFor(const QString& host, quint16 port) const
{
    std::unique_ptr<QSettings> own;
    QSettings* s = m_settings;
    if (!s) {
        own = SettingsStore::openUserSettings();
        s = own.get();
    }
    const qint64 value = ReadWholeNumber(*s, keyFor(host, port)).value_or(0);
    // Checked before the cast: a missing or unreadable value, or a number such as 3, becomes Ask.
    return value >= 0 && value <= 2 ? SaveWay(value) : SaveWay::Ask;
}

bool SaveWayStore::store(const QString& host, quint16 port, SaveWay way)
{
    std::unique_ptr<QSettings> own;
    QSettings* s = m_settings;
    if (!s) {
        own = SettingsStore::openUserSettings();
        s = own.get();
    }
    s->setValue(keyFor(host, port), int(way));
    return SettingsStore::syncChecked(*s);
}
