#pragma once
// Where the text of modified documents waits until it is saved, so that a
// crash or a kill loses none of it. Below the user's data folder ("unsaved",
// mode 0700; not the temporary folder, which a reboot may wipe), each
// running instance has a folder of its own and holds a lock file beside it
// for its whole life. A folder whose lock nobody holds belongs to an
// instance that ended without clearing it: its entries are offered at the
// next start. A living instance's entries are never offered to another.
// An entry whose edit the server may not have (notOnServer) outlives even
// a normal end: it stays to be offered until it is dropped.

#include "ftp/RemoteFileStamp.h"
#include "remote/RemoteProtocol.h"

#include <QByteArray>
#include <QList>
#include <QLockFile>
#include <QSet>
#include <QString>
#include <memory>

class UnsavedJournal
{
public:
    // Where a kept text came from, enough to open it there again.
    struct Origin
    {
        bool remote = false;
        QString host;
        quint16 port = 0;
        QByteArray user;
        QByteArray remoteFolder;
        QByteArray remoteName;
        QString fileName;
        QString localPath; // local documents: the file; remote: empty
        bool utf8 = true;
        bool bom = false;
        RemoteFileStamp stamp; // the server file as the document knew it
        // The text was saved but its upload is not confirmed (running,
        // failed, or saved while not connected).
        bool notOnServer = false;
        // The edit's copy in the recovery folder (RecoveryFolder), if any.
        QString keptCopy;
        // How the server is reached; entries written before SFTP have none
        // and are FTP.
        RemoteProtocol protocol = RemoteProtocol::Ftp;

        // "user@host:port /folder/name" ("SFTP user@host:port ..." over SFTP)
        // or the local path, for people.
        QString displayText() const;
    };
    struct Entry
    {
        QString key;
        Origin origin;
        QByteArray text;
        QString folder; // the instance folder it was read from
    };

    // root empty: the data folder's "unsaved".
    explicit UnsavedJournal(const QString& root = {});
    ~UnsavedJournal(); // keeps the entries: only close() clears them

    // Creates this instance's folder and takes its lock.
    bool open(QString* error = nullptr);
    QString folder() const { return m_folder; }

    // key: any stable name of the document in this instance.
    bool store(const QString& key, const Origin& origin, const QByteArray& text, QString* error = nullptr);
    // store() in two halves, for a write made by a worker job: writeEntry
    // touches nothing but the files of one entry in folder (this journal's
    // folder()), so it may run on another thread while the journal goes on,
    // one write per key at a time; noteStored records its success here.
    static bool writeEntry(const QString& folder, const QString& key, const Origin& origin,
                           const QByteArray& text, QString* error = nullptr);
    void noteStored(const QString& key, bool notOnServer);
    void drop(const QString& key);
    // The instance ends normally: its lock goes, and its folder with every
    // entry but those stored with notOnServer.
    void close();

    // The entries of instances that ended without close(); their locks are
    // taken, so no other instance offers them at the same time. After they
    // were offered, releaseLeftovers(true) removes them all; with false only
    // those given to discardLeftover go, the others stay to be offered again
    // at a later start.
    QList<Entry> takeLeftovers();
    void discardLeftover(const Entry& entry);
    void releaseLeftovers(bool remove);

    static QString defaultRoot();

private:
    QString m_root;
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QSet<QString> m_lasting;                                           // keys stored with notOnServer
    QList<std::pair<QString, std::shared_ptr<QLockFile>>> m_leftovers; // folder, its lock
};
