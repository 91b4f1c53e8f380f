#include "config/SettingsValues.h"

#include <QSettings>
#include <QVariant>

// Values come back typed from the registry and as text from an INI file;
// both are accepted. Anything else (a list, a byte array, text that is not a
// whole number) counts as a value of the wrong type.
std::optional<qint64> ReadWholeNumber(const QSettings& s, const QString& key)
{
    const QVariant v = s.value(key);
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return v.toLongLong();
    case QMetaType::QString: {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok, 10);
        if (ok)
            return n;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}
