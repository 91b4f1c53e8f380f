#include "app/ui/MainWindowLayout.h"

#include "app/ui/LogView.h"
#include "documents/ui/FolderTreeView.h"
#include "documents/ui/LocalExplorerView.h"
#include "remote/ui/RemoteListView.h"
#include "transfers/ui/TransferQueueView.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QListView>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// The two sizes of a two-child splitter so that the first child is first
// pixels wide (or high); the second child takes the rest of the splitter.
void setFirstSize(QSplitter* splitter, int first)
{
    // The current sizes serve only for their sum, which is then split anew. With {220, 600} and
    // first 300 the total is 820 and the result {300, 520}.
    const QList<int> sizes = splitter->sizes();
    int total = 0;
    for (int s : sizes)
        total += s;
    first = qMax(0, first);
    // At least 1 is left for the second child, because QSplitter treats size 0 as collapsed. With
    // a total of 820, first 900 gives {900, 1}, which QSplitter then scales to the room it has.
    splitter->setSizes({first, qMax(1, total - first)});
}

// Mirror of setFirstSize: the second child gets the wanted size and the first takes the rest. With
// {400, 60} and second 100 the result is {360, 100}; second 0 collapses the second child.
void setSecondSize(QSplitter* splitter, int second)
{
    const QList<int> sizes = splitter->sizes();
    int total = 0;
    for (int s : sizes)
        total += s;
    second = qMax(0, second);
    splitter->setSizes({qMax(1, total - second), second});
}
} // namespace

MainWindowLayout::MainWindowLayout(QWidget* window)
    : QObject(window), m_mainSplitter(new QSplitter(Qt::Horizontal, window))
{
    m_mainSplitter->setObjectName(QStringLiteral("MainSplitter"));
    buildRemotePanel();
    buildEditPanel();
    m_mainSplitter->addWidget(m_panelFTP);
    m_mainSplitter->addWidget(m_panelEdit);
    // A wider window widens the editing panel; the remote panel keeps its width.
    m_mainSplitter->setStretchFactor(0, 0);
    m_mainSplitter->setStretchFactor(1, 1);
    // The editing panel cannot be dragged shut, while the remote panel keeps QSplitter's default
    // and can be.
    m_mainSplitter->setCollapsible(1, false);
    m_mainSplitter->setSizes({InitialFtpPanelWidth, 600});
}

QWidget* MainWindowLayout::central() const
{
    return m_mainSplitter;
}

void MainWindowLayout::buildRemotePanel()
{
    m_panelFTP = new QWidget;
    m_panelFTP->setObjectName(QStringLiteral("panelFTP"));
    auto* column = new QVBoxLayout(m_panelFTP);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    m_panelHistory = new QWidget(m_panelFTP);
    m_panelHistory->setObjectName(QStringLiteral("panelHistory"));
    auto* historyRow = new QVBoxLayout(m_panelHistory);
    historyRow->setContentsMargins(0, 0, 0, 0);
    // The box fills its panel's width (the layout does what a resize
    // handler would).
    m_history = new QComboBox(m_panelHistory);
    m_history->setObjectName(QStringLiteral("History"));
    m_history->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_history->setMinimumContentsLength(8);
    historyRow->addWidget(m_history);
    column->addWidget(m_panelHistory);

    m_remoteSplitter = new QSplitter(Qt::Vertical, m_panelFTP);
    m_remoteSplitter->setObjectName(QStringLiteral("RemoteSplitter"));
    m_listView = new RemoteListView;
    m_listView->setObjectName(QStringLiteral("ListView"));
    // A bare stand-in until the transfer commands put their view here
    // (replaceTransferQueue): a second tree view would be built, polished
    // and thrown away before the window shows.
    m_transferQueue = new QWidget;
    m_transferQueue->setObjectName(QStringLiteral("TransferQueue"));
    m_remoteSplitter->addWidget(m_listView);
    m_remoteSplitter->addWidget(m_transferQueue);
    m_remoteSplitter->setStretchFactor(0, 1);
    m_remoteSplitter->setStretchFactor(1, 0);
    m_remoteSplitter->setCollapsible(0, false);
    m_remoteSplitter->setSizes({400, 0});
    column->addWidget(m_remoteSplitter, 1);
}

void MainWindowLayout::buildEditPanel()
{
    m_panelEdit = new QWidget;
    m_panelEdit->setObjectName(QStringLiteral("panelEdit"));
    auto* column = new QVBoxLayout(m_panelEdit);
    column->setContentsMargins(0, 0, 0, 0);
    m_editSplitter = new QSplitter(Qt::Vertical, m_panelEdit);
    m_editSplitter->setObjectName(QStringLiteral("EditSplitter"));
    m_pageControl = new QTabWidget;
    m_pageControl->setObjectName(QStringLiteral("PageControl"));
    m_pageControl->setDocumentMode(true);
    // This must come after the page control is created, since the explorer adds itself to it as a
    // tab, and before other pages are added if it is to stay the first.
    buildExplorer();
    m_log = new LogView;
    m_editSplitter->addWidget(m_pageControl);
    m_editSplitter->addWidget(m_log);
    m_editSplitter->setStretchFactor(0, 1);
    m_editSplitter->setStretchFactor(1, 0);
    m_editSplitter->setCollapsible(0, false);
    m_editSplitter->setSizes({400, 60});
    // QSplitter emits splitterMoved for a dragged handle but not for setSizes(), so setLogHeight()
    // does not raise this signal.
    connect(m_editSplitter, &QSplitter::splitterMoved, this, &MainWindowLayout::logResizedByUser);
    column->addWidget(m_editSplitter);
}

void MainWindowLayout::buildExplorer()
{
    m_tabExplorer = new QWidget;
    m_tabExplorer->setObjectName(QStringLiteral("tabExplorer"));
    auto* fill = new QVBoxLayout(m_tabExplorer);
    fill->setContentsMargins(0, 0, 0, 0);
    m_ptSplitter = new QSplitter(Qt::Horizontal, m_tabExplorer);
    m_ptSplitter->setObjectName(QStringLiteral("PTSplitter"));

    // The models read nothing until the page is first shown (prepareExplorer):
    // listing the root and the home folder asks the icon theme and the type
    // database about every entry, which a window that opens on a document
    // does not need.
    m_dirModel = new QFileSystemModel(this);
    m_dirModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_dirTree = new FolderTreeView;
    m_dirTree->setModel(m_dirModel);
    m_dirTree->setHeaderHidden(true);
    // Not hideColumn(): it lays the rows out at once, reading the root.
    for (int c = 1; c < m_dirModel->columnCount(); ++c)
        m_dirTree->header()->hideSection(c);

    m_fileModel = new QFileSystemModel(this);
    m_fileModel->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot);
    // Name, size and date columns; what its items do is the explorer
    // commands' business.
    m_localExplorer = new LocalExplorerView;
    m_localExplorer->setModel(m_fileModel);
    connect(m_dirTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (!m_choosingStartFolder)
                    showFolder(current);
            });
    m_tabExplorer->installEventFilter(this);

    m_ptSplitter->addWidget(m_dirTree);
    m_ptSplitter->addWidget(m_localExplorer);
    m_ptSplitter->setStretchFactor(0, 0);
    m_ptSplitter->setStretchFactor(1, 1);
    m_ptSplitter->setSizes({180, 400});
    fill->addWidget(m_ptSplitter);
    m_pageControl->addTab(m_tabExplorer, m_tabExplorer->style()->standardIcon(QStyle::SP_DirIcon),
                          tr("Explorer"));
}

void MainWindowLayout::prepareExplorer()
{
    if (m_explorerPrepared)
        return;
    m_explorerPrepared = true;
    m_dirModel->setRootPath(QDir::rootPath());
    // A folder chosen before the page was ever shown (a site's local
    // folder) stays; otherwise both panes start in the home folder.
    if (!m_dirTree->currentIndex().isValid()) {
        const QModelIndex home = m_dirModel->index(QDir::homePath());
        m_choosingStartFolder = true;
        m_dirTree->setCurrentIndex(home);
        m_choosingStartFolder = false;
        m_dirTree->scrollTo(home);
    }
    if (!m_localExplorer->rootIndex().isValid())
        m_localExplorer->setRootIndex(m_fileModel->setRootPath(QDir::homePath()));
}

bool MainWindowLayout::eventFilter(QObject* watched, QEvent* event)
{
    // The window shows its pages before its own show event puts the first
    // document in front: only a page still in sight once the event loop
    // runs again is read.
    if (watched == m_tabExplorer && event->type() == QEvent::Show && !m_explorerPrepared)
        QTimer::singleShot(0, this, [this] {
            if (m_tabExplorer->isVisible())
                prepareExplorer();
        });
    return QObject::eventFilter(watched, event);
}

void MainWindowLayout::showFolder(const QModelIndex& index)
{
    // An invalid index, as when the tree loses its current item, gives an empty path; the explorer
    // then stays on the folder it shows.
    const QString path = m_dirModel->filePath(index);
    if (!path.isEmpty())
        m_localExplorer->setRootIndex(m_fileModel->setRootPath(path));
}

void MainWindowLayout::replaceTransferQueue(QWidget* queue)
{
    queue->setObjectName(QStringLiteral("TransferQueue"));
    // Height and tag are read while the old widget is still in place, because the getters ask
    // whichever widget m_transferQueue points to.
    const int height = transferQueueHeight();
    const int tag = transferQueueTag();
    // replaceWidget() hands the old widget back without a parent, so it has to be deleted here.
    // The new one belongs to the splitter from now on.
    QWidget* old = m_remoteSplitter->replaceWidget(m_remoteSplitter->indexOf(m_transferQueue), queue);
    m_transferQueue = queue;
    delete old;
    if (auto* view = qobject_cast<TransferQueueView*>(queue)) {
        // The splitter holds the height, so the user can drag it; hidden
        // is height 0.
        connect(view, &TransferQueueView::queueHeightRequested, this,
                [this](int h) { setSecondSize(m_remoteSplitter, h); });
        // This is the opposite direction: after a drag the view is told its new height, so that
        // its own record follows the splitter.
        connect(m_remoteSplitter, &QSplitter::splitterMoved, view,
                [this, view] { view->noteDraggedHeight(m_remoteSplitter->sizes().value(1)); });
        view->setSplitterManaged(true);
    }
    // Restored only after the signals are connected, so that a height request from the view at
    // this point already reaches the splitter.
    setTransferQueueHeight(height);
    setTransferQueueTag(tag);
}

int MainWindowLayout::ftpPanelWidth() const
{
    // QSplitter reports 0 for a hidden child, so a hidden panel answers with the width the widget
    // itself still holds.
    return m_panelFTP->isHidden() ? m_panelFTP->width() : m_mainSplitter->sizes().value(0);
}

void MainWindowLayout::setFtpPanelWidth(int width)
{
    setFirstSize(m_mainSplitter, width);
}

bool MainWindowLayout::ftpPanelVisible() const
{
    return !m_panelFTP->isHidden();
}

void MainWindowLayout::setFtpPanelVisible(bool visible)
{
    m_panelFTP->setVisible(visible);
}

int MainWindowLayout::logHeight() const
{
    return m_editSplitter->sizes().value(1);
}

void MainWindowLayout::setLogHeight(int height)
{
    setSecondSize(m_editSplitter, height);
}

// The transfer commands' view keeps its height and tag itself (it is
// hidden by height 0); the plain placeholder goes by the splitter.
int MainWindowLayout::transferQueueHeight() const
{
    if (auto* view = qobject_cast<TransferQueueView*>(m_transferQueue))
        return view->queueHeight();
    return m_remoteSplitter->sizes().value(1);
}

void MainWindowLayout::setTransferQueueHeight(int height)
{
    if (auto* view = qobject_cast<TransferQueueView*>(m_transferQueue))
        view->setQueueHeight(height);
    else
        setSecondSize(m_remoteSplitter, height);
}

int MainWindowLayout::transferQueueTag() const
{
    if (auto* view = qobject_cast<TransferQueueView*>(m_transferQueue))
        return view->tag();
    return m_transferQueueTag;
}

void MainWindowLayout::setTransferQueueTag(int tag)
{
    if (auto* view = qobject_cast<TransferQueueView*>(m_transferQueue))
        view->setTag(tag);
    // The member is updated in both cases, but it is read only while the plain placeholder is in
    // place.
    m_transferQueueTag = tag;
}

int MainWindowLayout::ptSplitterPosition() const
{
    return m_ptSplitter->sizes().value(0);
}

void MainWindowLayout::setPtSplitterPosition(int position)
{
    setFirstSize(m_ptSplitter, position);
}

bool MainWindowLayout::explorerTabVisible() const
{
    const int i = m_pageControl->indexOf(m_tabExplorer);
    return i >= 0 && m_pageControl->isTabVisible(i);
}

void MainWindowLayout::setExplorerTabVisible(bool visible)
{
    // The tab is hidden rather than removed, so the page keeps its index and the other pages keep
    // theirs. An index of -1 means the page is not in the control.
    const int i = m_pageControl->indexOf(m_tabExplorer);
    if (i >= 0)
        m_pageControl->setTabVisible(i, visible);
}

int MainWindowLayout::readableFtpPanelWidth() const
{
    const QHeaderView* header = m_listView->header();
    int width = 2 * m_listView->frameWidth() + m_listView->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    for (int column = 0; column < 3; ++column)
        width += header->sectionSize(column);
    const int half = m_mainSplitter->width() / 2;
    return half > 0 ? qMin(width, half) : width;
}

int MainWindowLayout::readableLogHeight() const
{
    return m_log->fontMetrics().lineSpacing() * 8 + 2 * m_log->frameWidth() + 4;
}

int MainWindowLayout::readableQueueHeight() const
{
    auto* view = qobject_cast<QTreeView*>(m_transferQueue);
    if (!view)
        return 0;
    // A row is as high as its text or its direction icon, whichever is more.
    const int icon = view->style()->pixelMetric(QStyle::PM_SmallIconSize);
    const int row = qMax(view->fontMetrics().height(), icon) + 4;
    return view->header()->sizeHint().height() + 5 * row + 2 * view->frameWidth();
}
