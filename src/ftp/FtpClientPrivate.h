#pragma once
// The inner working of FtpClient: the control connection, the request in
// flight as a list of steps with their success codes, the data connection of
// a transfer, and the completions waiting to be delivered.

#include "common/CheckedFileWriter.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpDataChannel.h"
#include "ftp/FtpFeatures.h"
#include "ftp/FtpReplyParser.h"
#include "ftp/ListingBuffer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>
#include <memory>
#include <optional>

struct FtpStep
{
    // AuthTls sends AUTH TLS and, once accepted, completes when the
    // handshake has. A secureOnly step is skipped on a plain connection.
    // Feat reads the server's extensions from its answer (any answer but
    // 211 means none); OptsUtf8 is sent only when UTF8 is among them, and
    // its answer, whatever it is, lets the login go on.
    // Restart is the REST of a resumed transfer: anything but 350 ends
    // the request before its data moves. FileSize is the SIZE a download
    // asks after its data to know whether they were the whole file; any
    // answer lets it go on.
    enum Type { Greeting, Command, User, DataSetup, Transfer, AuthTls, Feat, OptsUtf8, Restart, FileSize };
    Type type = Command;
    QByteArray command;
    QList<int> ok;
    bool secureOnly = false;
    // Whatever the answer, the request goes on (a preference the server may decline).
    bool anyAnswer = false;
};

struct FtpDone
{
    quint64 serial;
    int kind;
    int error;
};

struct FtpWaiter
{
    QEventLoop loop;
    bool done = false;
    int error = 0;
};

class FtpClientPrivate
{
public:
    explicit FtpClientPrivate(FtpClient* client);

    enum class Needs { Nothing, Control, Login };
    enum class Data { None, Download, Upload, Listing };

    quint64 start(int kind, QList<FtpStep> steps, Needs needs, Data data = Data::None,
                  const QList<QByteArray>& names = {});
    quint64 reject(int kind, int code, const QString& message);
    bool wait(quint64 serial);
    void finish(int code, const QString& message);
    // The Get's digest is still being taken: finish once it is there.
    bool awaitDigest(const QString& message);
    void abortWith(int code, const QString& message);
    void flushDone();

    void openControl();
    void onControlEncrypted();
    void onControlSslErrors(const QList<QSslError>& errors);
    void onAuthRefused(int code, const QByteArray& line);
    QSslConfiguration tlsConfiguration() const;
    void closeAll();
    void onControlReadable();
    void onControlGone(const QString& why);
    void onItem(const FtpReplyParser::Item& item);
    void onReply(int code, const QByteArray& line);
    void advance();
    bool skipped(const FtpStep& step) const;
    void sendStep();
    bool send(const QByteArray& cmd);
    void status(const QString& text);
    bool stillCurrent(quint64 gen, quint64 serial) const;

    bool controlOnIpv4() const;
    bool extendedData() const;
    bool fallBackFromExtended(int code, const QByteArray& line);
    bool setUpPassive(const QByteArray& line);
    bool setUpActive();
    void attachData();
    void onDataEnded();
    void onDataBytes(qint64 total);
    void maybeStartUpload();
    void cancelTransfer(int code = 426, const QString& message = QStringLiteral("426 Transfer cancelled."));
    void checkTimeout();
    void listingOverLimit();
    bool inDataPhase() const;
    void tryCompleteTransfer();
    // Resume (FtpClientResume.cpp).
    void setUpResume(int kind, bool convertLineBreaks, bool keepPartial, qint64 restartAt,
                     qint64 expectedFileSize);
    void insertRestart();
    void onRestartReply(int code, const QByteArray& line);
    bool openUpload(std::unique_ptr<QFile>& source, QString& why);
    bool openDownload(int kind, std::unique_ptr<CheckedFileWriter>& sink);
    QString checkDownloadSize(qint64 total, int& code);
    void reportKeptPartial();
    // Whole-file check of a download (FtpClientResume.cpp).
    bool askSizeAfterData(qint64 received);
    QString transferName() const;
    QString resetText(qint64 received) const;
    QString localWriteError(const CheckedFileWriter& sink);

    FtpClient* q;
    // A QSslSocket only where the connection may speak TLS: creating one
    // loads the TLS library and the system's trust settings, which a plain
    // connection has no use for.
    QTcpSocket* m_control = nullptr;
    QSslSocket* tlsControl() const { return qobject_cast<QSslSocket*>(m_control); }
    bool m_protected = false; // PROT P accepted: data connections use TLS
    bool m_certRejected = false;
    // The control connection's certificate. Even an empty QSslCertificate
    // loads the TLS library, so a client that never speaks TLS holds none.
    std::optional<QSslCertificate> m_peerCert;
    QString m_certProblem;
    QString m_tlsRefusal; // the server's answer to AUTH TLS when it refused it
    FtpReplyParser m_parser;
    quint64 m_generation = 0;
    bool m_loggedIn = false;
    FtpFeatures m_features;        // from the last login's FEAT
    QList<QByteArray> m_featLines; // the FEAT answer so far
    // Machine listings in this session (all cleared by closeAll).
    bool m_mlsdRefused = false;
    bool m_mlstRefused = false;
    bool m_mlstFactsChosen = false; // OPTS MLST sent
    bool m_linksMarked = false;
    QByteArray m_mlstEntry;
    QList<QByteArray> m_statLines; // the lines inside a STAT reply
    bool m_binary = false;
    bool m_passive = true;
    bool m_extendedSent = false; // the data setup in flight sent EPSV or EPRT
    bool m_epsvRefused = false;  // this session's server refused EPSV: PASV from now on
    bool m_eprtRefused = false;  // the same for EPRT and PORT
    QString m_error;
    QByteArray m_lastReply;

    bool m_running = false;
    int m_kind = FtpClient::KindNone;
    quint64 m_serial = 0;
    quint64 m_lastSerial = 0;
    QList<FtpStep> m_steps;
    qsizetype m_step = 0;
    bool m_anyBelow500 = false;

    Data m_dataKind = Data::None;
    QPointer<FtpDataChannel> m_data;
    std::unique_ptr<CheckedFileWriter> m_sink;
    QString m_localFileError;             // why the last request could not write its local file
    bool m_digestDownload = false;        // the running Get digests what it writes
    StreamDigest* m_digestSink = nullptr; // the caller's digest of the running Get, if any
    QByteArray m_downloadDigest;          // of the last Get that succeeded
    qint64 m_downloadSize = -1;
    bool m_downloadSynced = false;
    std::unique_ptr<QFile> m_source;
    bool m_preliminary = false;
    bool m_finalReply = false;
    bool m_uploadStarted = false;
    bool m_convertLineBreaks = false;
    // Resume of the transfer in flight (see FtpClient::RestartAt).
    bool m_keepPartial = false;
    qint64 m_restartAt = 0;
    qint64 m_expectedFileSize = -1;
    bool m_restartRefused = false;
    // Whole-file check of the download in flight (see FtpClient::VerifyWholeFile).
    bool m_verifyWhole = false;
    qint64 m_listedFileSize = -1;
    qint64 m_confirmedSize = -1; // the SIZE asked after the data; -1: not asked or not answered
    bool m_dataReset = false;    // the server reset the data connection
    bool m_cancelling = false;
    int m_cancelCode = 0;
    QString m_cancelMessage;
    std::unique_ptr<ListingBuffer> m_listing;
    QList<QByteArray> m_listingLines;             // a finished listing, until DirLines takes it
    ListingLineSink* m_nextListingSink = nullptr; // for the listing started next
    qint64 m_progressSent = 0;
    QElapsedTimer m_progressClock;

    QTimer m_watchdog;
    // Valid while a reply is due: since the command, the start of the
    // connection, or the end of a transfer's data. Bytes do not restart it.
    QElapsedTimer m_replyDue;
    // Valid from a transfer command on: since the last progress of its data.
    QElapsedTimer m_dataIdle;
    qint64 m_dataProgressMark = 0;

    QList<FtpDone> m_pending;
    QHash<quint64, FtpWaiter*> m_waiters;
};
