#pragma once
// What the local explorer does: a file opens as a document (a picture in a
// picture tab), a folder is entered, Backspace goes up, and its menu opens
// or uploads the selection, cuts or copies it to the clipboard, pastes files
// from the clipboard (asking before it overwrites; cut ones move), renames
// (F2) and deletes (into the desktop's trash, asking first), makes a new
// folder or an empty text file (never over an existing one: the next free
// name is taken) and refreshes the listing.

#include "common/RequiredHooks.h"

#include <QObject>
#include <QString>
#include <functional>

class LocalExplorerView;
class QFileSystemModel;
class QMenu;
class QMimeData;
class QTreeView;

class LocalExplorerCommands : public QObject
{
    Q_OBJECT
public:
    struct Hooks
    {
        // folder (ending in "/"), file name.
        std::function<void(const QString&, const QString&)> openLocalDocument;
        std::function<void(const QString&)> writeLog;
        // Uploads the explorer's selection into the server's folder.
        std::function<void()> upload;

        // Required: opening and uploading; writeLog is optional.
        QStringList missing() const
        {
            return RequiredHooks()
                .need(openLocalDocument, "openLocalDocument")
                .need(upload, "upload")
                .missing();
        }
    };

    LocalExplorerCommands(LocalExplorerView& view, QFileSystemModel& files, QTreeView& dirTree,
                          QFileSystemModel& dirs, Hooks hooks, QObject* parent = nullptr);

    QString currentFolder() const;
    void showFolder(const QString& folder);
    void activate(const QString& path);
    void goToParent();
    void newFolder();
    void newTextFile();
    void openSelection();
    void uploadSelection();
    void copyOrCut(bool cut);
    void paste();
    void renameCurrent();
    void deleteSelection();
    // Copies the local files and folders of mime's URLs into folder, asking
    // before an existing name is overwritten.
    void pasteInto(const QMimeData* mime, const QString& folder);
    void refresh();
    QMenu* menu() const { return m_menu; }

    // base + ext, or base + " (n)" + ext for the first n from 2 that is free.
    static QString nextFreeName(const QString& folder, const QString& base, const QString& ext);

private:
    void buildMenu();
    void startRenaming(const QString& path);
    bool copyFile(const QString& from, const QString& to);
    bool copyItem(const QString& from, const QString& to);
    void pasteItems(const QStringList& paths, const QString& folder, bool move);
    void log(const QString& text) const;

    LocalExplorerView& m_view;
    QFileSystemModel& m_files;
    QTreeView& m_dirTree;
    QFileSystemModel& m_dirs;
    Hooks m_hooks;
    QMenu* m_menu = nullptr;
};
