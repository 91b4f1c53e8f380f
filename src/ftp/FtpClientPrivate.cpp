#include "ftp/FtpClientPrivate.h"

#include "ftp/FtpClientInternal.h"

#include "common/CheckedFileWriter.h"
#include "common/RemoteText.h"
#include "common/StreamDigest.h"
#include "ftp/FtpUrl.h"
#include "ftp/RemoteFileStamp.h"

#include <QCoreApplication>

using namespace FtpClientInternal;

namespace {
constexpr int kWatchdogTickMs = 100;
constexpr qint64 kControlReadBuffer = 64 * 1024;
} // namespace

FtpClientPrivate::FtpClientPrivate(FtpClient* client) : q(client)
{
    m_watchdog.setInterval(kWatchdogTickMs);
    QObject::connect(&m_watchdog, &QTimer::timeout, q, [this] { checkTimeout(); });
}

bool FtpClientPrivate::inDataPhase() const
{
    return m_dataIdle.isValid() && m_data && !m_data->isDone() && !m_data->hasFailed();
}

void FtpClientPrivate::checkTimeout()
{
    if (!m_running || q->Timeout <= 0)
        return;
    const qint64 limit = qint64(q->Timeout) * 1000;
    QString why;
    if (m_replyDue.isValid() && m_replyDue.elapsed() >= limit)
        why = QStringLiteral("No complete reply from the server within %1 seconds").arg(q->Timeout);
    else if (inDataPhase() && m_dataIdle.elapsed() >= limit)
        why = m_dataKind == Data::Listing
                  ? QStringLiteral("The listing brought less than %1 bytes in %2 seconds")
                        .arg(FtpClient::kListingProgressBytes)
                        .arg(q->Timeout)
                  : QStringLiteral("No data moved for %1 seconds").arg(q->Timeout);
    if (why.isEmpty())
        return;
    status(why);
    abortWith(kErrConnection, QStringLiteral("426 Timeout"));
}

// ---- request life cycle ------------------------------------------------

quint64 FtpClientPrivate::reject(int kind, int code, const QString& message)
{
    const quint64 serial = ++m_lastSerial;
    m_error = message;
    status(message);
    m_pending.append({serial, kind, code});
    QMetaObject::invokeMethod(
        q, [this] { flushDone(); }, Qt::QueuedConnection);
    return serial;
}

quint64 FtpClientPrivate::start(int kind, QList<FtpStep> steps, Needs needs, Data data,
                                const QList<QByteArray>& names)
{
    const bool convertLineBreaks = std::exchange(q->ConvertLineBreaks, false);
    const bool keepPartial = std::exchange(q->KeepPartial, false);
    const qint64 restartAt = std::exchange(q->RestartAt, 0);
    const qint64 expectedFileSize = std::exchange(q->ExpectedFileSize, -1);
    const bool verifyWhole = std::exchange(q->VerifyWholeFile, false);
    const qint64 listedFileSize = std::exchange(q->ListedFileSize, -1);
    const bool digest = std::exchange(q->DigestDownload, false);
    StreamDigest* digestSink = std::exchange(q->DownloadDigestSink, nullptr);
    ListingLineSink* listingSink = std::exchange(m_nextListingSink, nullptr);
    if (m_running)
        return reject(kind, kErrBusy, QStringLiteral("503 Another request is still running."));
    for (const QByteArray& name : names) {
        if (!RemoteText::isSendable(name))
            return reject(
                kind, kErrRefusedName,
                QStringLiteral("501 Refused: a name or command contains a line break or NUL byte."));
    }
    const bool controlUp = m_control && m_control->state() == QAbstractSocket::ConnectedState;
    if ((needs == Needs::Control && !controlUp) || (needs == Needs::Login && !(controlUp && m_loggedIn)))
        return reject(kind, kErrConnection, QStringLiteral("426 Not connected."));

    setUpResume(kind, convertLineBreaks, keepPartial, restartAt, expectedFileSize);
    m_verifyWhole = verifyWhole && kind == FtpClient::KindGet;
    m_listedFileSize = m_verifyWhole ? listedFileSize : -1;
    m_confirmedSize = -1;
    m_dataReset = false;
    if (kind == FtpClient::KindGet) {
        m_downloadDigest.clear();
        m_downloadSize = -1;
        m_downloadSynced = false;
    }

    std::unique_ptr<CheckedFileWriter> sink;
    std::unique_ptr<QFile> source;
    std::unique_ptr<ListingBuffer> listing;
    m_localFileError.clear();
    if (data == Data::Download) {
        if (!openDownload(kind, sink))
            return reject(kind, kErrLocalFile, localWriteError(*sink));
    } else if (data == Data::Listing) {
        listing = std::make_unique<ListingBuffer>(q->MaxListingLines, q->MaxListingBytes, listingSink);
    } else if (data == Data::Upload) {
        QString why;
        if (!openUpload(source, why))
            return reject(kind, kErrLocalFile, why);
    }

    m_running = true;
    m_lastReply.clear();
    m_kind = kind;
    m_serial = ++m_lastSerial;
    m_steps = std::move(steps);
    m_step = 0;
    insertRestart();
    m_anyBelow500 = kind == FtpClient::KindQuote;
    m_dataKind = data;
    m_convertLineBreaks = convertLineBreaks && (kind == FtpClient::KindGet || kind == FtpClient::KindPut);
    m_sink = std::move(sink);
    // A continued download writes only the file's tail.
    m_digestDownload = digest && kind == FtpClient::KindGet && m_restartAt == 0;
    m_digestSink = kind == FtpClient::KindGet ? digestSink : nullptr;
    if (m_digestSink) {
        m_digestDownload = true;
        // Queued before any byte of the transfer can be.
        if (m_restartAt > 0)
            m_digestSink->addFilePrefix(CheckedFileWriter::partialPath(q->LocalFileName), m_restartAt);
    }
    m_source = std::move(source);
    m_listing = std::move(listing);
    m_listingLines.clear();
    m_preliminary = m_finalReply = m_uploadStarted = m_cancelling = false;
    m_progressSent = 0;
    m_dataIdle.invalidate();
    m_replyDue.start(); // the greeting is due from the start of the connection
    m_watchdog.start();

    const quint64 serial = m_serial;
    if (m_steps.first().type == FtpStep::Greeting)
        openControl();
    else
        sendStep();
    return serial;
}

void FtpClientPrivate::finish(int code, const QString& message)
{
    if (!m_running)
        return;
    if (code == 0 && awaitDigest(message))
        return;
    m_running = false;
    m_watchdog.stop();
    m_replyDue.invalidate();
    m_dataIdle.invalidate();
    m_cancelling = false;

    qint64 bytes = 0, ms = 0, written = 0;
    QByteArray digest;
    if (m_data) {
        bytes = m_data->bytesTransferred();
        ms = m_data->elapsedMs();
        written = m_data->bytesWritten();
        if (code == 0 && m_sink && m_data->digest())
            digest = m_data->digest()->result();
        m_data->abort();
        m_data->deleteLater();
        m_data = nullptr;
    }
    QString localError;
    if (m_sink) {
        // A local write that failed ends the request as that failure, also
        // when the data connection was cut because of it. The size on disk
        // must be what arrived, or, after a line-break conversion, what the
        // converter wrote.
        const qint64 expected = m_convertLineBreaks ? -1 : m_restartAt + bytes;
        if (code == 0 && !m_sink->hasFailed())
            localError = checkDownloadSize(m_restartAt + bytes, code);
        if (m_sink->hasFailed() || (code == 0 && !m_sink->commit(expected))) {
            code = kErrLocalFile;
            localError = localWriteError(*m_sink);
        }
        if (code == 0 && m_kind == FtpClient::KindGet) {
            m_downloadDigest = digest;
            m_downloadSize = written;
            m_downloadSynced = m_sink->synced();
        }
        m_sink.reset(); // an uncommitted file is discarded, a partial one kept
        if (code != 0)
            reportKeptPartial();
    }
    m_source.reset();
    m_digestSink = nullptr;
    if (m_listing) {
        if (code == 0)
            m_listingLines = m_listing->takeLines();
        m_listing.reset();
    }
    if (!localError.isEmpty())
        m_error = localError;
    else if (code != 0 && !message.isEmpty())
        m_error = message;

    if (m_kind == FtpClient::KindQuit)
        closeAll();
    if (code == 0 && m_dataKind != Data::None) {
        const double secs = qMax<qint64>(ms, 1) / 1000.0;
        status(QStringLiteral("%1 bytes %2 in %3 seconds (%4 KB/s)")
                   .arg(bytes)
                   .arg(m_dataKind == Data::Upload ? QStringLiteral("sent") : QStringLiteral("received"))
                   .arg(secs, 0, 'f', 2)
                   .arg(bytes / 1024.0 / secs, 0, 'f', 1));
    }
    m_pending.append({m_serial, m_kind, code});
    QMetaObject::invokeMethod(
        q, [this] { flushDone(); }, Qt::QueuedConnection);
}

bool FtpClientPrivate::awaitDigest(const QString& message)
{
    StreamDigest* digest = m_data && m_sink ? m_data->digest() : nullptr;
    if (!digest || digest->isReady())
        return false;
    if (digest->isFinishing())
        return true;
    // Every byte has come and been written; the request ends when the
    // digest of them is there too. Nothing is due from the server meanwhile.
    m_replyDue.invalidate();
    m_dataIdle.invalidate();
    const quint64 serial = m_serial;
    QObject::connect(digest, &StreamDigest::ready, q, [this, serial, message] {
        if (m_running && m_serial == serial)
            finish(0, message);
    });
    digest->finish();
    return true;
}

void FtpClientPrivate::flushDone()
{
    // Taken one at a time: a requestDone handler may run a waiting request
    // of its own, which delivers from a nested loop.
    while (!m_pending.isEmpty()) {
        const FtpDone done = m_pending.takeFirst();
        emit q->requestDone(done.kind, done.error);
        if (FtpWaiter* w = m_waiters.value(done.serial)) {
            w->done = true;
            w->error = done.error;
            w->loop.quit();
        }
    }
}

bool FtpClientPrivate::wait(quint64 serial)
{
    FtpWaiter waiter;
    m_waiters.insert(serial, &waiter);
    // A request refused or ended at its start reports at once: spinning a
    // loop for it would let a running transfer's events re-enter the
    // handler that asked.
    if (m_running && m_serial == serial)
        waiter.loop.exec();
    if (!waiter.done) {
        // Either it never ran, or the loop ended without our completion
        // because the application is shutting down.
        if (m_running && m_serial == serial)
            abortWith(kErrConnection, QStringLiteral("426 Timeout"));
        flushDone();
    }
    m_waiters.remove(serial);
    return waiter.done && waiter.error == 0;
}

void FtpClientPrivate::abortWith(int code, const QString& message)
{
    closeAll();
    finish(code, message);
}

// ---- control connection ------------------------------------------------

void FtpClientPrivate::openControl()
{
    closeAll();
    m_certRejected = false;
    m_peerCert.reset();
    m_certProblem.clear();
    m_tlsRefusal.clear();
    bool ok = false;
    const uint port = q->Port.trimmed().toUInt(&ok);
    if (!ok || port == 0 || port > 65535) {
        finish(kErrRefusedName, QStringLiteral("501 Invalid port number \"%1\".").arg(q->Port));
        return;
    }
    const quint64 gen = m_generation;
    QSslSocket* tls = nullptr;
    if (q->Encryption == FtpClient::Security::Plain) {
        m_control = new QTcpSocket(q);
    } else {
        tls = new QSslSocket(q);
        tls->setSslConfiguration(tlsConfiguration());
        m_control = tls;
    }
    // Replies are taken in bounded batches, however fast a server floods us.
    m_control->setReadBufferSize(kControlReadBuffer);
    QObject::connect(m_control, &QTcpSocket::readyRead, q, [this] { onControlReadable(); });
    QObject::connect(m_control, &QTcpSocket::connected, q, [this] {
        m_control->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        status(QStringLiteral("Connected to ") +
               FtpUrl::authorityText(m_control->peerAddress().toString(), m_control->peerPort()));
    });
    if (tls) {
        QObject::connect(tls, &QSslSocket::encrypted, q, [this] { onControlEncrypted(); });
        QObject::connect(tls, &QSslSocket::sslErrors, q,
                         [this](const QList<QSslError>& errors) { onControlSslErrors(errors); });
    }
    QObject::connect(m_control, &QTcpSocket::disconnected, q,
                     [this] { onControlGone(QStringLiteral("426 Connection closed by the server.")); });
    QObject::connect(m_control, &QTcpSocket::errorOccurred, q, [this, port](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError)
            return; // disconnected() reports it
        if (m_certRejected)
            onControlGone(QStringLiteral("426 The server's certificate is not trusted: ") + m_certProblem);
        else if (e == QAbstractSocket::SslHandshakeFailedError)
            onControlGone(QStringLiteral("426 TLS handshake failed: ") + m_control->errorString());
        else if (m_loggedIn || (m_control && m_control->state() == QAbstractSocket::ConnectedState))
            onControlGone(QStringLiteral("426 Connection lost: ") + m_control->errorString());
        else
            onControlGone(QStringLiteral("426 Cannot connect to %1:%2: %3")
                              .arg(q->HostName)
                              .arg(port)
                              .arg(m_control->errorString()));
    });
    if (gen != m_generation)
        return;
    if (q->Encryption == FtpClient::Security::Implicit)
        tls->connectToHostEncrypted(q->HostName, quint16(port));
    else
        m_control->connectToHost(q->HostName, quint16(port));
}

QSslConfiguration FtpClientPrivate::tlsConfiguration() const
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Keeps the session in sessionTicket(), so that data connections can
    // resume it: servers such as vsftpd refuse a data connection that does
    // not (require_ssl_reuse). Qt offers a ticket set with setSessionTicket()
    // only while session persistence is on.
    config.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // TLS 1.3 needs an upload's data connection to end without a reset
    // (see TcpLinger): its server sends session tickets that the upload
    // never reads. Where that cannot be had, both connections keep to 1.2
    // (a data connection must speak the control connection's version to
    // resume its session).
    config.setProtocol(TcpLinger::isAvailable() ? QSsl::TlsV1_2OrLater : QSsl::TlsV1_2);
    return config;
}

void FtpClientPrivate::onControlSslErrors(const QList<QSslError>& errors)
{
    QSslSocket* tls = tlsControl();
    m_peerCert = tls->peerCertificate();
    if (!q->TrustedCertificate.isEmpty() && FtpClient::fingerprint(*m_peerCert) == q->TrustedCertificate) {
        tls->ignoreSslErrors();
        return;
    }
    QStringList reasons;
    for (const QSslError& e : errors)
        if (!reasons.contains(e.errorString()))
            reasons.append(e.errorString());
    m_certProblem = reasons.join(QStringLiteral("; "));
    m_certRejected = true;
    status(QStringLiteral("The server's certificate does not verify: ") + m_certProblem);
}

void FtpClientPrivate::onControlEncrypted()
{
    m_peerCert = tlsControl()->peerCertificate();
    status(QStringLiteral("TLS session established (%1)").arg(q->cipherText()));
    if (m_running && m_step < m_steps.size() && m_steps.at(m_step).type == FtpStep::AuthTls)
        advance();
}

void FtpClientPrivate::onAuthRefused(int code, const QByteArray& line)
{
    m_tlsRefusal = replyText(line);
    if (q->Encryption == FtpClient::Security::ExplicitIfAvailable) {
        status(QStringLiteral("The server does not offer TLS (%1); logging in WITHOUT encryption: "
                              "the password and all data travel in plain text.")
                   .arg(replyText(line)));
        advance();
        return;
    }
    // Nothing more goes over a connection that cannot be encrypted.
    closeAll();
    finish(code, QStringLiteral("%1 The server refused AUTH TLS and this connection requires TLS: %2")
                     .arg(code)
                     .arg(replyText(line)));
}

void FtpClientPrivate::closeAll()
{
    ++m_generation;
    m_loggedIn = false;
    m_protected = false;
    m_binary = false; // a new session starts in ASCII
    m_features = FtpFeatures();
    m_featLines.clear();
    m_epsvRefused = m_eprtRefused = false;
    m_mlsdRefused = m_mlstRefused = m_mlstFactsChosen = m_linksMarked = false;
    m_parser.reset();
    if (m_data)
        m_data->abort();
    if (m_control) {
        QTcpSocket* s = m_control;
        m_control = nullptr;
        s->disconnect(q);
        s->abort();
        s->deleteLater();
    }
}

void FtpClientPrivate::onControlGone(const QString& why)
{
    if (!m_control)
        return;
    // Replies that arrived with the close still count (a 421, a 221).
    const quint64 gen = m_generation;
    if (m_control->bytesAvailable() > 0)
        onControlReadable();
    if (gen != m_generation || !m_control)
        return;
    status(why.mid(4));
    closeAll();
    // Between two requests nobody waits for a request's end: say so apart.
    if (!m_running) {
        emit q->sessionClosed();
        return;
    }
    finish(kErrConnection, why);
}

bool FtpClientPrivate::stillCurrent(quint64 gen, quint64 serial) const
{
    return gen == m_generation && m_serial == serial;
}

void FtpClientPrivate::onControlReadable()
{
    if (!m_control)
        return;
    const quint64 gen = m_generation;
    const quint64 serial = m_serial;
    QList<FtpReplyParser::Item> items;
    const QByteArray bytes = m_control->readAll();
    m_parser.feed(bytes, items);
    for (const FtpReplyParser::Item& item : std::as_const(items)) {
        emit q->display(QByteArrayLiteral("< ") + item.line);
        // Any handler may have aborted, reconnected or started the next
        // request; what is left of this batch then belongs to nobody.
        if (!stillCurrent(gen, serial))
            return;
        onItem(item);
        if (!stillCurrent(gen, serial))
            return;
    }
}

void FtpClientPrivate::onItem(const FtpReplyParser::Item& item)
{
    if (item.tooLong) {
        const QString why =
            QStringLiteral("426 The server's reply is too long (more than %1 lines or %2 bytes).")
                .arg(FtpReplyParser::kMaxReplyLines)
                .arg(FtpReplyParser::kMaxReplyBytes);
        status(why.mid(4));
        closeAll();
        finish(kErrConnection, why);
        return;
    }
    if (item.malformed) {
        // The reply stream cannot be trusted any more: later replies could
        // be taken as answers to the wrong commands.
        const QString why =
            QStringLiteral("426 Invalid reply from the server: \"%1\"").arg(replyText(item.line.left(80)));
        status(why.mid(4));
        closeAll();
        finish(kErrConnection, why);
        return;
    }
    if (m_running && !m_cancelling && m_step < m_steps.size() && m_steps.at(m_step).type == FtpStep::Feat)
        m_featLines.append(item.line);
    // MLST answers "250-...", then the entry on a line of its own that
    // begins with a blank, then "250 ...".
    if (m_running && !m_cancelling && m_kind == FtpClient::KindMlst && item.code == 0 &&
        item.line.startsWith(' '))
        m_mlstEntry = item.line.mid(1);
    // STAT of a path answers "213-Status...", the listing lines, "213 ...".
    if (m_running && !m_cancelling && m_kind == FtpClient::KindStat && item.code == 0)
        m_statLines.append(item.line);
    if (item.code != 0)
        onReply(item.code, item.line);
}

void FtpClientPrivate::onReply(int code, const QByteArray& line)
{
    if (code == 421) {
        // The server is closing the control connection.
        closeAll();
        finish(421, replyText(line));
        return;
    }
    if (!m_running)
        return; // unsolicited; it has been displayed
    if (m_cancelling) {
        // After ABOR and NOOP, everything up to NOOP's 200 is the tail of
        // the cancelled transfer.
        if (code == 200)
            finish(m_cancelCode, m_cancelMessage);
        return;
    }
    const FtpStep& step = m_steps.at(m_step);
    // A final reply is complete; the next one is due only from the next
    // command (or, in a transfer, from the end of its data).
    if (code >= 200) {
        m_replyDue.invalidate();
        m_lastReply = line;
    }
    if (code < 200) {
        if (step.type == FtpStep::Transfer) {
            m_preliminary = true;
            if (m_data)
                m_data->permitTls();
            // From here the data's progress counts; the closing reply is
            // due only once the data has ended.
            if (inDataPhase())
                m_replyDue.invalidate();
            maybeStartUpload();
        }
        return;
    }
    switch (step.type) {
    case FtpStep::AuthTls:
        if (code == 234) {
            m_replyDue.start();                    // the handshake must be done within Timeout too
            tlsControl()->startClientEncryption(); // encrypted() advances
            return;
        }
        onAuthRefused(code, line);
        return;
    case FtpStep::Feat:
        m_features = code == 211 ? FtpFeatures::fromReplyLines(m_featLines) : FtpFeatures();
        m_featLines.clear();
        advance();
        return;
    case FtpStep::OptsUtf8:
        advance();
        return;
    case FtpStep::Restart:
        onRestartReply(code, line);
        return;
    case FtpStep::FileSize:
        m_confirmedSize = code == 213 ? RemoteFileStamp::parseSizeReply(line) : -1;
        advance();
        return;
    case FtpStep::DataSetup:
        if (m_extendedSent && fallBackFromExtended(code, line))
            return;
        if (m_passive ? code != (m_extendedSent ? 229 : 227) : code != 200)
            break;
        if (m_passive && !setUpPassive(line))
            return;
        advance();
        return;
    case FtpStep::Transfer:
        if (!step.ok.contains(code))
            break;
        m_finalReply = true;
        tryCompleteTransfer();
        return;
    case FtpStep::Greeting:
    case FtpStep::Command:
    case FtpStep::User:
        if (step.anyAnswer) {
            advance();
            return;
        }
        if (m_anyBelow500 ? code >= 500 : !step.ok.contains(code))
            break;
        if (step.type == FtpStep::User && code == 230) {
            m_loggedIn = true; // no password asked: PASS is skipped
            ++m_step;
            advance();
            return;
        }
        if (m_kind == FtpClient::KindConnect && step.command.startsWith("PASS "))
            m_loggedIn = true;
        if (m_kind == FtpClient::KindType)
            m_binary = step.command == "TYPE I";
        if (step.command == "PROT P")
            m_protected = true;
        advance();
        return;
    }
    // 500 and 502 say the server does not have the command at all.
    if (code == 500 || code == 502) {
        m_mlsdRefused = m_mlsdRefused || step.command.startsWith("MLSD");
        m_mlstRefused = m_mlstRefused || step.command.startsWith("MLST");
    }
    finish(code, replyText(line));
}

void FtpClientPrivate::advance()
{
    ++m_step;
    while (m_step < m_steps.size() && skipped(m_steps.at(m_step)))
        ++m_step;
    if (m_step >= m_steps.size())
        finish(0, QString());
    else
        sendStep();
}

bool FtpClientPrivate::skipped(const FtpStep& step) const
{
    if (step.secureOnly && !q->encrypted())
        return true;
    return step.type == FtpStep::OptsUtf8 && !m_features.has("UTF8");
}

void FtpClientPrivate::sendStep()
{
    const FtpStep& step = m_steps.at(m_step);
    switch (step.type) {
    case FtpStep::Greeting:
        return;
    case FtpStep::DataSetup:
        m_extendedSent = extendedData();
        if (m_passive)
            send(m_extendedSent ? QByteArrayLiteral("EPSV") : QByteArrayLiteral("PASV"));
        else
            setUpActive();
        return;
    case FtpStep::Transfer:
        m_dataIdle.start();
        m_dataProgressMark = 0;
        if (m_data && !m_data->hasConnection())
            m_data->permitTls();
        send(step.command);
        return;
    case FtpStep::Feat:
        m_featLines.clear();
        send(step.command);
        return;
    case FtpStep::Command:
    case FtpStep::User:
    case FtpStep::AuthTls:
    case FtpStep::OptsUtf8:
    case FtpStep::Restart:
    case FtpStep::FileSize:
        send(step.command);
        return;
    }
}

bool FtpClientPrivate::send(const QByteArray& cmd)
{
    const quint64 gen = m_generation;
    const quint64 serial = m_serial;
    emit q->command(cmd);
    if (!stillCurrent(gen, serial))
        return false;
    emit q->display(QByteArrayLiteral("> ") + cmd);
    if (!stillCurrent(gen, serial) || !m_control)
        return false;
    m_replyDue.start();
    m_control->write(cmd + QByteArrayLiteral("\r\n"));
    return true;
}

void FtpClientPrivate::status(const QString& text)
{
    emit q->display(QByteArrayLiteral("! ") + text.toUtf8());
}
