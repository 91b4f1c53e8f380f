#pragma once
// Points QSettings (native format, organisation "Quillmark") and the
// standard data folders at a fresh temporary folder for the life of the
// object, so a test never reads or writes the user's own settings.

#include <QTemporaryDir>

class TempSettings
{
public:
    TempSettings();
    ~TempSettings();
    QString path() const { return m_dir.path(); }
    // The settings file QSettings uses for the user scope under this folder.
    QString userSettingsFile() const;
    // A TempSettings object is alive: settings written now stay private to the test.
    static bool inUse() { return s_live > 0; }

private:
    static int s_live;
    QTemporaryDir m_dir;
};
