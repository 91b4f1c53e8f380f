#pragma once
// The window's placement and layout between runs: group "GUI" holds the
// geometry and the nine layout values (remote panel width and visibility,
// log height, queue height and its remembered height, Explorer tab shown,
// the explorer panes' options and splitter); "GUI/Toolbars" holds the
// toolbars' docking, order and visibility.

class QSettings;
class MainWindow;

class WindowLayoutStore
{
public:
    // Geometry and toolbars: before the window is first shown.
    static void restoreWindow(MainWindow& window, QSettings& settings);
    // Panel sizes: once the window has its size, so the pixels are exact.
    static void restorePanels(MainWindow& window, QSettings& settings);
    static void save(const MainWindow& window, QSettings& settings);
};
