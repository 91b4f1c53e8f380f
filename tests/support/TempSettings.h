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

private:
    QTemporaryDir m_dir;
};
