#pragma once
// Where the working copy of a remote document goes: the documents folder
// inside the instance's temporary folder, or - when the current site keeps local copies - a mirror of the
// server folder under the site's local folder. The mirror is built from the
// server path one component at a time; a component that is not a safe local
// name refuses the mirror (never a path outside the local folder) and the
// temporary folder is used instead. Pure: nothing is created here.

#include <QByteArray>
#include <QString>

class WorkingFolder
{
public:
    struct Inputs
    {
        QString TempFolder;          // the program's private temporary folder
        bool LocalBackup = false;    // the site mirrors its files
        QString LocalDir;            // the site's local folder
        QString RemoteDir;           // the site's start folder; may hold one "$"
        QByteArray CurrentRemoteDir; // the server folder as the server sent it
    };

    struct Result
    {
        QString folder;        // ends with "/"; empty when there is none
        bool mirrored = false; // folder is below LocalDir
        QString refusal;       // why the mirror was not used (for the log)
    };

    static Result compute(const Inputs& in);

    // The folder below the temporary folder that holds the working copies
    // and nothing else, so no server name can reach a file the program
    // keeps there for itself. Ends with "/".
    static QString documentsFolder(const QString& tempFolder);

    // The part of a server path that is mirrored: drive part and leading
    // backslashes dropped, the site's root prefix (RemoteDir up to its first
    // "$") cut off. Exposed for the tests of the "$" rule.
    static QString mirroredPart(const QString& remotePath, const QString& siteRemoteDir);
};
