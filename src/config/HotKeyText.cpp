/*
 * Converts a key sequence to its settings text and back. HotKeyToText takes the first combination,
 * has keyName spell the key and puts the modifiers before it; HotKeyFromText strips the modifiers
 * and leaves keyFromName to find the key. Both helpers use kNamedKeys and turn to Qt's portable
 * names for keys they do not handle themselves.
 */
#include "config/HotKeyText.h"

#include <QStringList>

#include <array>

namespace {

struct NamedKey
{
    Qt::Key key;
    const char* name;
};

// Keys with a short name of their own. Key_Enter (keypad) is written as
// "Enter" too but read back as the main Return key.
constexpr std::array<NamedKey, 16> kNamedKeys{{
    {Qt::Key_Backspace, "BkSp"},
    {Qt::Key_Tab, "Tab"},
    {Qt::Key_Return, "Enter"},
    {Qt::Key_Escape, "Esc"},
    {Qt::Key_Space, "Space"},
    {Qt::Key_PageUp, "PgUp"},
    {Qt::Key_PageDown, "PgDn"},
    {Qt::Key_End, "End"},
    {Qt::Key_Home, "Home"},
    {Qt::Key_Left, "Left"},
    {Qt::Key_Up, "Up"},
    {Qt::Key_Right, "Right"},
    {Qt::Key_Down, "Down"},
    {Qt::Key_Insert, "Ins"},
    {Qt::Key_Delete, "Del"},
    {Qt::Key_Enter, "Enter"},
}};

QString keyName(Qt::Key key)
{
    // Qt's codes for these keys equal the ASCII codes of the characters, so Key_A (0x41) becomes
    // "A" by a plain cast.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return QString(QChar(char16_t(key)));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return u'F' + QString::number(key - Qt::Key_F1 + 1);
    for (const NamedKey& k : kNamedKeys) {
        if (k.key == key)
            return QString::fromLatin1(k.name);
    }
    // Punctuation and the rest: Qt's own portable name of the key.
    return QKeySequence(key).toString(QKeySequence::PortableText);
}

Qt::Key keyFromName(const QString& name)
{
    if (name.isEmpty())
        return Qt::Key_unknown;
    if (name.size() == 1) {
        const QChar c = name.at(0).toUpper();
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            return Qt::Key(c.unicode());
    }
    if (name.size() >= 2 && name.at(0).toUpper() == u'F') {
        bool ok = false;
        const int n = name.mid(1).toInt(&ok, 10);
        // toInt() accepts leading blanks and a plus sign, so "F 5" and "F+5" would pass as F5
        // without the last two tests. "F13" is out of range here and goes on to Qt's parser below.
        if (ok && n >= 1 && n <= 12 && !name.at(1).isSpace() && name.at(1) != u'+')
            return Qt::Key(Qt::Key_F1 + n - 1);
    }
    for (const NamedKey& k : kNamedKeys) {
        // The first match wins: Key_Return must stay ahead of Key_Enter in the table for "Enter"
        // to read back as Return.
        if (name.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0)
            return k.key;
    }
    // One plain key in Qt's portable form, such as "," or "F13".
    const QKeySequence seq = QKeySequence::fromString(name, QKeySequence::PortableText);
    // Qt's parser also accepts modifiers and sequences of several keys; neither is a plain key, so
    // both are turned down.
    if (seq.count() == 1 && seq[0].keyboardModifiers() == Qt::NoModifier && seq[0].key() != Qt::Key_unknown)
        return seq[0].key();
    return Qt::Key_unknown;
}

bool isModifierKey(Qt::Key key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr || key == Qt::Key_unknown || key == Qt::Key(0);
}

} // namespace

QString HotKeyToText(const QKeySequence& key)
{
    if (key.isEmpty())
        return QString();
    // Later combinations of a multi-step sequence are not written, nor are modifiers other than
    // the three tested below.
    const QKeyCombination combo = key[0];
    if (isModifierKey(combo.key()))
        return QString();
    const QString name = keyName(combo.key());
    if (name.isEmpty())
        return QString();
    const Qt::KeyboardModifiers mods = combo.keyboardModifiers();
    QString text;
    if (mods & Qt::ShiftModifier)
        text += QStringLiteral("Shift+");
    if (mods & Qt::ControlModifier)
        text += QStringLiteral("Ctrl+");
    if (mods & Qt::AltModifier)
        text += QStringLiteral("Alt+");
    return text + name;
}

QKeySequence HotKeyFromText(const QString& text)
{
    QString rest = text.trimmed();
    Qt::KeyboardModifiers mods;
    // Strip known modifier prefixes in any order; what remains is the key.
    // A text ending in "+" names the plus key itself ("Ctrl++").
    for (bool found = true; found;) {
        found = false;
        static const std::array<std::pair<const char*, Qt::KeyboardModifier>, 4> prefixes{{
            {"shift+", Qt::ShiftModifier},
            {"ctrl+", Qt::ControlModifier},
            {"control+", Qt::ControlModifier},
            {"alt+", Qt::AltModifier},
        }};
        for (const auto& [prefix, mod] : prefixes) {
            const QLatin1String p(prefix);
            // The strict size test strips a prefix only when something follows it, so rest is
            // never emptied here. "ctrl+Shift+a" loses "ctrl+" in the first pass and "Shift+" in
            // the second, since "shift+" was tried before "ctrl+"; the third pass finds nothing
            // and "a" remains.
            if (rest.size() > p.size() && rest.startsWith(p, Qt::CaseInsensitive)) {
                mods |= mod;
                rest = rest.mid(p.size());
                found = true;
            }
        }
    }
    const Qt::Key key = keyFromName(rest);
    if (key == Qt::Key_unknown || isModifierKey(key))
        return QKeySequence();
    return QKeySequence(QKeyCombination(mods, key));
}
