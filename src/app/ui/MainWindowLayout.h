#pragma once
// The central area of the main window: the remote panel (history box,
// remote list, transfer queue) beside the editing panel (page control over
// the log). The page control's first page is the local explorer. Sizes are
// read and set through here so the view commands and the saved layout speak
// in the same pixels.

#include <QObject>

class LogView;
class QModelIndex;
class QComboBox;
class QFileSystemModel;
class LocalExplorerView;
class QSplitter;
class QTabWidget;
class QTreeView;
class QWidget;
class RemoteListView;

class MainWindowLayout : public QObject
{
    Q_OBJECT
public:
    static constexpr int InitialFtpPanelWidth = 220;

    explicit MainWindowLayout(QWidget* window);

    QWidget* central() const;
    QWidget* panelFTP() const { return m_panelFTP; }
    QWidget* panelHistory() const { return m_panelHistory; }
    QWidget* panelEdit() const { return m_panelEdit; }
    QComboBox* history() const { return m_history; }
    RemoteListView* listView() const { return m_listView; }
    QWidget* transferQueue() const { return m_transferQueue; }
    QTabWidget* pageControl() const { return m_pageControl; }
    QWidget* tabExplorer() const { return m_tabExplorer; }
    QTreeView* dirTree() const { return m_dirTree; }
    LocalExplorerView* localExplorer() const { return m_localExplorer; }
    QSplitter* ptSplitter() const { return m_ptSplitter; }
    LogView* log() const { return m_log; }
    QFileSystemModel* dirModel() const { return m_dirModel; }
    QFileSystemModel* fileModel() const { return m_fileModel; }

    // Gives the explorer's models their folders, the home folder unless one
    // was chosen already. Runs when the explorer page is first shown; call
    // it before reading or changing the explorer's folder from elsewhere.
    void prepareExplorer();
    bool explorerPrepared() const { return m_explorerPrepared; }

    // Put the transfer commands' queue view in place of the plain one,
    // keeping its place and height. The old widget is deleted.
    void replaceTransferQueue(QWidget* queue);

    int ftpPanelWidth() const;
    void setFtpPanelWidth(int width);
    bool ftpPanelVisible() const;
    void setFtpPanelVisible(bool visible);

    int logHeight() const;
    void setLogHeight(int height);

    int transferQueueHeight() const;
    void setTransferQueueHeight(int height);
    // The queue's remembered visible height ("Tag").
    int transferQueueTag() const;
    void setTransferQueueTag(int tag);

    int ptSplitterPosition() const;
    void setPtSplitterPosition(int position);

    bool explorerTabVisible() const;
    void setExplorerTabVisible(bool visible);

    // Sizes for a layout nobody has stored yet, measured in the panes' own
    // fonts so they hold up at any font size: the remote panel shows the
    // name, size and date columns (at most half the window), the log eight
    // lines, the queue its column titles and five rows.
    int readableFtpPanelWidth() const;
    int readableLogHeight() const;
    int readableQueueHeight() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // The user dragged a splitter between the log and the pages.
    void logResizedByUser();

private:
    void buildRemotePanel();
    void buildEditPanel();
    void buildExplorer();
    void showFolder(const QModelIndex& index);

    QSplitter* m_mainSplitter;
    QWidget* m_panelFTP = nullptr;
    QWidget* m_panelHistory = nullptr;
    QComboBox* m_history = nullptr;
    QSplitter* m_remoteSplitter = nullptr;
    RemoteListView* m_listView = nullptr;
    QWidget* m_transferQueue = nullptr;
    int m_transferQueueTag = 0;
    QWidget* m_panelEdit = nullptr;
    QSplitter* m_editSplitter = nullptr;
    QTabWidget* m_pageControl = nullptr;
    QWidget* m_tabExplorer = nullptr;
    QSplitter* m_ptSplitter = nullptr;
    QTreeView* m_dirTree = nullptr;
    LocalExplorerView* m_localExplorer = nullptr;
    QFileSystemModel* m_dirModel = nullptr;
    QFileSystemModel* m_fileModel = nullptr;
    LogView* m_log = nullptr;
    bool m_explorerPrepared = false;
    bool m_choosingStartFolder = false;
};
