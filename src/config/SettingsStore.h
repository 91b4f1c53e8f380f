#pragma once
// Reads and writes AppSettings in the user's settings (QSettings, native
// format, organisation and application "Quillmark": the registry on
// Windows, an INI file elsewhere). Options sit at the top level (in the INI
// file the lines before the first group, with no "[General]" header); the groups
// are Misc, history (HostList, Host1..HostN), Sites (SiteStore), Editor and
// GUI (kept by their owners). A missing or unreadable value gives its own
// default and never stops the program.

#include "config/AppSettings.h"

#include <QString>

#include <memory>

class QSettings;

class SettingsStore
{
public:
    // The user's settings of the program. Named explicitly rather than taken
    // from the application's names so every reader agrees on the location.
    static std::unique_ptr<QSettings> openUserSettings();

    // Fills settings from the store, then the keep-alive interval. The caller
    // rebuilds the extension lists afterwards (RebuildExtensionLists).
    static void loadSettings(AppSettings& settings);

    // Writes everything back; fileListWidth is the remote pane's width. On a
    // write failure returns false with a message in *error.
    static bool saveSettings(const AppSettings& settings, int fileListWidth, QString* error = nullptr);

    // sync() and a check that the values reached the store, the file read
    // back where there is one; false with a message naming the file and
    // the reason in *error. Call at the root group.
    static bool syncChecked(QSettings& settings, QString* error = nullptr);

    // The settings folder private to the user (0700) and the file (0600),
    // both made when missing and tightened when looser; fileName empty
    // means the user's settings. Nothing on systems without such modes.
    static void tightenUserSettings(const QString& fileName = QString());

    // Written when they change, not only at exit, so a crash loses neither.
    // The host history (group History); false with *error on a failed write.
    static bool saveHostHistory(const QStringList& hosts, QString* error = nullptr);
    // The servers ("host:port") the user lets log in without encryption
    // when they refuse TLS, and adding one to them (Misc/PlainLoginServers).
    static QStringList plainLoginServers();
    static bool addPlainLoginServer(const QString& server, QString* error = nullptr);
};
