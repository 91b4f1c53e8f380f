/*
 * Reads and writes the editor's look in the settings. load() starts from defaults() and replaces a
 * field only when its stored value is usable, so a missing or damaged key costs that one setting
 * and not the others. save() writes the fields under the keys load() reads, so a key renamed in
 * one must be renamed in the other.
 */
#include "documents/EditorProperties.h"

#include <QFontDatabase>
#include <QSettings>

namespace {
const QString group = QStringLiteral("Editor/");

int boundedInt(const QSettings& s, const QString& key, int fallback, int low, int high)
{
    bool ok = false;
    const int v = s.value(group + key).toInt(&ok);
    // A number out of range is dropped, not clamped: a stored FontSize of 100 gives the fallback
    // and not 72. A missing key fails toInt() and ends the same way.
    return ok && v >= low && v <= high ? v : fallback;
}

bool flag(const QSettings& s, const QString& key, bool fallback)
{
    const QVariant v = s.value(group + key);
    if (!v.isValid())
        return fallback;
    // A settings file may hand booleans back as text, so words are compared; "yes" or "2" counts
    // as unusable and gives the fallback.
    const QString text = v.toString().trimmed().toLower();
    if (text == u"1" || text == u"true")
        return true;
    if (text == u"0" || text == u"false")
        return false;
    return fallback;
}
} // namespace

EditorProperties EditorProperties::defaults()
{
    EditorProperties p;
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    p.FontFamily = fixed.family();
    // pointSize() is -1 for a font sized in pixels; FontSize then keeps its 10.
    if (fixed.pointSize() >= MinFontSize && fixed.pointSize() <= MaxFontSize)
        p.FontSize = fixed.pointSize();
    return p;
}

EditorProperties EditorProperties::load(QSettings& s)
{
    EditorProperties p = defaults();
    const QString family = s.value(group + QStringLiteral("FontName")).toString().trimmed();
    if (!family.isEmpty())
        p.FontFamily = family;
    p.FontSize = boundedInt(s, QStringLiteral("FontSize"), p.FontSize, MinFontSize, MaxFontSize);
    p.TabWidth = boundedInt(s, QStringLiteral("TabWidth"), p.TabWidth, 1, MaxTabWidth);
    p.UseTabs = flag(s, QStringLiteral("UseTabs"), p.UseTabs);
    p.LineNumbers = flag(s, QStringLiteral("LineNumbers"), p.LineNumbers);
    p.WordWrap = flag(s, QStringLiteral("WordWrap"), p.WordWrap);
    p.ShowWhitespace = flag(s, QStringLiteral("ShowWhitespace"), p.ShowWhitespace);
    p.ShowLineEnds = flag(s, QStringLiteral("ShowLineEnds"), p.ShowLineEnds);
    p.CaretLine = flag(s, QStringLiteral("CaretLine"), p.CaretLine);
    const QColor colour = QColor::fromString(s.value(group + QStringLiteral("CaretLineColour")).toString());
    if (colour.isValid())
        p.CaretLineColour = colour;
    return p;
}

void EditorProperties::save(QSettings& s) const
{
    s.setValue(group + QStringLiteral("FontName"), FontFamily);
    s.setValue(group + QStringLiteral("FontSize"), FontSize);
    s.setValue(group + QStringLiteral("TabWidth"), TabWidth);
    s.setValue(group + QStringLiteral("UseTabs"), UseTabs);
    s.setValue(group + QStringLiteral("LineNumbers"), LineNumbers);
    s.setValue(group + QStringLiteral("WordWrap"), WordWrap);
    s.setValue(group + QStringLiteral("ShowWhitespace"), ShowWhitespace);
    s.setValue(group + QStringLiteral("ShowLineEnds"), ShowLineEnds);
    s.setValue(group + QStringLiteral("CaretLine"), CaretLine);
    // name() gives "#rrggbb", "#ffff00" for the default, which load() reads back; an alpha value
    // would not be kept.
    s.setValue(group + QStringLiteral("CaretLineColour"), CaretLineColour.name());
}
