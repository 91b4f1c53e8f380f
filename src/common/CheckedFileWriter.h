#pragma once
// Replaces a file whole or not at all, and reports the outcome truthfully.
// The bytes go to a new file beside the target; every write's count is
// checked, the buffer is flushed and the size on disk compared with what
// was written, data that exists nowhere else is synced to disk, and only
// then does the new file take the target's place (one rename). A buffered
// write can fail only at flush, and QSaveFile::commit() still reports
// success then, leaving an empty file; nothing here relies on commit().
// On any failure the previous file is untouched and errorString() names
// the file and the system's reason.
//
// openPartial() writes to partialPath() instead, a name no complete file
// has, and keeps what was written there when the writer ends without a
// commit, so that a broken download can be continued at its size.

#include <QByteArrayView>
#include <QFile>
#include <QString>

class QIODevice;

class CheckedFileWriter
{
public:
    enum Durability {
        SyncToDisk, // the user's data: on disk before it replaces the old file
        NoSync,     // a copy of something kept elsewhere (a server file)
        // A copy of something kept elsewhere that may take the place of a
        // file that is not: synced only when the target exists at commit
        // (a new file loses nothing if the system fails before its bytes
        // reach the disk; a replaced one would lose its old content).
        SyncWhenReplacing,
    };

    explicit CheckedFileWriter(const QString& path, Durability durability = SyncToDisk);
    ~CheckedFileWriter(); // an unfinished file is discarded
    CheckedFileWriter(const CheckedFileWriter&) = delete;
    CheckedFileWriter& operator=(const CheckedFileWriter&) = delete;

    bool open();
    // Writes to partialPath(path). offset 0 starts the partial file afresh;
    // a larger offset continues one that must have exactly that size.
    bool openPartial(qint64 offset);
    // "<target>.partial": beside the target, and never the target's name.
    static QString partialPath(const QString& target);
    // Removes the partial file, also when it is kept otherwise.
    void dropPartial();
    bool write(QByteArrayView bytes);
    // The new file for code that streams into it; that code checks each
    // write's count, and commit() checks the whole.
    QIODevice* device();
    // expectedSize, when not negative, is the size the file must have.
    bool commit(qint64 expectedSize = -1);
    void discard();

    // A write (also one through device()), flush, size check, sync or the
    // final rename failed.
    bool hasFailed() const;
    // The last commit synced the file to disk before it took its name.
    bool synced() const { return m_synced; }
    // A commit now would sync the file (the durability, and whether the
    // target exists): a streaming writer may start the disk's write-back early.
    bool syncsAtCommit() const;
    QString path() const { return m_path; }
    // The system's reason alone ("No space left on device").
    QString reason() const;
    // "Cannot write file "<path>": <reason>".
    QString errorString() const;

    // The whole file at once; false with errorString() in *error.
    static bool writeFile(const QString& path, QByteArrayView bytes, Durability durability,
                          QString* error = nullptr);

private:
    bool fail(const QString& reason);
    bool syncToDisk();

    QString m_path;
    Durability m_durability;
    QFile m_file; // the new file beside the target
    QString m_reason;
    bool m_committed = false;
    bool m_keepPartial = false;
    bool m_synced = false;
};
