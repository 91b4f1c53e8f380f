#include "ftp/FtpClientPrivate.h"

#include "ftp/FtpClientInternal.h"

// The data connection of a transfer: PASV/EPSV or PORT/EPRT, the channel
// and its TLS, progress, cancelling, and the end of a transfer, which needs
// both the server's closing reply and the end of the data.

using namespace FtpClientInternal;

bool FtpClientPrivate::controlOnIpv4() const
{
    bool v4 = false;
    m_control->peerAddress().toIPv4Address(&v4);
    return v4;
}

bool FtpClientPrivate::extendedData() const
{
    // PASV and PORT speak IPv4 only: an IPv6 session has EPSV and EPRT or
    // nothing. On IPv4 they are used when the server lists them and has not
    // refused them in this session.
    if (!controlOnIpv4())
        return true;
    return m_passive ? m_features.has("EPSV") && !m_epsvRefused : m_features.has("EPRT") && !m_eprtRefused;
}

bool FtpClientPrivate::fallBackFromExtended(int code, const QByteArray& line)
{
    // 500-502: not understood or not implemented; 522: not this network
    // protocol. Any other answer is the data setup's own failure.
    if ((code < 500 || code > 502) && code != 522)
        return false;
    if (!controlOnIpv4())
        return false;
    const char* refused = m_passive ? "EPSV" : "EPRT";
    const char* instead = m_passive ? "PASV" : "PORT";
    if (m_passive)
        m_epsvRefused = true;
    else
        m_eprtRefused = true;
    status(QStringLiteral("The server refused %1 (%2); using %3 for the rest of this session.")
               .arg(QLatin1String(refused), replyText(line), QLatin1String(instead)));
    sendStep();
    return true;
}

bool FtpClientPrivate::setUpPassive(const QByteArray& line)
{
    QHostAddress offered;
    quint16 port = 0;
    if (m_extendedSent) {
        // EPSV names only a port: the data connection goes to our peer.
        if (!FtpReplyParser::parseExtendedPassive(line, port)) {
            finish(kErrDataOpen, QStringLiteral("425 Cannot read the passive port in: ") + replyText(line));
            return false;
        }
        attachData();
        m_data->connectTo(m_control->peerAddress(), port);
        return true;
    }
    if (!FtpReplyParser::parsePassive(line, offered, port)) {
        finish(kErrDataOpen, QStringLiteral("425 Cannot read the passive address in: ") + replyText(line));
        return false;
    }
    // The data connection always goes to the host we are talking to: a 227
    // naming another host is either a server behind NAT reporting its
    // private address or an attempt to make us connect elsewhere.
    const QHostAddress peer = m_control->peerAddress();
    if (!offered.isEqual(peer, QHostAddress::TolerantConversion))
        status(QStringLiteral("The server offered a data connection to %1; connecting to %2 instead.")
                   .arg(offered.toString(), peer.toString()));
    attachData();
    m_data->connectTo(peer, port);
    return true;
}

bool FtpClientPrivate::setUpActive()
{
    attachData();
    // The handshake waits until the server is ready for it: its 1xx to the
    // transfer command, or a connection that comes after the command.
    if (m_protected)
        m_data->deferTls();
    QString err;
    const QHostAddress local = m_control->localAddress();
    bool v4 = false;
    const quint32 a = local.toIPv4Address(&v4);
    if (!m_data->listen(local, m_control->peerAddress(), &err)) {
        finish(kErrDataOpen, QStringLiteral("425 Cannot listen for the data connection: ") + err);
        return false;
    }
    const quint16 p = m_data->listenPort();
    if (m_extendedSent || !v4) {
        // Net-prt 1 is IPv4, 2 IPv6 (RFC 2428); an IPv4-mapped local address
        // is named in its IPv4 form.
        QHostAddress plain = v4 ? QHostAddress(a) : local;
        plain.setScopeId(QString()); // a zone id has no place in the command
        return send(
            QStringLiteral("EPRT |%1|%2|%3|").arg(v4 ? 1 : 2).arg(plain.toString()).arg(p).toLatin1());
    }
    const QByteArray cmd = QStringLiteral("PORT %1,%2,%3,%4,%5,%6")
                               .arg(a >> 24)
                               .arg((a >> 16) & 0xff)
                               .arg((a >> 8) & 0xff)
                               .arg(a & 0xff)
                               .arg(p >> 8)
                               .arg(p & 0xff)
                               .toLatin1();
    return send(cmd);
}

void FtpClientPrivate::attachData()
{
    if (m_data) {
        m_data->abort();
        m_data->deleteLater();
    }
    m_data = new FtpDataChannel(q);
    if (m_protected) {
        QSslConfiguration config = tlsConfiguration();
        config.setSessionTicket(tlsControl()->sslConfiguration().sessionTicket());
        m_data->setTls(config, q->HostName, m_peerCert.value_or(QSslCertificate()));
    }
    if (m_sink)
        m_data->setDownload(m_sink->device());
    else if (m_listing)
        m_data->setDownload(m_listing.get());
    else if (m_source)
        m_data->setUpload(m_source.get());
    if (m_convertLineBreaks)
        m_data->convertLineBreaks();
    if (m_sink && m_digestDownload)
        m_data->digestDownload(m_digestSink);
    // A file's end must be an orderly one; a listing is taken as it comes.
    if (m_kind == FtpClient::KindGet)
        m_data->watchForReset();
    if (m_sink && m_sink->syncsAtCommit())
        m_data->writeBehind();
    FtpDataChannel* channel = m_data;
    QObject::connect(channel, &FtpDataChannel::opened, q, [this, channel] {
        if (channel != m_data)
            return;
        if (m_dataIdle.isValid())
            m_dataIdle.start();
        maybeStartUpload();
    });
    QObject::connect(channel, &FtpDataChannel::bytesMoved, q, [this, channel](qint64 total) {
        if (channel == m_data)
            onDataBytes(total);
    });
    QObject::connect(channel, &FtpDataChannel::ended, q, [this, channel] {
        if (channel == m_data)
            onDataEnded();
    });
}

void FtpClientPrivate::onDataEnded()
{
    if (!m_running || m_cancelling)
        return;
    if (m_data->hasFailed() && !m_data->isOpen()) {
        // Nothing ever reached us; the server may wait for us for ever.
        finish(kErrDataOpen, QStringLiteral("425 Cannot open data connection: ") + m_data->failure());
        return;
    }
    if (m_listing && m_listing->overLimit()) {
        listingOverLimit();
        return;
    }
    // The closing reply is due from the end of the data, however long the
    // data took.
    if (!m_finalReply)
        m_replyDue.start();
    tryCompleteTransfer();
}

void FtpClientPrivate::listingOverLimit()
{
    const QString why = QStringLiteral("552 The listing was stopped: it has %1.").arg(m_listing->limitText());
    status(why.mid(4));
    cancelTransfer(kErrListingBound, why);
}

void FtpClientPrivate::onDataBytes(qint64 total)
{
    if (m_cancelling)
        return;
    if (m_listing && m_listing->overLimit()) {
        listingOverLimit();
        return;
    }
    // A listing has to bring a fair amount per Timeout; a file's data only
    // has to keep moving.
    if (m_dataKind != Data::Listing || total - m_dataProgressMark >= FtpClient::kListingProgressBytes) {
        m_dataProgressMark = total;
        m_dataIdle.start();
    }
    if (!m_progressClock.isValid())
        m_progressClock.start();
    if (total - m_progressSent < kProgressBytes && m_progressClock.elapsed() < kProgressMs)
        return;
    m_progressSent = total;
    m_progressClock.restart();
    const quint64 gen = m_generation;
    const quint64 serial = m_serial;
    bool abort = false;
    emit q->progress(total, &abort);
    if (stillCurrent(gen, serial) && m_running && abort)
        cancelTransfer();
}

void FtpClientPrivate::maybeStartUpload()
{
    if (m_dataKind != Data::Upload || m_uploadStarted || !m_preliminary || !m_data || !m_data->isOpen())
        return;
    m_uploadStarted = true;
    const quint64 gen = m_generation;
    const quint64 serial = m_serial;
    bool cancel = false;
    emit q->readyToTransmit(&cancel);
    if (!stillCurrent(gen, serial) || !m_running)
        return;
    if (cancel)
        cancelTransfer();
    else
        m_data->startUpload();
}

void FtpClientPrivate::cancelTransfer(int code, const QString& message)
{
    if (m_data)
        m_data->abort();
    m_cancelling = true;
    m_cancelCode = code;
    m_cancelMessage = message;
    // ABOR's answers are replies like any other: due from now.
    m_dataIdle.invalidate();
    status(QStringLiteral("Transfer cancelled"));
    if (send(QByteArrayLiteral("ABOR")))
        send(QByteArrayLiteral("NOOP"));
}

void FtpClientPrivate::tryCompleteTransfer()
{
    if (!m_finalReply || !m_data || (!m_data->isDone() && !m_data->hasFailed()))
        return;
    // Past the transfer already: the download is asking for its size.
    if (m_step >= m_steps.size() || m_steps.at(m_step).type != FtpStep::Transfer)
        return;
    const bool reset = m_data->hasFailed() && m_data->wasReset() && m_sink;
    if (m_data->hasFailed() && !reset) {
        finish(kErrConnection, QStringLiteral("426 Data connection failed: ") + m_data->failure());
        return;
    }
    if (reset) {
        // Some servers reset the connection after the last byte: only the
        // server's exact size can tell such a file from a cut one, and
        // after a line-break conversion no count is exact.
        m_dataReset = true;
        if (!m_verifyWhole || m_convertLineBreaks) {
            finish(kErrConnection, resetText(m_restartAt + m_data->bytesTransferred()));
            return;
        }
    }
    const qint64 total = m_data->bytesTransferred();
    if (total != m_progressSent) {
        const quint64 gen = m_generation;
        const quint64 serial = m_serial;
        bool ignored = false; // the transfer is complete; nothing left to cancel
        m_progressSent = total;
        emit q->progress(total, &ignored);
        if (!stillCurrent(gen, serial) || !m_running)
            return;
    }
    if (m_sink && askSizeAfterData(m_restartAt + total))
        return;
    finish(0, QString());
}
