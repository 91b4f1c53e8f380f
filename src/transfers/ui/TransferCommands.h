#pragma once
// The Download, Upload and Transfer Queue commands and the three transfer
// mode items. The actions may be the main window's own (pass them in) or
// made here with createActions; the main window puts them into its menus
// and toolbars. Rows to download come from the remote list through a hook,
// in list order.

#include "common/RequiredHooks.h"
#include "remote/RemoteEntry.h"
#include "transfers/OverwriteQuestion.h"
#include "transfers/TransferQueueEntry.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class MainWindowState;
class TransferModes;
class TransferQueueView;
class TransferRunner;
struct AppSettings;

class TransferCommands : public QObject
{
    Q_OBJECT
public:
    struct Actions
    {
        QAction* mDownload = nullptr;
        QAction* dxDownload = nullptr;
        QAction* mUpload = nullptr;
        QAction* dxUpload = nullptr;
        QAction* mTransferQueue = nullptr;
        QAction* mTransferAuto = nullptr;
        QAction* mTransferASCII = nullptr;
        QAction* mTransferBinary = nullptr;
    };

    struct Hooks
    {
        std::function<QList<RemoteEntry>()> selectedRows; // selected rows of the remote list, in list order
        std::function<QString()> siteLocalDir;            // the site manager's "Local dir:" field
        std::function<void(const QString&)> writeLog;
        // The entries for every file below a remote folder row, to go into
        // localFolder (the folder itself), asking through question about
        // files there already; none when the question was cancelled.
        std::function<QList<TransferQueueEntry>(const RemoteEntry& row, const QString& localFolder,
                                                OverwriteQuestion& question)>
            downloadFolder;
        // Local items to upload instead of asking for a file (the explorer's
        // selection); folders among them are uploaded with their trees.
        std::function<QStringList()> localSelection;
        // Queues local files and folders into the current remote folder,
        // asking about names the server has already. Every upload command
        // goes through it.
        std::function<void(const QStringList& paths)> uploadItems;

        // Required: the rows to download and the way uploads go. The others
        // are optional: without siteLocalDir no site folder is offered,
        // without downloadFolder folder rows are left out, without
        // localSelection an upload asks for a file.
        QStringList missing() const
        {
            return RequiredHooks()
                .need(selectedRows, "selectedRows")
                .need(uploadItems, "uploadItems")
                .missing();
        }
    };

    // Actions with the program's captions, shortcuts, hints and object names.
    static Actions createActions(QObject* parent);

    TransferCommands(TransferRunner& runner, TransferModes& modes, TransferQueueView& view,
                     const AppSettings& settings, Actions actions, Hooks hooks, QObject* parent = nullptr);

    const Actions& actions() const { return m_actions; }

    void downloadSelection();
    void uploadFile();
    void toggleQueue();

    // Download needs selected rows; Upload and the transfer modes a connection.
    void updateCommandStates(bool rowsSelected, bool connected);

private:
    void syncModeChecks();
    void log(const QString& text) const;
    // Where the next file or folder dialog of a download starts: the folder
    // chosen last, else the site's local folder.
    QString startFolder() const;

    TransferRunner& m_runner;
    TransferModes& m_modes;
    TransferQueueView& m_view;
    const AppSettings& m_settings;
    Actions m_actions;
    Hooks m_hooks;
    QString m_lastFolder;
};
