#pragma once
// One site profile of the site manager. The password is held in plain text
// in memory only; the store keeps it scrambled, and only when SavePw is set.

#include <QString>

struct SiteProfile
{
    QString Name;
    QString Host;
    quint16 Port = 0; // 0: the FTPPort setting
    QString User;
    QString Password;
    QString LocalDir;  // ends in "/" once saved through the site manager
    QString RemoteDir; // may hold one "$" (see the local backup)
    bool SavePw = false;
    bool LocalBackup = false;
    // Saves replace server files through a temporary file and a rename.
    bool AtomicUpload = true;
    // The stored group is named after the host, not the name (older profiles).
    bool OldAccount = false;
};
