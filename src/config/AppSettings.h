#pragma once
// The program options: one instance, owned by the main window, loaded once
// at the first activation and saved once when the window closes
// (SettingsStore). The members start with the values the program runs with
// when no settings could be read at all.

#include <QKeySequence>
#include <QString>
#include <QStringList>

struct AppSettings
{
    static QString DefaultImageFiles();  // "GIF JPG"
    static QString DefaultBinaryFiles(); // "EXE ZIP ... PDF"
    static constexpr quint16 DefaultFTPPort = 21;
    static constexpr int DefaultTimeOut = 20;
    static constexpr int DefaultFTPIdle = 60;

    AppSettings();

    bool TrayIcon = false;
    quint16 FTPPort = DefaultFTPPort;
    bool UseProxy = false;
    QString Proxy;
    quint16 ProxyPort = 0;
    bool PassiveMode = true;
    int TimeOut = 15;  // seconds
    int FTPIdle = 120; // seconds
    QString ImageFiles = QStringLiteral("JPG");
    QString BinaryFiles = DefaultBinaryFiles();
    QStringList ImageExtensionList;  // derived: ".gif", ".jpg"
    QStringList BinaryExtensionList; // derived from BinaryFiles
    bool ImageLinks = true;
    bool BatchDownload = true;
    QKeySequence TemplateHotKey = QKeySequence(Qt::CTRL | Qt::Key_J);
    bool SiteManagerAutostart = false;
    QStringList HostHistory; // kept sorted, see AddHost
    bool ShowHidden = false;
    bool SyntaxHighlighting = true;
    QString HtmlExtensions = QStringLiteral("html, htm, xml, xsl");
    QString PhpExtensions = QStringLiteral("php, php3, php4");

    // Interval of the keep-alive timer. It follows FTPIdle only when
    // UpdateKeepAliveInterval runs (at load and on OK of the options).
    int KeepAliveIntervalMs = 60000;

    // How many queue transfers run at once, each on a session of its own
    // (1: the queue runs on the window's session, one file after another).
    static constexpr int MaxSimultaneousTransfers = 10;
    static constexpr int DefaultSimultaneousTransfers = 2;
    int SimultaneousTransfers = DefaultSimultaneousTransfers;

    // Rebuilds ImageExtensionList and BinaryExtensionList from their texts.
    void RebuildExtensionLists();
    // KeepAliveIntervalMs := FTPIdle x 500 ms, kept within 1 ms .. INT_MAX.
    void UpdateKeepAliveInterval();
    // Adds a host to HostHistory, keeping it sorted alphabetically (case
    // ignored); an empty host or one already listed (case ignored) is skipped.
    void AddHost(const QString& host);
};
