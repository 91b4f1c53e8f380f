/*
 * Moves the window's geometry, panel sizes, view options and toolbar state to and from QSettings.
 * restoreWindow() uses full key paths while restorePanels() and save() open the GUI group, so both
 * spellings must lead to the same keys. Pixel sizes read back are clamped at 0. The remote panel
 * is hidden last, once its width has been applied and can be handed to ViewCommands.
 */
#include "app/ui/WindowLayoutStore.h"

#include "app/ui/MainWindow.h"
#include "app/ui/MainWindowLayout.h"
#include "app/ui/ViewCommands.h"

#include <QFileSystemModel>
#include <QListView>
#include <QSettings>

namespace {
const QString Group = QStringLiteral("GUI");
const QString ToolbarGroup = QStringLiteral("GUI/Toolbars");

// A value of the wrong type gives the fallback, like a missing one.
int readInt(QSettings& s, const QString& key, int fallback)
{
    bool ok = false;
    // A missing key gives an invalid QVariant, whose conversion fails just as it does for text
    // such as "abc".
    const int v = s.value(key).toInt(&ok);
    return ok ? v : fallback;
}

// Numbers are tried first, since save() writes 1 or 0, and anything but 0 counts as true. Then the
// words true and false are accepted in any case; "yes" gives the fallback.
bool readBool(QSettings& s, const QString& key, bool fallback)
{
    const QVariant v = s.value(key);
    if (!v.isValid())
        return fallback;
    bool ok = false;
    const int n = v.toInt(&ok);
    if (ok)
        return n != 0;
    const QString t = v.toString().toLower();
    if (t == QLatin1String("true"))
        return true;
    if (t == QLatin1String("false"))
        return false;
    return fallback;
}
} // namespace

void WindowLayoutStore::restoreWindow(MainWindow& window, QSettings& s)
{
    // Without a stored entry the byte array is empty; Qt rejects it and leaves the window as it
    // is.
    window.restoreGeometry(s.value(Group + QStringLiteral("/Geometry")).toByteArray());
    window.restoreState(s.value(ToolbarGroup + QStringLiteral("/State")).toByteArray());
}

void WindowLayoutStore::restorePanels(MainWindow& window, QSettings& s)
{
    MainWindowLayout& l = window.windowLayout();
    s.beginGroup(Group);
    // A first start has nothing stored: the panes open at sizes that can be
    // read, not at the splitters' bare minimum.
    l.setFtpPanelWidth(qMax(0, readInt(s, QStringLiteral("panelFTP.Width"), l.readableFtpPanelWidth())));
    l.setLogHeight(qMax(0, readInt(s, QStringLiteral("log.Height"), l.readableLogHeight())));
    // With no entry the queue keeps the height it has. The fallback of 0 is reached only when an
    // entry exists but is not a number; the splitter position below works the same way.
    if (s.contains(QStringLiteral("TransferQueue.Height")))
        l.setTransferQueueHeight(qMax(0, readInt(s, QStringLiteral("TransferQueue.Height"), 0)));
    l.setTransferQueueTag(readInt(s, QStringLiteral("TransferQueue.Tag"), l.readableQueueHeight()));
    if (s.contains(QStringLiteral("PTSplitter.Position")))
        l.setPtSplitterPosition(qMax(0, readInt(s, QStringLiteral("PTSplitter.Position"), 0)));
    l.setExplorerTabVisible(readBool(s, QStringLiteral("tabExplorer.TabVisible"), l.explorerTabVisible()));
    // The fallback is the model's current filter, so a missing value leaves the hidden-files flag
    // unchanged.
    const int dirOptions = readInt(s, QStringLiteral("DirTree.Options"), int(l.dirModel()->filter()));
    const int fileOptions = readInt(s, QStringLiteral("LocalExplorer.Options"), int(l.fileModel()->filter()));
    // Only the hidden-files choice is taken back; the rest of the filter is
    // what the panes need to work at all.
    l.dirModel()->setFilter(l.dirModel()->filter().setFlag(QDir::Hidden, dirOptions & QDir::Hidden));
    l.fileModel()->setFilter(l.fileModel()->filter().setFlag(QDir::Hidden, fileOptions & QDir::Hidden));
    const bool ftpVisible = readBool(s, QStringLiteral("panelFTP.Visible"), true);
    if (!ftpVisible) {
        // Read before hiding, so that toggleRemotePanel() can bring the panel back with its stored
        // width. If that width is 0, the command uses its default of 210.
        window.viewCommands().setHiddenFtpPanelWidth(l.ftpPanelWidth());
        l.setFtpPanelVisible(false);
    }
    s.endGroup();
}

void WindowLayoutStore::save(const MainWindow& window, QSettings& s)
{
    const MainWindowLayout& l = window.windowLayout();
    s.beginGroup(Group);
    s.setValue(QStringLiteral("Geometry"), window.saveGeometry());
    s.setValue(QStringLiteral("log.Height"), l.logHeight());
    // A hidden panel is stored with the width it comes back with.
    const int ftpWidth =
        l.ftpPanelVisible() ? l.ftpPanelWidth() : window.viewCommands().hiddenFtpPanelWidth();
    s.setValue(QStringLiteral("panelFTP.Width"), ftpWidth);
    s.setValue(QStringLiteral("TransferQueue.Height"), l.transferQueueHeight());
    s.setValue(QStringLiteral("tabExplorer.TabVisible"), l.explorerTabVisible() ? 1 : 0);
    s.setValue(QStringLiteral("TransferQueue.Tag"), l.transferQueueTag());
    s.setValue(QStringLiteral("DirTree.Options"), int(l.dirModel()->filter()));
    s.setValue(QStringLiteral("LocalExplorer.Options"), int(l.fileModel()->filter()));
    s.setValue(QStringLiteral("PTSplitter.Position"), l.ptSplitterPosition());
    s.setValue(QStringLiteral("panelFTP.Visible"), l.ftpPanelVisible() ? 1 : 0);
    s.endGroup();
    // Written after endGroup() because ToolbarGroup is already a full path: inside the group the
    // key would become GUI/GUI/Toolbars/State, which restoreWindow() never reads.
    s.setValue(ToolbarGroup + QStringLiteral("/State"), window.saveState());
}
