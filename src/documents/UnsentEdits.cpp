#include "documents/UnsentEdits.h"

#include "common/TextPathSizeHelpers.h"
#include "common/UserDialogs.h"
#include "documents/RecoveryFolder.h"

#include <QDir>
#include <QFile>

namespace {

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

UnsentEdits::UnsentEdits(std::function<void(const QString&)> log) : m_log(std::move(log)) {}

UnsentEdits::~UnsentEdits()
{
    // Only this object's own records are used here: the log may be gone.
    for (auto it = m_uploads.cbegin(); it != m_uploads.cend(); ++it) {
        const auto file = m_uploadTargets.constFind(it.key());
        if (file == m_uploadTargets.cend() || !file->temporary)
            continue;
        const QString kept = m_recovered.value(it.key());
        RecoveryFolder::keep(it.key(), kept.isEmpty() ? RecoveryFolder::placeFor(file->host, file->folder,
                                                                                 file->name, file->protocol)
                                                      : kept);
    }
}

void UnsentEdits::log(const QString& text) const
{
    if (m_log)
        m_log(text);
}

void UnsentEdits::uploadStarting(const QString& path, const ServerFile& target)
{
    const QString key = NormalizedFilePath(path);
    m_uploadTargets.insert(key, target);
    ++m_uploads[key];
}

void UnsentEdits::uploadMerged(const QString& path)
{
    const auto it = m_uploads.find(NormalizedFilePath(path));
    if (it != m_uploads.end() && *it > 1)
        --*it;
}

bool UnsentEdits::isUploading(const QString& path) const
{
    return m_uploads.value(NormalizedFilePath(path)) > 0;
}

bool UnsentEdits::uploadEnded(const QString& path, bool ok)
{
    const QString key = NormalizedFilePath(path);
    auto it = m_uploads.find(key);
    if (it == m_uploads.end())
        return false;
    if (--*it <= 0)
        m_uploads.erase(it);
    if (ok) {
        m_notUploaded.remove(key);
        dropRecoveryCopy(path);
    } else {
        m_notUploaded.insert(key);
        keepRecoveryCopy(path, m_uploadTargets.value(key));
    }
    return true;
}

void UnsentEdits::keptOnlyHere(const QString& path, const ServerFile& file)
{
    m_notUploaded.insert(NormalizedFilePath(path));
    keepRecoveryCopy(path, file);
}

QString UnsentEdits::recoveryCopy(const QString& path) const
{
    return m_recovered.value(NormalizedFilePath(path));
}

void UnsentEdits::adoptRecoveryCopy(const QString& path, const QString& keptCopy)
{
    if (!keptCopy.isEmpty() && QFile::exists(keptCopy))
        m_recovered.insert(NormalizedFilePath(path), keptCopy);
}

QString UnsentEdits::keepRecoveryCopy(const QString& path, const ServerFile& file)
{
    // Only copies in the temporary folder need it; a site's mirror lasts.
    const QString key = NormalizedFilePath(path);
    if (!file.temporary || !QFile::exists(path))
        return QString();
    QString target = m_recovered.value(key);
    if (target.isEmpty())
        target = RecoveryFolder::placeFor(file.host, file.folder, file.name, file.protocol);
    QString error;
    if (!RecoveryFolder::keep(path, target, &error)) {
        const QString text =
            QStringLiteral(
                "The edit of %1 is not on the server and could not be kept in the recovery folder: %2")
                .arg(file.name, error);
        log(text);
        if (UserDialogs* dialogs = UserDialogs::instance())
            dialogs->inform(text, UserDialogs::Warning);
        return QString();
    }
    m_recovered.insert(key, target);
    log(QStringLiteral("The edit of %1 that is not on the server is kept in %2")
            .arg(file.name, native(target)));
    return target;
}

void UnsentEdits::dropRecoveryCopy(const QString& path)
{
    const QString target = m_recovered.take(NormalizedFilePath(path));
    if (target.isEmpty())
        return;
    // The server has this edit now; an older copy of it is no help.
    if (QFile::remove(target))
        log(QStringLiteral("Uploaded; removed the recovery copy ") + native(target));
}

bool UnsentEdits::setAsideBeforeFetch(const QString& path)
{
    const QString key = NormalizedFilePath(path);
    // A fresh copy of the server's file starts anew: a later upload of it
    // says nothing about the edit kept in the recovery folder.
    m_recovered.remove(key);
    if (!m_notUploaded.contains(key) || !QFile::exists(path))
        return true;
    // A fresh copy of the server's file would overwrite the one edit that
    // never reached the server: move that aside first.
    QString aside = path + QStringLiteral(".not-uploaded");
    for (int n = 1; QFile::exists(aside); ++n)
        aside = path + QStringLiteral(".not-uploaded-") + QString::number(n);
    if (!QFile::rename(path, aside)) {
        log(QStringLiteral("Cannot keep the edit that was not uploaded: ") + native(path));
        return false;
    }
    m_notUploaded.remove(key);
    log(QStringLiteral("The edit that was not uploaded is kept as ") + native(aside));
    return true;
}
