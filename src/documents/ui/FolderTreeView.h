#pragma once
// The local explorer's folder tree. A drag carries the folder of the
// dragged node, marked as coming from the tree.
//
// Over a QFileSystemModel it watches only the folders whose subfolders are
// on screen: the expanded nodes whose parents are all expanded. The model's
// own watching is switched off, since it keeps every folder it ever read
// under watch, and every file written anywhere on that road (/tmp, say)
// would make it read the folder again. A folder that changes is looked at
// again after a pause and read into the model only when its subfolders
// changed. Its icons and type names come from the entry's kind alone:
// reading a folder again asks both for every entry in it, files included,
// and the usual provider looks up each file's content type (0.9 s of CPU
// for a /tmp of 2,400 entries, 0.06 s without).

#include <QAbstractFileIconProvider>
#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QHash>
#include <QTimer>
#include <QTreeView>

class QFileSystemModel;

class FolderTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit FolderTreeView(QWidget* parent = nullptr);
    void setModel(QAbstractItemModel* model) override;
    // The local folder of a node; empty for nodes that stand for none.
    QString folderOf(const QModelIndex& index) const;
    // The folders under watch now, sorted.
    QStringList watchedFolders() const;

    // How long a changed folder waits before it is looked at; while it
    // waits it is not watched, so a busy folder costs one look per pause.
    static constexpr int kRecheckMs = 2000;
    // A folder that had to be read again rests this long before the next
    // look, so one whose subfolders come and go all the time (other
    // programs' temporary folders in /tmp) is read a few times a minute.
    static constexpr int kRestAfterReadMs = 10000;

protected:
    void startDrag(Qt::DropActions supportedActions) override;

private:
    class TypeIcons : public QAbstractFileIconProvider
    {
    public:
        using QAbstractFileIconProvider::icon;
        QIcon icon(const QFileInfo& info) const override;
        QString type(const QFileInfo& info) const override;
    };

    void updateWatches();
    void collectShown(const QModelIndex& parent, QStringList& out) const;
    void folderChanged(const QString& folder);
    void recheckChanged();
    void scheduleRecheck();
    bool subfoldersDiffer(const QString& folder) const;
    void relist(const QString& folder);

    TypeIcons m_icons;
    QFileSystemModel* m_dirs = nullptr;
    QFileSystemWatcher m_watcher;
    // Folders waiting for their next look, not watched meanwhile, with the
    // time of that look on m_clock.
    QHash<QString, qint64> m_changed;
    QElapsedTimer m_clock;
    QTimer m_recheck;
};
