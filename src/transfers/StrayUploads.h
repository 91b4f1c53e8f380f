#pragma once
// The temporary files that saves put on servers and may have left there (the
// connection dropped during the upload, the program was killed). Each is
// recorded before its bytes go out, with the most bytes it can hold and the
// time the upload began, and dropped once it was renamed over its page or
// removed. The records live in the user's data folder beside the unsaved
// texts ("unsaved"), one file per running instance
// ("stray-uploads-<tag>.json") guarded by a lock held for the instance's
// life; open() takes over the records of instances that ended without
// clearing theirs, never those of a living one.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QLockFile>
#include <QString>
#include <memory>

class StrayUploads
{
public:
    struct Entry
    {
        QString host;
        quint16 port = 0;
        QByteArray user;
        QByteArray path;  // absolute, the server's bytes
        qint64 size = -1; // the bytes the upload was to write
        QDateTime began;  // UTC

        bool sameFile(const Entry& other) const;
        // Whether what the server shows now can be the file this upload
        // wrote: no longer than the bytes sent, not older than the upload.
        // The time is the server's: MDTM (UTC) or, listed, a date without
        // a zone (listedDate), compared with a day's margin either way.
        bool matches(qint64 sizeNow, const QDateTime& modifiedUtc, const QDate& listedDate) const;
    };

    // folder empty: the data folder's "unsaved"; tag empty: this
    // instance's (TemporaryUploadName::instanceTag).
    explicit StrayUploads(const QString& folder = {}, const QByteArray& tag = {});
    // Keeps the file while records remain (the next start takes them over).
    ~StrayUploads();
    StrayUploads(const StrayUploads&) = delete;
    StrayUploads& operator=(const StrayUploads&) = delete;

    // Takes this instance's lock and the records of ended instances; runs
    // once, on the first use of any function below.
    bool open(QString* error = nullptr);

    // Replaces a record of the same file. False with *error when the
    // record could not be written (the save goes on without it).
    bool add(const Entry& entry, QString* error = nullptr);
    void remove(const Entry& entry);
    QList<Entry> forServer(const QString& host, quint16 port, const QByteArray& user);
    QString fileName() const { return m_file; }

    static QString defaultFolder();

private:
    bool write(QString* error);
    static QList<Entry> read(const QString& file);

    QString m_folder;
    QByteArray m_tag;
    QString m_file;
    bool m_opened = false;
    std::unique_ptr<QLockFile> m_lock;
    QList<Entry> m_entries;
};
