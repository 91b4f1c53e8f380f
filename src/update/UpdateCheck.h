#pragma once
// Asks the version document which version is the newest, without blocking:
// one GET over HTTPS (or HTTP to a loopback address), the system's proxy,
// at most a few redirects, never from HTTPS to HTTP, and at most
// kMaxBodyBytes read. It fetches a version text and nothing else: nothing
// is downloaded, stored or run.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;
#include <QNetworkReply>

class UpdateCheck : public QObject
{
    Q_OBJECT
public:
    enum class Result { Newer, Current, Unavailable };
    Q_ENUM(Result)

    static constexpr qint64 kMaxBodyBytes = 4096;
    static constexpr int kMaxRedirects = 3;
    static constexpr int kTimeoutMs = 15000;

    explicit UpdateCheck(QObject* parent = nullptr);
    ~UpdateCheck() override;

    // Starts a check of document against currentVersion (the program's own
    // version text; empty counts as 0). finished() follows, also for an
    // address that may not be asked. A check already running is kept.
    void start(const QUrl& document, const QString& currentVersion);
    bool isRunning() const { return m_reply != nullptr || m_pendingResult; }
    // The version text the last check received (blanks trimmed); empty when
    // it received none.
    QString foundVersion() const { return m_found; }

    // The result for a received body: Newer, Current, or Unavailable when
    // the body is no version text.
    static Result judge(const QByteArray& body, const QString& currentVersion);

signals:
    void finished(UpdateCheck::Result result);

private:
    void request(const QUrl& url);
    // The checked next address of a redirect reply: nothing when the reply
    // names none, an empty address when it may not be followed.
    std::optional<QUrl> redirectTarget(QNetworkReply* reply);
    void onMetaData();
    void onReadyRead();
    void onFinished();
    void tooLarge();
    void finishLater(Result result);

    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    QString m_current;
    QString m_found;
    QUrl m_lastUrl;
    bool m_refused = false;
    int m_redirects = 0;
    bool m_pendingResult = false;
};
