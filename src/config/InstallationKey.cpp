/*
 * Supplies the key for password scrambling, 13 bytes long whether it comes from the system-wide
 * settings or from the built-in text.
 */
#include "config/InstallationKey.h"

#include <QSettings>

namespace {

// The built-in key: the one place it is written down.
constexpr char kDefaultKey[] = "qM7!fTp#Ed1t$";
// sizeof also counts the closing zero byte, hence the - 1.
static_assert(sizeof(kDefaultKey) - 1 == 13, "the key has 13 characters");

constexpr qsizetype kKeyLength = 13;

bool isUsableKey(const QString& text)
{
    if (text.size() != kKeyLength)
        return false;
    for (QChar c : text) {
        // Within this range toLatin1() gives exactly one byte per character and loses nothing.
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

} // namespace

QByteArray InstallationKey()
{
    const QSettings system(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Quillmark"),
                           QStringLiteral("Quillmark"));
    const QVariant v = system.value(QStringLiteral("Security/PasswordKey"));
    if (v.typeId() == QMetaType::QString && isUsableKey(v.toString()))
        return v.toString().toLatin1();
    return QByteArray(kDefaultKey);
}
