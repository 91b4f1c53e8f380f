#include "ftp/FtpClient.h"

#include "ftp/FtpClientPrivate.h"

#include <QSslCipher>

#include <algorithm>
#include <iterator>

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
    return FtpStep{FtpStep::DataSetup, {}, {}};
}
} // namespace

FtpClient::FtpClient(QObject* parent) : QObject(parent), d(std::make_unique<FtpClientPrivate>(this)) {}

FtpClient::~FtpClient()
{
    d->m_pending.clear();
    if (d->m_data)
        d->m_data->abort();
    if (d->m_control) {
        d->m_control->disconnect(this);
        d->m_control->abort();
    }
}

bool FtpClient::Binary() const
{
    return d->m_binary;
}
void FtpClient::SetPassive(bool on)
{
    d->m_passive = on;
}
bool FtpClient::Passive() const
{
    return d->m_passive;
}
QString FtpClient::ErrorMessage() const
{
    return d->m_error;
}
QByteArray FtpClient::LastReply() const
{
    return d->m_lastReply;
}
bool FtpClient::RestartRefused() const
{
    return d->m_restartRefused;
}

QString FtpClient::partialFileName(const QString& localFile)
{
    return CheckedFileWriter::partialPath(localFile);
}

QString FtpClient::LocalFileError() const
{
    return d->m_localFileError;
}

QByteArray FtpClient::LastDownloadDigest() const
{
    return d->m_downloadDigest;
}

qint64 FtpClient::LastDownloadSize() const
{
    return d->m_downloadDigest.isEmpty() ? -1 : d->m_downloadSize;
}

bool FtpClient::LastDownloadSynced() const
{
    return d->m_downloadSynced;
}
bool FtpClient::Running() const
{
    return d->m_running;
}

bool FtpClient::Encrypted() const
{
    return d->m_control && d->m_control->isEncrypted();
}

bool FtpClient::DataProtected() const
{
    return Encrypted() && d->m_protected;
}

QString FtpClient::CipherText() const
{
    if (!Encrypted())
        return QString();
    const QSslCipher cipher = d->m_control->sessionCipher();
    return QStringLiteral("%1, %2").arg(cipher.protocolString(), cipher.name());
}

bool FtpClient::CertificateRejected() const
{
    return d->m_certRejected;
}

QString FtpClient::TlsRefusal() const
{
    return d->m_tlsRefusal;
}

QSslCertificate FtpClient::PeerCertificate() const
{
    return d->m_peerCert.value_or(QSslCertificate());
}

QString FtpClient::CertificateProblem() const
{
    return d->m_certProblem;
}

QByteArray FtpClient::fingerprint(const QSslCertificate& certificate)
{
    return certificate.isNull() ? QByteArray() : certificate.digest(QCryptographicHash::Sha256);
}

const FtpFeatures& FtpClient::Features() const
{
    return d->m_features;
}

bool FtpClient::HasFeature(QByteArrayView name) const
{
    return d->m_features.has(name);
}

bool FtpClient::Connected() const
{
    return d->m_loggedIn && d->m_control && d->m_control->state() == QAbstractSocket::ConnectedState;
}

void FtpClient::ConnectAsync()
{
    QList<FtpStep> steps{FtpStep{FtpStep::Greeting, {}, {220}}};
    if (Encryption == Security::ExplicitIfAvailable || Encryption == Security::ExplicitRequired)
        steps.append(FtpStep{FtpStep::AuthTls, "AUTH TLS", {234}});
    if (Encryption != Security::Plain) {
        // Protection of the data connections, agreed before the login so
        // that the first listing is already encrypted.
        steps.append(FtpStep{FtpStep::Command, "PBSZ 0", {200}, true});
        steps.append(FtpStep{FtpStep::Command, "PROT P", {200}, true});
    }
    steps.append(FtpStep{FtpStep::User, "USER " + UserName, {331, 230}});
    steps.append(cmd("PASS " + PassWord, {230}));
    // Once logged in (and, with TLS, after PBSZ/PROT): what the server
    // offers beyond RFC 959, and UTF-8 names where it offers them.
    steps.append(FtpStep{FtpStep::Feat, "FEAT", {211}});
    steps.append(FtpStep{FtpStep::OptsUtf8, "OPTS UTF8 ON", {200}});
    d->start(KindConnect, steps, FtpClientPrivate::Needs::Nothing, FtpClientPrivate::Data::None,
             {UserName, PassWord});
}

void FtpClient::QuitAsync()
{
    d->start(KindQuit, {cmd("QUIT", {221})}, FtpClientPrivate::Needs::Control);
}

void FtpClient::GetAsync()
{
    d->start(KindGet, {dataSetup(), transfer("RETR " + HostFileName)}, FtpClientPrivate::Needs::Login,
             FtpClientPrivate::Data::Download, {HostFileName});
}

void FtpClient::PutAsync()
{
    d->start(KindPut, {dataSetup(), transfer("STOR " + HostFileName)}, FtpClientPrivate::Needs::Login,
             FtpClientPrivate::Data::Upload, {HostFileName});
}

void FtpClient::DirAsync()
{
    const QByteArray list = HostFileName.isEmpty() ? QByteArray("LIST") : "LIST " + HostFileName;
    d->start(KindDir, {dataSetup(), transfer(list)}, FtpClientPrivate::Needs::Login,
             FtpClientPrivate::Data::Download, {HostFileName});
}

bool FtpClient::Connect()
{
    ConnectAsync();
    return d->wait(d->m_lastSerial);
}

bool FtpClient::Quit()
{
    QuitAsync();
    return d->wait(d->m_lastSerial);
}

bool FtpClient::Get()
{
    GetAsync();
    return d->wait(d->m_lastSerial);
}

bool FtpClient::Put()
{
    PutAsync();
    return d->wait(d->m_lastSerial);
}

bool FtpClient::Dir()
{
    DirAsync();
    return d->wait(d->m_lastSerial);
}

namespace {
// A listing kept in memory: lines holds it on success, nothing on failure.
bool listInMemory(FtpClientPrivate& d, QList<FtpStep> steps, const QByteArray& name, QList<QByteArray>& lines)
{
    lines.clear();
    const bool ok = d.wait(d.start(FtpClient::KindDir, std::move(steps), FtpClientPrivate::Needs::Login,
                                   FtpClientPrivate::Data::Listing, {name}));
    lines = std::exchange(d.m_listingLines, QList<QByteArray>());
    if (!ok)
        lines.clear();
    return ok;
}
} // namespace

bool FtpClient::DirLines(QList<QByteArray>& lines)
{
    const QByteArray list = HostFileName.isEmpty() ? QByteArray("LIST") : "LIST " + HostFileName;
    return listInMemory(*d, {dataSetup(), transfer(list)}, HostFileName, lines);
}

bool FtpClient::DirInto(ListingLineSink& sink)
{
    d->m_nextListingSink = &sink;
    QList<QByteArray> none;
    return DirLines(none);
}

namespace {
using Needs = FtpClientPrivate::Needs;

// The facts the machine listing parser reads.
constexpr const char* kReadFacts[] = {"type",       "size",           "sizd",           "modify",
                                      "unix.mode",  "unix.owner",     "unix.ownername", "unix.uid",
                                      "unix.group", "unix.groupname", "unix.gid"};

// "OPTS MLST type;size;...;" with the facts of kReadFacts the server offers
// (its FEAT line "MLST type*;size*;unix.mode;", "*" marking those on), or
// nothing when they are all on already.
QByteArray factsToTurnOn(const QByteArray& offered)
{
    QByteArray chosen;
    bool anyOff = false;
    for (const QByteArray& fact : offered.split(';')) {
        const bool on = fact.endsWith('*');
        const QByteArray name = on ? fact.chopped(1) : fact;
        const QByteArray lowered = name.toLower();
        if (std::none_of(std::begin(kReadFacts), std::end(kReadFacts),
                         [&](const char* f) { return lowered == f; }))
            continue;
        chosen += name + ';';
        anyOff = anyOff || !on;
    }
    return anyOff ? "OPTS MLST " + chosen : QByteArray();
}
} // namespace

QList<FtpStep> FtpClient::machineListingSteps(const QByteArray& command)
{
    QList<FtpStep> steps;
    // Chosen once per session, with the first request that will run.
    if (!d->m_mlstFactsChosen && Connected() && !Running()) {
        d->m_mlstFactsChosen = true;
        const QByteArray opts = factsToTurnOn(d->m_features.parameters("MLST"));
        if (!opts.isEmpty()) {
            FtpStep step = cmd(opts, {200});
            step.anyAnswer = true; // facts left off only make the rows poorer
            steps.append(step);
        }
    }
    if (command == "MLSD") {
        steps.append(dataSetup());
        steps.append(transfer(HostFileName.isEmpty() ? command : command + ' ' + HostFileName));
    } else {
        steps.append(cmd(HostFileName.isEmpty() ? command : command + ' ' + HostFileName, {250}));
    }
    return steps;
}

bool FtpClient::MlsdLines(QList<QByteArray>& lines)
{
    return listInMemory(*d, machineListingSteps("MLSD"), HostFileName, lines);
}

bool FtpClient::MlsdInto(ListingLineSink& sink)
{
    // Set after the steps are made: making them may not start a request.
    QList<FtpStep> steps = machineListingSteps("MLSD");
    d->m_nextListingSink = &sink;
    QList<QByteArray> none;
    return listInMemory(*d, std::move(steps), HostFileName, none);
}

bool FtpClient::Mlst()
{
    d->m_mlstEntry.clear();
    const bool ok = d->wait(d->start(KindMlst, machineListingSteps("MLST"), Needs::Login,
                                     FtpClientPrivate::Data::None, {HostFileName}));
    if (!ok)
        d->m_mlstEntry.clear();
    return ok && !d->m_mlstEntry.isEmpty();
}

bool FtpClient::StatLines(QList<QByteArray>& lines)
{
    lines.clear();
    d->m_statLines.clear();
    const bool ok = d->wait(d->start(KindStat, {cmd("STAT " + HostFileName, {211, 212, 213})}, Needs::Login,
                                     FtpClientPrivate::Data::None, {HostFileName}));
    if (ok) {
        // The first line names the reply ("213-Status of ..."); some
        // servers indent the rest by one blank.
        for (qsizetype i = 1; i < d->m_statLines.size(); ++i) {
            const QByteArray& line = d->m_statLines.at(i);
            lines.append(line.startsWith(' ') ? line.mid(1) : line);
        }
    }
    d->m_statLines.clear();
    return ok;
}

QByteArray FtpClient::MlstEntry() const
{
    return d->m_mlstEntry;
}

bool FtpClient::MlsdOffered() const
{
    return HasFeature("MLST") && !d->m_mlsdRefused;
}

bool FtpClient::MlstOffered() const
{
    return HasFeature("MLST") && !d->m_mlstRefused;
}

void FtpClient::NoteLinksMarked()
{
    d->m_linksMarked = true;
}

bool FtpClient::LinksMarked() const
{
    return d->m_linksMarked;
}

bool FtpClient::Cwd()
{
    return d->wait(d->start(KindCwd, {cmd("CWD " + HostDirName, {200, 250, 257})}, Needs::Login,
                            FtpClientPrivate::Data::None, {HostDirName}));
}

bool FtpClient::Pwd()
{
    return d->wait(d->start(KindPwd, {cmd("PWD", {250, 257})}, Needs::Login));
}

bool FtpClient::CDup()
{
    // RFC 959 answers CDUP with 200; most servers say 250.
    return d->wait(d->start(KindCDup, {cmd("CDUP", {200, 250, 257})}, Needs::Login));
}

bool FtpClient::TypeBinary()
{
    return d->wait(d->start(KindType, {cmd("TYPE I", {200})}, Needs::Login));
}

bool FtpClient::TypeAscii()
{
    return d->wait(d->start(KindType, {cmd("TYPE A", {200})}, Needs::Login));
}

bool FtpClient::Mkd()
{
    return d->wait(d->start(KindMkd, {cmd("MKD " + HostFileName, {250, 257})}, Needs::Login,
                            FtpClientPrivate::Data::None, {HostFileName}));
}

bool FtpClient::Rmd()
{
    return d->wait(d->start(KindRmd, {cmd("RMD " + HostFileName, {250, 257})}, Needs::Login,
                            FtpClientPrivate::Data::None, {HostFileName}));
}

bool FtpClient::Dele()
{
    return d->wait(d->start(KindDele, {cmd("DELE " + HostFileName, {250, 257})}, Needs::Login,
                            FtpClientPrivate::Data::None, {HostFileName}));
}

bool FtpClient::Ren()
{
    return d->wait(
        d->start(KindRen, {cmd("RNFR " + HostFileName, {350}), cmd("RNTO " + RenameTarget, {200, 250, 257})},
                 Needs::Login, FtpClientPrivate::Data::None, {HostFileName, RenameTarget}));
}

bool FtpClient::Quote()
{
    return d->wait(
        d->start(KindQuote, {cmd(QuoteLine, {})}, Needs::Login, FtpClientPrivate::Data::None, {QuoteLine}));
}

bool FtpClient::Size()
{
    return d->wait(d->start(KindSize, {cmd("SIZE " + HostFileName, {213})}, Needs::Login,
                            FtpClientPrivate::Data::None, {HostFileName}));
}

bool FtpClient::Mdtm()
{
    return d->wait(d->start(KindMdtm, {cmd("MDTM " + HostFileName, {213})}, Needs::Login,
                            FtpClientPrivate::Data::None, {HostFileName}));
}

void FtpClient::Abort()
{
    d->abortWith(426, QStringLiteral("426 Operation aborted."));
}

void FtpClient::AbortAndWait()
{
    Abort();
    d->flushDone();
}
