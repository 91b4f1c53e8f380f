#pragma once
// A lasting, private home for edits the server never got. The working
// copies live in the instance's temporary folder, which goes at exit (and a
// reboot may wipe); a copy whose upload failed is kept below the user's
// data folder instead: "recovered/<host>/<server folder>/<name>", every
// folder mode 0700; a copy of a file reached over SFTP goes below
// "recovered/<host> (SFTP)/", apart from the FTP copies of the same path.

#include "remote/RemoteProtocol.h"

#include <QByteArray>
#include <QString>

class RecoveryFolder
{
public:
    // The data folder's "recovered" folder.
    static QString root();

    // Where an edit of server file name in remoteFolder on host goes; a
    // name already taken there gets " (2)", " (3)", ... before its
    // extension. Server folder parts that are no safe local name are left
    // out. Nothing is created.
    static QString placeFor(const QString& host, const QByteArray& remoteFolder, const QString& name,
                            RemoteProtocol protocol = RemoteProtocol::Ftp);

    // Copies file to target (checked, synced), making target's folders
    // private on the way. False with the reason in *error.
    static bool keep(const QString& file, const QString& target, QString* error = nullptr);
    // Removes a copy kept below root(); anything elsewhere is left alone.
    static void discard(const QString& keptCopy);
};
