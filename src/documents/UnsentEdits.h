#pragma once
// What becomes of working copies whose edit may not be on the server: the
// uploads of each copy that run or wait, the copies whose last upload failed
// (the only copy of an edit), and their copies in the recovery folder. A
// copy is kept in the recovery folder the moment its upload fails, so a
// crash before the program ends loses nothing; a later upload that succeeds
// removes that copy again. Copies in the instance's temporary folder that
// are still being uploaded when this object goes are kept there too, since
// whether the server got them is unknown.

#include "remote/RemoteProtocol.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <functional>

class UnsentEdits
{
public:
    // The server file a working copy belongs to.
    struct ServerFile
    {
        QString host;
        QByteArray folder;
        QString name;
        bool temporary = false; // the working copy lies in the temporary folder
        RemoteProtocol protocol = RemoteProtocol::Ftp;
    };

    explicit UnsentEdits(std::function<void(const QString&)> log = {});
    ~UnsentEdits();
    UnsentEdits(const UnsentEdits&) = delete;
    UnsentEdits& operator=(const UnsentEdits&) = delete;

    // An upload of path to target starts or is queued.
    void uploadStarting(const QString& path, const ServerFile& target);
    // A queued upload of path that an upload already waiting takes along.
    void uploadMerged(const QString& path);
    bool isUploading(const QString& path) const;
    // An upload of path ended; false when none of ours ran (a queue upload).
    bool uploadEnded(const QString& path, bool ok);

    // The edit in path reached no server (saved while not connected).
    void keptOnlyHere(const QString& path, const ServerFile& file);

    // Before a fresh copy of the server's file replaces path: an edit in it
    // that never reached the server is moved aside ("<name>.not-uploaded").
    // False when that was needed and failed (then nothing may replace path).
    bool setAsideBeforeFetch(const QString& path);

    // The recovery folder's copy of path, or empty.
    QString recoveryCopy(const QString& path) const;
    // path holds again an edit kept earlier in the recovery folder as
    // keptCopy (restored at a later start): a successful upload removes
    // that copy, a failed one refreshes it.
    void adoptRecoveryCopy(const QString& path, const QString& keptCopy);

private:
    QString keepRecoveryCopy(const QString& path, const ServerFile& file);
    void dropRecoveryCopy(const QString& path);
    void log(const QString& text) const;

    std::function<void(const QString&)> m_log;
    // Local paths whose upload runs or waits, with the count of uploads.
    QHash<QString, int> m_uploads;
    // Working copies whose last upload failed: the only copy of an edit.
    QSet<QString> m_notUploaded;
    // What each uploaded working copy is on the server, kept past its tab.
    QHash<QString, ServerFile> m_uploadTargets;
    // Working copy -> its copy in the recovery folder.
    QHash<QString, QString> m_recovered;
};
