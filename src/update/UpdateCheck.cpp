#include "update/UpdateCheck.h"

#include "config/WebAddresses.h"
#include "update/VersionCompare.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

UpdateCheck::UpdateCheck(QObject* parent) : QObject(parent)
{
    // The proxy the user set for the whole system (environment on Linux,
    // the Internet settings on Windows).
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    m_network = new QNetworkAccessManager(this);
}

UpdateCheck::~UpdateCheck()
{
    // Ending a check that is still running reports nothing: the owner is
    // going away too.
    if (m_reply) {
        // abort() emits finished() before it returns, so the connections are cut first.
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void UpdateCheck::start(const QUrl& document, const QString& currentVersion)
{
    if (isRunning())
        return;
    m_current = currentVersion;
    m_found.clear();
    m_refused = false;
    m_redirects = 0;
    if (!WebAddresses::isAllowedVersionAddress(document)) {
        finishLater(Result::Unavailable);
        return;
    }
    request(document);
}

void UpdateCheck::request(const QUrl& url)
{
    // A proxy elsewhere cannot reach this machine's own addresses.
    const QHostAddress host(url.host());
    m_network->setProxy(!host.isNull() && host.isLoopback() ? QNetworkProxy(QNetworkProxy::NoProxy)
                                                            : QNetworkProxy(QNetworkProxy::DefaultProxy));
    QNetworkRequest request(url);
    // Redirects are followed here, one checked request at a time (Qt's
    // user-verified policy sends further requests before the check has run).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(kTimeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Quillmark/%1").arg(QCoreApplication::applicationVersion()));
    m_lastUrl = url;
    m_body.clear();
    m_reply = m_network->get(request);
    // One byte above the limit is enough to tell a body of exactly 4096 bytes, which is accepted,
    // from a longer one.
    m_reply->setReadBufferSize(kMaxBodyBytes + 1);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &UpdateCheck::onMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &UpdateCheck::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateCheck::onFinished);
}

std::optional<QUrl> UpdateCheck::redirectTarget(QNetworkReply* reply)
{
    const QVariant target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    if (!target.isValid())
        return std::nullopt;
    // The target may be relative, so it is resolved against the address just asked.
    const QUrl next = m_lastUrl.resolved(target.toUrl());
    // Never from HTTPS to HTTP, as Qt's own redirect policy.
    const bool downgrade = m_lastUrl.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
                           next.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
    // The counter goes up once per redirect that is no downgrade: the third is still followed, the
    // fourth gives the empty address.
    if (downgrade || ++m_redirects > kMaxRedirects || !WebAddresses::isAllowedVersionAddress(next))
        return QUrl();
    return next;
}

void UpdateCheck::onMetaData()
{
    // A declared length above the limit ends the transfer early; a reply that declares none is
    // caught by the count in onReadyRead().
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > kMaxBodyBytes)
        tooLarge();
}

void UpdateCheck::onReadyRead()
{
    if (!m_reply)
        return;
    // Reads no further than one byte past the limit: with 4000 bytes held, at most 97 more.
    m_body += m_reply->read(kMaxBodyBytes + 1 - m_body.size());
    if (m_body.size() > kMaxBodyBytes)
        tooLarge();
}

void UpdateCheck::tooLarge()
{
    // Set before abort(), which runs onFinished() at once; that must already see the refusal.
    m_refused = true;
    if (m_reply)
        m_reply->abort();
}

void UpdateCheck::onFinished()
{
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    m_reply = nullptr;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!m_refused && status >= 300 && status < 400) {
        if (const std::optional<QUrl> next = redirectTarget(reply)) {
            if (next->isEmpty())
                emit finished(Result::Unavailable);
            else
                request(*next);
            return;
        }
    }
    if (!m_refused && reply->error() == QNetworkReply::NoError && m_body.size() <= kMaxBodyBytes)
        m_body += reply->read(kMaxBodyBytes + 1 - m_body.size());
    Result result = Result::Unavailable;
    if (!m_refused && reply->error() == QNetworkReply::NoError && status >= 200 && status < 300 &&
        m_body.size() <= kMaxBodyBytes) {
        result = judge(m_body, m_current);
        if (result != Result::Unavailable)
            m_found = QString::fromLatin1(m_body).trimmed();
    }
    emit finished(result);
}

UpdateCheck::Result UpdateCheck::judge(const QByteArray& body, const QString& currentVersion)
{
    // The body "2.6\n" against "2.5b" compares {2, 6} with {2, 5, 2} and gives Newer.
    const auto newest = ParseVersion(QString::fromLatin1(body));
    if (!newest)
        return Result::Unavailable;
    // A current version that cannot be parsed counts as 0, so a fetched "1.0" is Newer.
    const QList<quint32> current = ParseVersion(currentVersion).value_or(QList<quint32>{0});
    return CompareVersions(*newest, current) > 0 ? Result::Newer : Result::Current;
}

void UpdateCheck::finishLater(Result result)
{
    // Keeps isRunning() true until the timer fires, so a second start() in between is ignored.
    m_pendingResult = true;
    QTimer::singleShot(0, this, [this, result] {
        m_pendingResult = false;
        emit finished(result);
    });
}
