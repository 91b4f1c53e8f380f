// A server file whose name looks like something the program could keep for
// itself ("quillmark.lst") opened as a document through the real opener:
// refreshing the folder must leave its working copy and its upload alone.
#include "documents/OpenerTestRig.h"
#include "remote/RemoteListModel.h"
#include "remote/ui/RemoteListView.h"
#include "remote/ui/RemoteListing.h"
#include "support/FtpServerFixture.h"
#include "support/ScriptedDialogs.h"

#include <QFile>
#include <QTest>

class TestListingWorkingCopy : public QObject
{
    Q_OBJECT
private slots:
    void refreshLeavesTheDocumentAlone();
};

void TestListingWorkingCopy::refreshLeavesTheDocumentAlone()
{
    FtpServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    server.writeFile("quillmark.lst", "page text\n");
    server.writeFile("other.html", "<p>x</p>\n");
    ScriptedDialogs dialogs;
    OpenerRig rig;
    QVERIFY(rig.connectTo(server.port()));
    rig.rows = {fileRow("quillmark.lst", 10)};
    rig.opener->openRemoteSelection();
    DocumentTab* tab = rig.tabs->current();
    QVERIFY(tab);
    const QByteArray opened = tab->Editor->textBytes();
    QVERIFY2(opened.startsWith("page text"), opened.constData());

    RemoteListModel model;
    RemoteListView view;
    RemoteListing listing(rig.state, rig.session, rig.settings, model, view, nullptr, &rig.log);
    listing.refreshListing();
    QVERIFY(model.rowOfName("other.html") >= 0);
    QVERIFY(model.rowOfName("quillmark.lst") >= 0);

    QFile copy(tab->localPath());
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), opened);
    copy.close();

    // A save after the refresh sends the editor's text, not a listing.
    replaceBytes(tab->Editor, 0, 4, "edit");
    QVERIFY(rig.opener->saveDocument());
    QVERIFY(rig.waitUploads());
    QCOMPARE(server.readFile("quillmark.lst"), QByteArray("edit text\n"));
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join('\n')));
}

QTEST_MAIN(TestListingWorkingCopy)
#include "tst_listingworkingcopy.moc"
