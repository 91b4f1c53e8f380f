// The main road over TLS in the real window, as a user starts it with an
// ftpes:// or ftps:// address: the certificate question (answered Trust
// once), the listing, a double-click that opens a page, an edit saved with
// Ctrl+S, and a download through the queue, against pyftpdlib (explicit)
// and vsftpd (explicit and implicit).

#include "app/ui/MainControllers.h"
#include "app/ui/MainWindow.h"
#include "common/MainWindowState.h"
#include "documents/ui/DocumentEditor.h"
#include "documents/ui/DocumentTab.h"
#include "documents/ui/DocumentTabs.h"
#include "ftp/FtpClient.h"
#include "remote/RemoteSession.h"
#include "remote/ui/RemoteListView.h"
#include "support/FtpServerFixture.h"
#include "support/MainWindowRig.h"
#include "support/RemoteListClicks.h"
#include "support/ScriptedDialogs.h"
#include "support/TempSettings.h"
#include "support/TestCertificate.h"
#include "support/VsftpdFixture.h"
#include "transfers/TransferRunner.h"

#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include <pwd.h>
#include <unistd.h>

// Qt Test calls road once for each row of road_data, and each call makes its own certificate,
// server and window. A skipped or failed row leaves the others unaffected.
class TestTlsMainRoad : public QObject
{
    Q_OBJECT
private slots:
    void road_data();
    void road();
};

void TestTlsMainRoad::road_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("scheme");
    QTest::newRow("pyftpdlib, explicit") << "pyftpdlib"
                                         << "ftpes";
    QTest::newRow("vsftpd, explicit") << "vsftpd"
                                      << "ftpes";
    QTest::newRow("vsftpd, implicit") << "vsftpd"
                                      << "ftps";
}

void TestTlsMainRoad::road()
{
    QFETCH(QString, server);
    QFETCH(QString, scheme);
    const QByteArray page = "<html>\n<p>old</p>\n</html>\n";
    QByteArray picture;
    for (int i = 0; i < 300000; ++i)
        picture.append(char((i * 7) & 0xff));

    TestCertificate cert;
    QVERIFY2(cert.isValid(), qPrintable(cert.errorString()));
    std::unique_ptr<FtpServerFixture> pyftpd;
    std::unique_ptr<VsftpdFixture> vsftpd;
    std::function<QByteArray(const QString&)> serverFile;
    QString address;
    if (server == QLatin1String("pyftpdlib")) {
        pyftpd = std::make_unique<FtpServerFixture>(QStringList{}, &cert);
        QVERIFY2(pyftpd->isRunning(), qPrintable(pyftpd->errorString()));
        pyftpd->writeFile("incoming/page.html", page);
        pyftpd->writeFile("incoming/big.bin", picture);
        address = QStringLiteral("%1://alice:secret@127.0.0.1:%2/incoming/").arg(scheme).arg(pyftpd->port());
        serverFile = [&](const QString& name) { return pyftpd->readFile("incoming/" + name); };
    } else {
        vsftpd = std::make_unique<VsftpdFixture>(
            scheme == QLatin1String("ftps") ? VsftpdFixture::Tls::Implicit : VsftpdFixture::Tls::Explicit);
        if (!vsftpd->isRunning())
            QSKIP(qPrintable(vsftpd->errorString()));
        vsftpd->writeFile("incoming/big.bin", picture);
        // vsftpd's anonymous user may replace only files it owns.
        const passwd* ftp = ::getpwnam("ftp");
        QVERIFY(ftp);
        QCOMPARE(::chown(QFile::encodeName(vsftpd->writeFile("incoming/page.html", page)).constData(),
                         ftp->pw_uid, ftp->pw_gid),
                 0);
        address = QStringLiteral("%1://anonymous@127.0.0.1:%2/incoming/").arg(scheme).arg(vsftpd->port());
        serverFile = [&](const QString& name) { return vsftpd->readFile("incoming/" + name); };
    }

    MainWindowRig rig;
    rig.begin();
    ScriptedDialogs& dialogs = rig.dialogs();
    dialogs.expectAsk(QStringLiteral("could not be verified"), UserDialogs::TrustOnce);
    MainWindow& w = rig.start({address});
    QTRY_VERIFY(w.firstActivationDone());
    QTRY_VERIFY_WITH_TIMEOUT(w.state().isConnected() && !w.state().busy(), 15000);
    QVERIFY(!w.controllers().session().encryption().isEmpty());
    // Protecting the data connections too is the FTP engine's own matter.
    QVERIFY(w.findChild<FtpClient*>(QStringLiteral("FTP"))->dataProtected());
    QVERIFY(!w.state().sessionSecurity().isEmpty());
    QTRY_COMPARE(w.state().CurrentRemoteDir, QByteArray("/incoming"));

    RemoteListView* list = rig.remoteList();
    QVERIFY(list);
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(list, QStringLiteral("page.html")) >= 0, 15000);

    // Double-click the page: it opens over the protected data connection.
    QVERIFY(doubleClickRow(list, QStringLiteral("page.html")));
    QTRY_VERIFY_WITH_TIMEOUT(w.documents().current() && w.documents().current()->Editor, 15000);
    DocumentTab* tab = w.documents().current();
    QCOMPARE(tab->Editor->textBytes(), page);

    // Type and Ctrl+S: the server's file has the edit.
    tab->Editor->setFocus();
    tab->Editor->setCursorPosition(1, 0);
    QTest::keyClicks(tab->Editor, "new ");
    QTest::keyClick(tab->Editor, Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(serverFile("page.html") == "<html>\nnew <p>old</p>\n</html>\n", 15000);
    QTRY_VERIFY(!w.state().busy());
    QVERIFY(!tab->UploadFailed);

    // A larger download through the queue arrives byte for byte.
    QTemporaryDir local;
    const QString target = local.filePath(QStringLiteral("big.bin"));
    w.controllers().transfers().enqueueTransfer(
        TransferQueueEntry::download("big.bin", target, QString::number(picture.size())));
    w.controllers().transfers().runTransferQueue();
    QTRY_VERIFY_WITH_TIMEOUT(!w.controllers().transfers().isRunning() && !w.state().busy(), 15000);
    QFile got(target);
    QVERIFY(got.open(QIODevice::ReadOnly));
    QVERIFY(got.readAll() == picture);
    QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join('\n')));
    QVERIFY(dialogs.allAnswered());
    rig.end();
}

QTEST_MAIN(TestTlsMainRoad)
#include "tst_tlsmainroad.moc"
