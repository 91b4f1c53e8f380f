#pragma once
// A tiny file system of its own (tmpfs, 64 KiB) mounted on a fresh folder
// for the life of the object, for tests of what happens when a disk is
// full. Mounting needs root; isMounted() is false otherwise, with the
// reason in skipReason(). Put the files a test needs there first, then
// fill() takes every byte that is left.
//
//   FullDisk disk;
//   if (!disk.isMounted())
//       QSKIP(qPrintable(disk.skipReason()));
//   QVERIFY(disk.put("old.txt", "previous"));
//   QVERIFY(disk.fill());

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class FullDisk
{
public:
    FullDisk();
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool isMounted() const { return m_mounted; }
    QString skipReason() const { return m_reason; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    // Writes name (folders made) while there is room.
    bool put(const QString& name, const QByteArray& bytes);
    // Fills what is left but pagesLeft pages of 4 KiB; true when the file
    // system reported it was full. A page left over lets small files (a
    // lock) be made while their data still finds no room.
    bool fill(int pagesLeft = 0);

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_reason;
};
