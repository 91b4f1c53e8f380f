#pragma once
// Points QSettings (native format, organisation "Quillmark") and the
// standard data folders at a fresh temporary folder for the life of the
// object, so a test never reads or writes the user's own settings.

#include <QStringList>
#include <QTemporaryDir>

class TempSettings
{
public:
    TempSettings();
    ~TempSettings();
    QString path() const { return m_dir.path(); }
    // The settings file QSettings uses for the user scope under this folder.
    QString userSettingsFile() const;
    // Servers ("host:port") the user lets log in without encryption, in
    // every TempSettings alive now or made while they are agreed.
    static void agreePlainLogin(const QString& server);
    static void withdrawPlainLogin(const QString& server);

private:
    static int s_live;
    static QStringList s_plainAgreed;
    QTemporaryDir m_dir;
};
