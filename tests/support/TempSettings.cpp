/*
 * Redirects settings and data lookups through process-wide state: the application's names, two
 * environment variables and the QSettings paths. Agreed servers sit in a static list that outlives
 * each object, and the constructor replays it only once the paths point into the temporary folder.
 * The static live count tells agreePlainLogin() whether such a redirection is in force. The
 * destructor lowers that count and nothing else.
 */
#include "support/TempSettings.h"

#include "config/SettingsStore.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>

int TempSettings::s_live = 0;
QStringList TempSettings::s_plainAgreed;

TempSettings::TempSettings()
{
    ++s_live;
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmark"));
    QCoreApplication::setApplicationName(QStringLiteral("Quillmark"));
    qputenv("XDG_CONFIG_HOME", m_dir.path().toLocal8Bit() + "/config");
    qputenv("XDG_DATA_HOME", m_dir.path().toLocal8Bit() + "/data");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       m_dir.path() + QStringLiteral("/config"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path() + QStringLiteral("/config"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope,
                       m_dir.path() + QStringLiteral("/system"));
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope,
                       m_dir.path() + QStringLiteral("/system"));
    for (const QString& server : std::as_const(s_plainAgreed))
        SettingsStore::addPlainLoginServer(server);
}

void TempSettings::agreePlainLogin(const QString& server)
{
    if (!s_plainAgreed.contains(server))
        s_plainAgreed.append(server);
    // Never into the user's own settings.
    if (s_live > 0)
        SettingsStore::addPlainLoginServer(server);
}

// Shortens only the list replayed by later objects; an entry already handed to SettingsStore is
// not taken back here.
void TempSettings::withdrawPlainLogin(const QString& server)
{
    s_plainAgreed.removeAll(server);
}

TempSettings::~TempSettings()
{
    --s_live;
}

QString TempSettings::userSettingsFile() const
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quillmark"),
                     QStringLiteral("Quillmark"))
        .fileName();
}
