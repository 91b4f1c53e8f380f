/*
 * Turns FTP commands into lists of FtpStep records and hands them to d->start. Command steps carry
 * the reply codes that count as success, and their text is built from fields such as HostFileName
 * at the moment of the call, so callers set those first. The Async methods only start a request;
 * the blocking ones also wait for it by its serial and return the outcome.
 */
#include "ftp/TFtpClient.h"

#include "ftp/FtpClientPrivate.h"

namespace {
FtpStep cmd(const QByteArray& command, QList<int> ok)
{
    return FtpStep{FtpStep::Command, command, std::move(ok)};
}
FtpStep transfer(const QByteArray& command)
{
    return FtpStep{FtpStep::Transfer, command, {226, 250}};
}
FtpStep dataSetup()
{
    // FTP agrees on the data connection before RETR, STOR or LIST is sent, so this step stands
    // before each transfer.
    return FtpStep{FtpStep::DataSetup, {}, {}};
}
} // namespace

TFtpClient::TFtpClient(QObject* parent) : QObject(parent), d(std::make_unique<TFtpClientPrivate>(this)) {}

TFtpClient::~TFtpClient()
{
    d->m_pending.clear();
    if (d->m_data)
        d->m_data->abort();
    if (d->m_control) {
        // abort() can emit signals at once; they must not reach an object that is being destroyed.
        d->m_control->disconnect(this);
        d->m_control->abort();
    }
}

bool TFtpClient::Binary() const
{
    return d->m_binary;
}
void TFtpClient::SetPassive(bool on)
{
    d->m_passive = on;
}
bool TFtpClient::Passive() const
{
    return d->m_passive;
}
QString TFtpClient::ErrorMessage() const
{
    return d->m_error;
}
bool TFtpClient::Running() const
{
    return d->m_running;
}

bool TFtpClient::Connected() const
{
    // An open socket before login does not count, nor does a login whose socket has dropped.
    return d->m_loggedIn && d->m_control && d->m_control->state() == QAbstractSocket::ConnectedState;
}

void TFtpClient::ConnectAsync()
{
    // The server speaks first, hence the greeting step. USER may bring 331, which asks for the
    // password, or 230, which means logged in already.
    d->start(KindConnect,
             {FtpStep{FtpStep::Greeting, {}, {220}}, FtpStep{FtpStep::User, "USER " + UserName, {331, 230}},
              cmd("PASS " + PassWord, {230})},
             TFtpClientPrivate::Needs::Nothing, TFtpClientPrivate::Data::None, {UserName, PassWord});
}

void TFtpClient::QuitAsync()
{
    // Needs only the control connection, not a login, unlike the file and folder commands.
    d->start(KindQuit, {cmd("QUIT", {221})}, TFtpClientPrivate::Needs::Control);
}

void TFtpClient::GetAsync()
{
    d->start(KindGet, {dataSetup(), transfer("RETR " + HostFileName)}, TFtpClientPrivate::Needs::Login,
             TFtpClientPrivate::Data::Download, {HostFileName});
}

void TFtpClient::PutAsync()
{
    d->start(KindPut, {dataSetup(), transfer("STOR " + HostFileName)}, TFtpClientPrivate::Needs::Login,
             TFtpClientPrivate::Data::Upload, {HostFileName});
}

void TFtpClient::DirAsync()
{
    // LIST without a name lists the server's current folder.
    const QByteArray list = HostFileName.isEmpty() ? QByteArray("LIST") : "LIST " + HostFileName;
    d->start(KindDir, {dataSetup(), transfer(list)}, TFtpClientPrivate::Needs::Login,
             TFtpClientPrivate::Data::Download, {HostFileName});
}

bool TFtpClient::Connect()
{
    ConnectAsync();
    // ConnectAsync returns no serial, so it is read from m_lastSerial right after the start,
    // before another request can replace it.
    return d->wait(d->m_lastSerial);
}

bool TFtpClient::Quit()
{
    QuitAsync();
    return d->wait(d->m_lastSerial);
}

bool TFtpClient::Get()
{
    GetAsync();
    return d->wait(d->m_lastSerial);
}

bool TFtpClient::Put()
{
    PutAsync();
    return d->wait(d->m_lastSerial);
}

bool TFtpClient::Dir()
{
    DirAsync();
    return d->wait(d->m_lastSerial);
}

namespace {
using Needs = TFtpClientPrivate::Needs;
}

bool TFtpClient::Cwd()
{
    return d->wait(d->start(KindCwd, {cmd("CWD " + HostDirName, {200, 250, 257})}, Needs::Login,
                            TFtpClientPrivate::Data::None, {HostDirName}));
}

bool TFtpClient::Pwd()
{
    return d->wait(d->start(KindPwd, {cmd("PWD", {250, 257})}, Needs::Login));
}

bool TFtpClient::CDup()
{
    // RFC 959 answers CDUP with 200; most servers say 250.
    return d->wait(d->start(KindCDup, {cmd("CDUP", {200, 250, 257})}, Needs::Login));
}

bool TFtpClient::TypeBinary()
{
    return d->wait(d->start(KindType, {cmd("TYPE I", {200})}, Needs::Login));
}

bool TFtpClient::TypeAscii()
{
    return d->wait(d->start(KindType, {cmd("TYPE A", {200})}, Needs::Login));
}

bool TFtpClient::Mkd()
{
    return d->wait(d->start(KindMkd, {cmd("MKD " + HostFileName, {250, 257})}, Needs::Login,
                            TFtpClientPrivate::Data::None, {HostFileName}));
}

bool TFtpClient::Rmd()
{
    return d->wait(d->start(KindRmd, {cmd("RMD " + HostFileName, {250, 257})}, Needs::Login,
                            TFtpClientPrivate::Data::None, {HostFileName}));
}

bool TFtpClient::Dele()
{
    return d->wait(d->start(KindDele, {cmd("DELE " + HostFileName, {250, 257})}, Needs::Login,
                            TFtpClientPrivate::Data::None, {HostFileName}));
}

bool TFtpClient::Ren()
{
    // RNFR's 350 is only half an answer: RNTO must follow it directly, so both go into one
    // request.
    return d->wait(
        d->start(KindRen, {cmd("RNFR " + HostFileName, {350}), cmd("RNTO " + RenameTarget, {200, 250, 257})},
                 Needs::Login, TFtpClientPrivate::Data::None, {HostFileName, RenameTarget}));
}

bool TFtpClient::Quote()
{
    // No reply codes are listed, since the line is the caller's own and may be any command.
    return d->wait(
        d->start(KindQuote, {cmd(QuoteLine, {})}, Needs::Login, TFtpClientPrivate::Data::None, {QuoteLine}));
}

void TFtpClient::Abort()
{
    d->abortWith(426, QStringLiteral("426 Operation aborted."));
}

void TFtpClient::AbortAndWait()
{
    Abort();
    d->flushDone();
}
