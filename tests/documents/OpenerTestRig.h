/*
 * Wires a DocumentOpener to live objects and records what passes between them, so that a test can
 * act first and look afterwards. The opener's requests arrive through hooks: some drive the FTP
 * client, others answer from fields the test fills or just note the call. Signals of the client
 * and the log fill commands and logLines, which the query helpers search. A test usually connects
 * with connectTo, sets rows and site, uses opener, and calls waitUploads before checking the
 * result of a save.
 */
#pragma once
// The parts the document opener works with, built without the main window:
// a real FTP client, the document tabs on a bare QTabWidget, the transfer
// runner, a log that records its rendered lines, and a remote selection the
// test sets. Shared by the opener tests.

#include "common/MainWindowState.h"
#include "common/RemoteText.h"
#include "common/TextPathSizeHelpers.h"
#include "config/AppSettings.h"
#include "documents/WorkingFolder.h"
#include "documents/ui/DocumentEditor.h"
#include "documents/ui/DocumentOpener.h"
#include "documents/ui/DocumentTab.h"
#include "documents/ui/DocumentTabs.h"
#include "ftp/DisplayLineProcessor.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpRemoteSession.h"
#include "remote/RemoteEntry.h"
#include "support/TempSettings.h"
#include "transfers/TransferModes.h"
#include "transfers/TransferQueueModel.h"
#include "transfers/TransferRunner.h"

#include <QColor>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// Name is decoded from the raw bytes, so the two agree; the rig's listedRow hook matches on
// RawName.
inline RemoteEntry fileRow(const QByteArray& rawName, qint64 size = 0,
                           const QString& kind = RemoteEntry::kindFile())
{
    RemoteEntry e;
    e.RawName = rawName;
    e.Name = RemoteText::decode(rawName);
    e.Kind = kind;
    e.RawSize = QString::number(size);
    return e;
}

// Replaces length bytes at position from with bytes, as typing would.
inline void replaceBytes(DocumentEditor* editor, qsizetype from, qsizetype length, const QByteArray& bytes)
{
    // Positions count bytes, not characters: from 3 with length 2 targets 3 to 5. The size is
    // passed with the data, so the new bytes may include zeros.
    editor->SendScintilla(QsciScintillaBase::SCI_SETTARGETSTART, static_cast<unsigned long>(from));
    editor->SendScintilla(QsciScintillaBase::SCI_SETTARGETEND, static_cast<unsigned long>(from + length));
    editor->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, static_cast<unsigned long>(bytes.size()),
                          bytes.constData());
}

struct OpenerRig
{
    // Members are built in the order they are declared, not in the order of this list. The runner
    // takes state, session, queue, modes and settings, so all of these must stay declared above
    // it.
    OpenerRig()
        : log(state), explorer(new QWidget),
          runner(state, session, queue, modes, settings.BinaryExtensionList)
    {
        settings.ImageFiles = QStringLiteral("GIF JPG");
        settings.RebuildExtensionLists();
        state.TempFolder = temp.path();
        ftp.Timeout = 10;
        pages.addTab(explorer, QStringLiteral("Explorer"));
        tabs = std::make_unique<DocumentTabs>(pages, explorer, state, &log);
        // The lambda reads site at each call, so a test can change the field after the rig is
        // built.
        tabs->setSiteInfo([this] { return DocumentTabs::SiteInfo{site.LocalDir, site.LocalBackup}; });
        QObject::connect(&ftp, &FtpClient::display, &log, &DisplayLineProcessor::processDisplayLine);
        QObject::connect(&ftp, &FtpClient::command, &ftp, [this](const QByteArray& c) { commands << c; });
        QObject::connect(&log, &DisplayLineProcessor::lineRendered, &log,
                         [this](const QString& text, const QColor&) { logLines << text; });
        DocumentOpener::Hooks hooks;
        hooks.site = [this] { return site; };
        hooks.remoteListHasRows = [this] { return !rows.isEmpty(); };
        hooks.selectedRemoteRows = [this] { return rows; };
        // The folder is noted before the change is tried, so changedTo also lists folders the
        // server refused.
        hooks.changeRemoteDir = [this](const QByteArray& dir) {
            changedTo << dir;
            return cd(dir);
        };
        hooks.downloadSelection = [this] { ++downloads; };
        // The hook passes no result back; a test sees the request in reconnects and the outcome in
        // the client's state.
        hooks.connectToServer = [this](const DocumentServer& server) {
            reconnects << server;
            connectTo(server.port, server.user, server.user == "anonymous" ? "guest@example.com" : "secret");
        };
        // The rows the test set stand for the remote list's rows.
        hooks.listedRow = [this](const QByteArray& folder,
                                 const QByteArray& name) -> std::optional<RemoteEntry> {
            // Both sides get the trailing slash, so the way a folder was written does not decide
            // the match. Rows of any other folder are unknown to the rig.
            if (AddTrailingSlash(folder) != AddTrailingSlash(state.CurrentRemoteDir))
                return std::nullopt;
            for (const RemoteEntry& row : std::as_const(rows))
                if (row.RawName == name)
                    return row;
            return std::nullopt;
        };
        // The client keeps its port as text; text that is not a number gives port 0.
        hooks.currentServer = [this] {
            return DocumentServer{ftp.HostName, quint16(ftp.Port.trimmed().toUInt()), ftp.UserName};
        };
        opener = std::make_unique<DocumentOpener>(state, session, *tabs, runner, settings, &log, hooks);
    }

    // The opener uses the tabs, so it goes first. Without these resets, site, rows and logLines
    // would be destroyed before both, as they are declared later, and a hook or log line during
    // teardown would reach dead fields.
    ~OpenerRig()
    {
        opener.reset();
        tabs.reset();
    }

    bool connectTo(quint16 port, const QByteArray& user = "alice", const QByteArray& password = "secret")
    {
        // An open session is closed first, so a test can call this again to switch server or user.
        if (ftp.connected())
            ftp.quit();
        ftp.HostName = QStringLiteral("127.0.0.1");
        ftp.Port = QString::number(port);
        ftp.UserName = user;
        ftp.PassWord = password;
        if (!ftp.connectToServer())
            return false;
        // Set before the folder change, so a refused cd returns false with the state already
        // connected.
        state.setConnected(true);
        return cd("/");
    }

    bool cd(const QByteArray& dir)
    {
        ftp.HostDirName = dir;
        if (!ftp.cwd())
            return false;
        // Reached only once the server accepted the folder; after a refusal the state keeps the
        // previous one.
        state.CurrentRemoteDir = dir;
        return true;
    }

    // The folder the server is in, as its PWD reply says.
    QByteArray serverFolder()
    {
        // Marks the end of the log, so that only lines added by this pwd call are searched and an
        // older reply cannot match.
        const qsizetype before = logLines.size();
        if (!ftp.pwd())
            return "<pwd failed>";
        for (qsizetype i = before; i < logLines.size(); ++i) {
            const QString& l = logLines.at(i);
            // The folder stands between the first and last quote. In 257 "/pub" they are at 4 and
            // 9, so mid(5, 4) gives /pub. A single quote fails b > a.
            const qsizetype a = l.indexOf(u'"'), b = l.lastIndexOf(u'"');
            if (l.contains(QLatin1String("257")) && a >= 0 && b > a)
                return l.mid(a + 1, b - a - 1).toUtf8();
        }
        return "<no 257>";
    }

    QList<DocumentServer> reconnects; // servers the opener asked to connect to
    int countCommands(const QByteArray& prefix) const
    {
        int n = 0;
        for (const QByteArray& c : commands)
            n += c.startsWith(prefix) ? 1 : 0;
        return n;
    }

    bool logHas(const QString& fragment) const
    {
        // Searches everything logged since the rig was built, so a fragment from an earlier step
        // matches too.
        for (const QString& l : logLines)
            if (l.contains(fragment))
                return true;
        return false;
    }

    // Waits for the end of the upload a save started.
    bool waitUploads()
    {
        return QTest::qWaitFor(
            [this] {
                // All four must hold in the same check; the runner alone could be done while the
                // client or the activity state is still busy. After 15 seconds the wait gives up
                // and returns false.
                return !runner.isDocumentUploadActive() && runner.waitingDocumentUploads() == 0 &&
                       !ftp.running() && state.activityState() == ActivityState::Idle;
            },
            15000);
    }

    QString caption(DocumentTab* tab) const { return pages.tabText(pages.indexOf(tab)); }
    // Where the working copies of the temporary folder go.
    QString documents() const { return WorkingFolder::documentsFolder(temp.path()); }

    TempSettings userFolders; // the recovery folder lands here, not in the user's data
    QTemporaryDir temp;
    MainWindowState state;
    AppSettings settings;
    FtpClient ftp;
    FtpRemoteSession session{ftp};
    DisplayLineProcessor log;
    QTabWidget pages;
    // Owned by pages once the constructor has added it as a tab.
    QWidget* explorer;
    TransferQueueModel queue;
    TransferModes modes;
    TransferRunner runner;
    std::unique_ptr<DocumentTabs> tabs;
    std::unique_ptr<DocumentOpener> opener;
    DocumentOpener::Site site;
    // Serves as both the selected rows and the listed rows, so filling it affects several hooks at
    // once.
    QList<RemoteEntry> rows;
    QList<QByteArray> changedTo;
    QList<QByteArray> commands;
    QStringList logLines;
    int downloads = 0;
};
